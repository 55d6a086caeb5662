// The demonstration that scripts/demo shows when there is no display to
// run on: a scan of the demo drive with a file selected, as a screenshot.
#include "flow_support.h"

namespace gui {

namespace {

// No progress dialog of the scan or of its analysis is open any more and the
// rows are there.
bool ScanFinished(App& app, HWND list) {
  const DWORD id = app.ProcessId();
  return !WaitForWindow(id, "Analyse File-System", 0) &&
         !WaitForWindow(id, "Analyse Files for Recovery-Status", 0) && ListRowCount(list) > 0;
}

}  // namespace

bool RunDemoTour(const std::string& directory) {
  std::unique_ptr<App> app = App::Start(directory);
  if (!app || !app->WaitReady()) return false;
  flow::ScanWindows seen;
  if (!flow::StartScan(*app, GetOptions().driveLetter, seen)) return false;
  HWND list = app->Control(kDeletedFileListId);
  const bool scanned = flow::WaitFor(
      *app, [&] { return ScanFinished(*app, list); }, 120000);
  if (scanned) {
    SetForegroundWindow(app->Window());
    HWND info = app->ControlAt("Edit", 0, -1);
    const std::string before = WindowText(info);
    flow::ClickRow(*app, list, 0, [&] { return WindowText(info) != before; });
    Sleep(300);
  }
  TakeScreenshot("demo");
  app->PostCommand(kExitCommand);
  DWORD code = 0;
  app->WaitExit(5000, &code);
  return scanned;
}

}  // namespace gui
