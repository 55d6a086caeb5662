// The demonstration that scripts/demo runs when there is no display to run
// on: the pictures of the README, taken from a scan of the demo drive. Each
// is taken once the window has painted in full and is held against the
// screen; the tour fails when one is not.
#include "flow_support.h"
#include "screen.h"

namespace gui {

namespace {

// The README's target directory: plain, on the prefix's drive C.
const char kTarget[] = "C:\\Recovered";
const char kShownFile[] = "cover-letter.txt";

bool Fail(const std::string& why) {
  printf("demo: %s\n", why.c_str());
  return false;
}

// No progress dialog of the scan or of its analysis is open any more and the
// rows are there.
bool ScanFinished(App& app, HWND list) {
  const DWORD id = app.ProcessId();
  return !WaitForWindow(id, "Analyse File-System", 0) &&
         !WaitForWindow(id, "Analyse Files for Recovery-Status", 0) && ListRowCount(list) > 0;
}

bool Picture(const std::string& name, const std::vector<HWND>& windows) {
  const std::string problem = PaintedScreenshot(name, windows);
  return problem.empty() || Fail(name + ": " + problem);
}

bool RecoverAllPicture(App& app) {
  CreateDirectoryA(kTarget, nullptr);
  app.PostCommand(kRecoverAllCommand);
  HWND dialog = WaitForWindow(app.ProcessId(), "Recover All Files");
  if (!dialog) return Fail("no Recover All dialog");
  SendMessageA(GetDlgItem(dialog, kTargetEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kTarget));
  for (int box : {kGoodBoxId, kPossibleBoxId}) {
    SendMessageA(GetDlgItem(dialog, box), BM_CLICK, 0, 0);
  }
  if (!Picture("recover_all_dialog", {app.Window(), dialog})) return false;
  PressButton(dialog, IDOK);
  const std::string message = ReadAndCloseMessageBox(app.ProcessId(), "Torvellin", 60000);
  if (message != "All Selected Files Recovered")
    return Fail("Recover All said \"" + message + "\"");
  printf("demo: %zu files recovered into %s\n", flow::FilesIn(kTarget).size(), kTarget);
  return true;
}

bool Tour(App& app) {
  if (!Picture("main-window", {app.Window()})) return false;
  flow::ScanWindows seen;
  if (!flow::StartScan(app, GetOptions().driveLetter, seen)) return Fail("no drive to scan");
  HWND list = app.Control(kDeletedFileListId);
  if (!flow::WaitFor(
          app, [&] { return ScanFinished(app, list); }, 120000)) {
    return Fail("the scan did not end with rows");
  }
  // A text file, so that the preview pane shows words.
  const int row = flow::FindRow(list, 0, kShownFile);
  HWND info = app.ControlAt("Edit", 0, -1);
  const std::string before = WindowText(info);
  if (row < 0 || !flow::ClickRow(app, list, row, [&] { return WindowText(info) != before; })) {
    return Fail(std::string("a click on the row of ") + kShownFile + " showed no details");
  }
  return Picture("main_window_after_scan", {app.Window()}) && RecoverAllPicture(app);
}

}  // namespace

bool RunDemoTour(const std::string& directory) {
  std::unique_ptr<App> app = App::Start(directory);
  if (!app || !app->WaitReady()) return Fail("the program did not start");
  SetForegroundWindow(app->Window());
  const bool toured = Tour(*app);
  app->PostCommand(kExitCommand);
  DWORD code = 0;
  app->WaitExit(5000, &code);
  return toured;
}

}  // namespace gui
