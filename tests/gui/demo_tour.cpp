// The demonstration that scripts/demo shows when there is no display to
// run on: a scan of the demo drive with a file selected, as a screenshot.
#include "driver.h"

namespace gui {

namespace {

constexpr int kExitCommand = 105;

struct Progress {
  App* app;
  HWND list;
};

// No progress dialog of the scan or of its analysis is open any more, the
// program is back in its message loop (the lists are refilled) and the rows
// are there.
bool ScanFinished(void* context) {
  auto* progress = static_cast<Progress*>(context);
  const DWORD id = progress->app->ProcessId();
  if (WaitForWindow(id, "Analyse File-System", 0) ||
      WaitForWindow(id, "Analyse Files for Recovery-Status", 0)) {
    return false;
  }
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(progress->app->Window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000,
                             &answer) &&
         ListRowCount(progress->list) > 0;
}

}  // namespace

bool RunDemoTour(const std::string& directory) {
  std::unique_ptr<App> app = App::Start(directory);
  if (!app || !app->WaitReady()) return false;
  app->PostCommand(kScanCommand);
  HWND drives = WaitForWindow(app->ProcessId(), "Select Drive");
  if (!drives) return false;
  HWND combo = GetDlgItem(drives, kDriveCombo);
  const int entry = FindComboEntry(combo, std::string("[-") + GetOptions().driveLetter + "-]");
  if (entry >= 0) SendMessageW(combo, CB_SETCURSEL, entry, 0);
  PressButton(drives, IDOK);

  Progress progress{app.get(), app->Control(kDeletedFileListId)};
  const bool scanned = WaitUntil(ScanFinished, &progress, 120000);
  if (scanned) {
    SetForegroundWindow(app->Window());
    HWND info = app->ControlAt("Edit", 0, -1);
    const std::string before = WindowText(info);
    // Should a click be lost, click the next row until the details show (a
    // second click on the selected row would start editing its name).
    for (int attempt = 0; attempt < 3 && WindowText(info) == before; ++attempt) {
      ClickListRow(progress.list, attempt);
      for (int waited = 0; waited < 20 && WindowText(info) == before; ++waited) Sleep(50);
    }
    Sleep(300);
  }
  TakeScreenshot("demo");
  app->PostCommand(kExitCommand);
  DWORD code = 0;
  app->WaitExit(5000, &code);
  return scanned;
}

}  // namespace gui
