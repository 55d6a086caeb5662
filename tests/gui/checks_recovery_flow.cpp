// The analysis, Recover and Recover All on the standard fixture as drive d:,
// and what every progress dialog does with its button, the two options and
// drives that cannot be scanned.
//
// Drives the scenarios expect besides d: (the standard fixture), as
// flow.drives maps them:
//   e: a volume image that is not NTFS
//   f: a drive whose raw device cannot be opened
//   g: a large sparse bulk fixture, whose scan takes seconds
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "flow_support.h"
#include "screen.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

constexpr char kNotNtfsDrive = 'e';
constexpr char kNoDeviceDrive = 'f';
constexpr char kLargeDrive = 'g';
// The program reads the large drive at the pace of a slow disk, so that its
// progress dialogs stay long enough to be watched and stopped.
const std::map<std::string, std::string> kSlowDisk = {
    {"TORVELLIN_TEST_READ_BYTES_PER_SECOND", "1000000"}};

std::unique_ptr<gui::App> StartScanned(const std::string& name, const std::string& scratch,
                                       uint8_t allowAbort, uint8_t autoScan, char drive) {
  const std::string directory = gui::MakeScratchDirectory(scratch);
  flow::WriteSettings(directory, allowAbort, autoScan);
  auto app = gui::StartReady(name, directory, {});
  if (!app) return nullptr;
  if (!flow::ScanDrive(*app, name, drive)) return nullptr;
  return app;
}

std::string SubZeroStatus(const std::vector<flow::Row>& rows, const std::string& entry) {
  for (const flow::Row& row : rows) {
    if (row.tableId == entry && row.subId == "0") return row.status;
  }
  return "";
}

// The files a Recover All must leave in the target directory: one per
// selected entry, with the manifest's digest unless the file's clusters were
// reused by a later file.
struct Outcome {
  std::multiset<std::string> digests;
  size_t files = 0;
};

template <typename Selected>
Outcome ExpectedOutcome(const std::vector<flow::ExpectedRow>& expected, Selected selected) {
  Outcome outcome;
  for (const flow::ExpectedRow& row : expected) {
    if (row.subId != "0" || !selected(row)) continue;
    const flow::DeletedFile& file = *row.file;
    ++outcome.files;
    if (!file.firstClusterReused) outcome.digests.insert(file.sha256);
  }
  return outcome;
}

void CheckTargetDirectory(const std::string& what, const std::string& directory,
                          const Outcome& expected) {
  const std::vector<std::string> files = flow::FilesIn(directory);
  CheckNumber(what + ": files written", expected.files, files.size());
  std::multiset<std::string> found;
  for (const std::string& file : files) {
    found.insert(flow::Sha256(gui::ReadFileBytes(directory + "\\" + file)));
  }
  size_t missing = 0;
  for (const std::string& digest : expected.digests) {
    auto hit = found.find(digest);
    if (hit == found.end()) {
      ++missing;
    } else {
      found.erase(hit);
    }
  }
  CheckNumber(what + ": every expected file byte for byte", 0, missing);
}

struct RecoverAllChoice {
  int radio;               // 0: keep "Recover All Files"
  std::vector<int> boxes;  // check boxes to click
};

// Opens Recover All, fills in the directory and the choice, accepts, and
// waits for "All Selected Files Recovered".
bool RunRecoverAll(const std::string& what, gui::App& app, const std::string& target,
                   const RecoverAllChoice& choice, const char* screenshot = nullptr) {
  app.PostCommand(kRecoverAllCommand);
  HWND dialog = gui::WaitForWindow(app.ProcessId(), "Recover All Files");
  if (!Check(what + ": Recover All dialog opens", dialog != nullptr)) return false;
  SendMessageA(GetDlgItem(dialog, kTargetEditId), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(target.c_str()));
  if (choice.radio) SendMessageA(GetDlgItem(dialog, choice.radio), BM_CLICK, 0, 0);
  for (int box : choice.boxes) SendMessageA(GetDlgItem(dialog, box), BM_CLICK, 0, 0);
  if (screenshot) {
    const std::string problem = gui::PaintedScreenshot(screenshot, {app.Window(), dialog});
    Check(what + ": screenshot of the dialog, fully painted", problem.empty(), problem);
  }
  gui::PressButton(dialog, IDOK);
  // The progress dialog stays until its completion message is closed.
  HWND copying = gui::WaitForWindow(app.ProcessId(), "Recover-Files", 10000);
  Check(what + ": progress dialog opens", copying != nullptr);
  Check(what + ": progress dialog open under the completion message",
        gui::WaitForWindow(app.ProcessId(), "Torvellin", 120000) && copying &&
            IsWindowVisible(copying));
  CheckText(what + ": completion message", "All Selected Files Recovered",
            gui::ReadAndCloseMessageBox(app.ProcessId(), "Torvellin", 120000));
  Check(what + ": progress dialog ends", copying && gui::WaitForWindowGone(copying));
  return flow::WaitIdle(app);
}

bool IsTxtName(const std::string& name) { return flow::Lower(flow::ExtensionOf(name)) == "txt"; }

// The progress labels' texts: the scan's count of files found, the
// analysis' count of entries, and Recover All's sizes.
bool IsFilesFound(const std::string& text) {
  int count;
  char tail;
  return sscanf(text.c_str(), "Files Found: %d%c", &count, &tail) == 1;
}

bool IsScannedFiles(const std::string& text) {
  int count;
  char tail;
  return sscanf(text.c_str(), "Scanned Files %d%c", &count, &tail) == 1;
}

bool IsRecoveredFilesize(const std::string& text) {
  double done, total;
  char unit[16] = "", tail;
  // The last conversion must find nothing: the text ends with the unit.
  if (sscanf(text.c_str(), "Recovered Filesize %lf from %lf (%15[^)])%c", &done, &total, unit,
             &tail) != 3 ||
      text.back() != ')') {
    return false;
  }
  const std::string name = unit;
  return done <= total && (name == "bytes" || name == "KB" || name == "MB" || name == "GB");
}

int NumberAfterLast(const std::string& text, char before) {
  const size_t at = text.rfind(before);
  return at == std::string::npos ? -1 : atoi(text.c_str() + at + 1);
}

// Waits until the progress label of dialog shows a text that matches, and
// returns it ("" when none came).
std::string WaitForLabel(HWND dialog, bool (*matches)(const std::string&)) {
  HWND label = GetDlgItem(dialog, kProgressLabelId);
  std::string text;
  gui::WaitUntil(
      [&] {
        text = gui::WindowText(label);
        return matches(text);
      },
      10000);
  return matches(text) ? text : "";
}

// A whole analysis after the cancelled scan: the worker shows only some of
// its reports, but the label must still count on while it runs, not stay at
// its first one.
void CheckAnalysisCountsOn(const std::string& name, gui::App& app) {
  app.PostCommand(kAnalyseCommand);
  HWND analysis = gui::WaitForWindow(app.ProcessId(), "Analyse Files for Recovery-Status", 3000);
  if (!Check(name + ": whole analysis dialog opens", analysis != nullptr)) return;
  HWND label = GetDlgItem(analysis, kProgressLabelId);
  std::set<std::string> counts;
  const DWORD opened = GetTickCount();
  while (IsWindow(analysis) && IsWindowVisible(analysis)) {
    const std::string text = gui::WindowText(label);
    if (IsScannedFiles(text)) counts.insert(text);
    Sleep(10);
  }
  printf("NOTE whole analysis: %lu ms, %zu counts seen\n",
         static_cast<unsigned long>(GetTickCount() - opened), counts.size());
  Check(name + ": the analysis label counts on", counts.size() >= 2,
        std::to_string(counts.size()) + " counts seen");
  flow::WaitIdle(app);
}

// The analysis after the cancelled scan: its label counts the entries, and
// its button stops it within a few of them.
void CheckAnalysisStops(const std::string& name, gui::App& app, size_t rows) {
  app.PostCommand(kAnalyseCommand);
  HWND analysis = gui::WaitForWindow(app.ProcessId(), "Analyse Files for Recovery-Status", 3000);
  if (!Check(name + ": analysis dialog opens", analysis != nullptr)) return;
  const std::string text = WaitForLabel(analysis, IsScannedFiles);
  Check(name + ": analysis label \"Scanned Files %i\"", !text.empty(),
        gui::WindowText(GetDlgItem(analysis, kProgressLabelId)));
  const int pressedAt = NumberAfterLast(text, ' ');
  gui::PressButton(analysis, IDOK);
  int highest = pressedAt;
  HWND label = GetDlgItem(analysis, kProgressLabelId);
  gui::WaitUntil(
      [&] {
        const std::string now = gui::WindowText(label);
        if (IsScannedFiles(now)) highest = std::max(highest, NumberAfterLast(now, ' '));
        return !IsWindow(analysis) || !IsWindowVisible(analysis);
      },
      30000);
  printf("NOTE analysis stopped: entry %d at the press, %d at the most, of %zu rows\n", pressedAt,
         highest, rows);
  Check(name + ": the analysis stops at its button",
        pressedAt >= 0 && static_cast<size_t>(pressedAt) < rows / 2 &&
            static_cast<size_t>(highest - pressedAt) < rows / 4,
        "entry " + std::to_string(pressedAt) + " at the press, " + std::to_string(highest) +
            " at the most, of " + std::to_string(rows));
  Check(name + ": analysis dialog ends", gui::WaitForWindowGone(analysis, 30000));
  flow::WaitIdle(app);
}

// Recover All after the cancelled scan: its label shows the sizes copied,
// its button stops it, and it still reports its end.
void CheckRecoverAllStops(const std::string& name, gui::App& app, size_t rows) {
  const std::string target = gui::MakeScratchDirectory("recover_cancel");
  app.PostCommand(kRecoverAllCommand);
  HWND dialog = gui::WaitForWindow(app.ProcessId(), "Recover All Files");
  if (!Check(name + ": Recover All dialog opens", dialog != nullptr)) return;
  SendMessageA(GetDlgItem(dialog, kTargetEditId), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(target.c_str()));
  for (int box : {kGoodBoxId, kPossibleBoxId, kDifficultBoxId}) {
    SendMessageA(GetDlgItem(dialog, box), BM_CLICK, 0, 0);
  }
  gui::PressButton(dialog, IDOK);
  HWND copying = gui::WaitForWindow(app.ProcessId(), "Recover-Files", 5000);
  if (!Check(name + ": Recover All progress dialog opens", copying != nullptr)) return;
  const std::string text = WaitForLabel(copying, IsRecoveredFilesize);
  Check(name + ": Recover All label \"Recovered Filesize ... (unit)\"", !text.empty(),
        gui::WindowText(GetDlgItem(copying, kProgressLabelId)));
  gui::PressButton(copying, IDOK);
  // Stopped before the last file, it says how many were not reached.
  const std::string report = gui::ReadAndCloseMessageBox(app.ProcessId(), "Torvellin", 60000);
  Check(name + ": Recover All still reports after its button", report.rfind("Stopped: ", 0) == 0,
        report);
  Check(name + ": Recover All dialog ends", gui::WaitForWindowGone(copying, 30000));
  const size_t copied = flow::FilesIn(target).size();
  printf("NOTE %zu of %zu files copied before the stop\n", copied, rows);
  Check(name + ": Recover All stops at its button", copied < rows / 2,
        std::to_string(copied) + " of " + std::to_string(rows) + " files copied");
}

}  // namespace

GUI_SCENARIO(recovery_analyse_recover_one_and_by_analysis) {
  const std::string name = "analyse and recover";
  const gui::Options& options = gui::GetOptions();
  const flow::Manifest manifest = flow::LoadManifest(options.fixtureDir + "\\standard-4k.json");
  if (!Check(name + ": manifest read", manifest.ok)) return;
  auto app = StartScanned(name, "analyse_recover", 1, 0, options.driveLetter);
  if (!app) return;
  HWND list = app->Control(kDeletedFileListId);
  HWND typeList = app->Control(kFileTypeListId);

  app->PostCommand(kAnalyseCommand);
  Check(name + ": analysis shows its verdicts",
        flow::WaitFor(*app, [&] { return flow::FindRow(list, 3, "File - Destroyed") >= 0; }));
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  std::map<std::string, std::string> statusOf;
  for (const flow::Row& row : rows) statusOf[row.name] = row.status;
  const std::pair<const char*, const char*> verdicts[] = {
      {"holiday.jpg", "File ok"},
      {"diagram.png", "File ok"},
      {"animation.gif", "File ok"},
      {"bundle.zip", "File ok"},
      {"old-photo.jpg", "File ok"},
      {"installer-300001.exe", "File ok"},
      {"overwritten.jpg", "File - Destroyed"},
  };
  for (const auto& [file, verdict] : verdicts) {
    CheckText(name + ": verdict for " + file, verdict, statusOf[file]);
  }
  for (const flow::Row& row : rows) {
    if (!IsTxtName(row.name)) continue;
    Check(name + ": " + row.name + " is not analysed",
          row.status == "GOOD" || row.status == "Possible" || row.status == "Difficulty",
          row.status);
  }
  flow::CheckTypeCounts(name, typeList, rows);

  // Recover one file under a name without an extension.
  const std::string single = gui::MakeScratchDirectory("recover_one");
  const int row = flow::FindRow(list, 0, "memo-1500.txt");
  HWND info = app->ControlAt("Edit", 0, -1);
  Check(name + ": row click before Recover", row >= 0 && flow::ClickRow(*app, list, row, [&] {
                                               return gui::WindowText(info).rfind(
                                                          "Filename: memo-1500.txt", 0) == 0;
                                             }));
  const std::string output = single + "\\memo-copy";
  if (CheckText(name + ": Recover reports", "File-Recovered",
                flow::RecoverThroughSaveDialog(*app, output))) {
    std::string digest;
    for (const flow::DeletedFile& file : manifest.files) {
      if (file.names[0].name == "memo-1500.txt") digest = file.sha256;
    }
    CheckText(name + ": recovered file byte for byte, under the name typed", digest,
              flow::Sha256(gui::ReadFileBytes(output)));
  }

  // Recover All by analysis, destroyed headers included.
  const std::string target = gui::MakeScratchDirectory("recover_by_analysis");
  if (RunRecoverAll(name + " by analysis", *app, target,
                    {kAnalysedOnlyRadioId, {kWithDestroyedBoxId}}, "recover_all_dialog")) {
    const std::vector<flow::ExpectedRow> expected = flow::ExpectedRows(manifest);
    CheckTargetDirectory(name + " by analysis", target,
                         ExpectedOutcome(expected, [&](const flow::ExpectedRow& r) {
                           const std::string status = SubZeroStatus(rows, r.tableId);
                           return status == "File ok" || status == "File - Destroyed";
                         }));
  }
  gui::ExitAndCheck(name, *app);
}

GUI_SCENARIO(recovery_recover_all_by_grade_and_extension) {
  const std::string name = "recover all";
  const gui::Options& options = gui::GetOptions();
  const flow::Manifest manifest = flow::LoadManifest(options.fixtureDir + "\\standard-4k.json");
  if (!Check(name + ": manifest read", manifest.ok)) return;
  auto app = StartScanned(name, "recover_all", 1, 0, options.driveLetter);
  if (!app) return;
  const std::vector<flow::ExpectedRow> expected = flow::ExpectedRows(manifest);

  const std::string byGrade = gui::MakeScratchDirectory("recover_by_grade");
  if (RunRecoverAll(name + " good and possible", *app, byGrade,
                    {0, {kGoodBoxId, kPossibleBoxId}})) {
    CheckTargetDirectory(name + " good and possible", byGrade,
                         ExpectedOutcome(expected, [](const flow::ExpectedRow& r) {
                           return r.status == "GOOD" || r.status == "Possible";
                         }));
    // The two deleted "todo.txt" of two directories are both kept.
    Check(name + ": same names kept apart",
          gui::FileExists(byGrade + "\\todo.txt") && flow::FilesIn(byGrade).size() > 1);
  }

  HWND typeList = app->Control(kFileTypeListId);
  HWND list = app->Control(kDeletedFileListId);
  const int txt = flow::FindRow(typeList, 0, "txt");
  const HBITMAP arrow = flow::HeaderBitmap(list, 0);
  Check(name + ": click on type row txt", txt >= 0 && flow::ClickRow(*app, typeList, txt, [&] {
                                            return flow::HeaderBitmap(list, 0) != arrow;
                                          }));
  const std::string byExtension = gui::MakeScratchDirectory("recover_by_extension");
  if (RunRecoverAll(name + " by extension", *app, byExtension, {kByExtensionRadioId, {}})) {
    CheckTargetDirectory(
        name + " by extension", byExtension,
        ExpectedOutcome(expected, [](const flow::ExpectedRow& r) { return IsTxtName(r.name); }));
  }
  gui::ExitAndCheck(name, *app);
}

GUI_SCENARIO(scan_options_abort_off_and_auto_analysis) {
  const std::string name = "scan options";
  const gui::Options& options = gui::GetOptions();
  {
    // Scans may not be stopped: the button stays disabled to the end.
    const std::string directory = gui::MakeScratchDirectory("scan_no_abort");
    flow::WriteSettings(directory, 0, 0);
    auto app = gui::StartReady(name, directory, kSlowDisk);
    if (!app) return;
    flow::ScanWindows seen;
    HWND progress = nullptr;
    flow::StartScan(*app, kLargeDrive, seen, &progress);
    if (Check(name + ": progress dialog of the large drive g: seen", progress != nullptr,
              "is g: a large fixture?")) {
      Check(name + ": button disabled without AllowScanAbort", !seen.buttonEnabled);
      // The id of the button, as the Enter key sends it even to a disabled
      // default button; the scan must still run on to the MFT's end and
      // find every deleted file of the drive.
      PostMessageA(progress, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      // The label counts the files found as the scan goes; before its first
      // count it shows the dialog's own text.
      std::string counted, other;
      HWND label = GetDlgItem(progress, kProgressLabelId);
      while (IsWindow(progress) && IsWindowVisible(progress)) {
        const std::string text = gui::WindowText(label);
        if (IsFilesFound(text)) {
          counted = text;
        } else if (text != "Files scanned" && IsWindow(label)) {
          other = text;
        }
        Sleep(20);
      }
      Check(name + ": scan label \"Files Found: %i\"", !counted.empty() && other.empty(),
            other.empty() ? "no count shown" : "shown: \"" + other + "\"");
    }
    Check(name + ": scan ends", flow::WaitScanEnd(*app, seen, 120000));
    flow::WaitIdle(*app);
    const flow::Manifest large = flow::LoadManifest(options.fixtureDir + "\\bulk-16g.json");
    CheckText(name + ": the scan runs to its end",
              "Found-Deleted-Files: " + std::to_string(large.deletedFiles),
              flow::StatusText(*app, 2));
    // The large drive's first clusters have from one to seven digits: as
    // texts they would sort out of their order as numbers. Maximised, the
    // column's header is in reach of a click.
    flow::WaitIdle(*app);
    ShowWindow(app->Window(), SW_MAXIMIZE);
    flow::WaitIdle(*app);
    HWND list = app->Control(kDeletedFileListId);
    const std::vector<flow::Row> rows = flow::ReadRows(list);
    flow::CheckSort(name + " large drive", *app, list, 5, true, rows);
    flow::CheckSort(name + " large drive", *app, list, 5, false, rows);
    gui::ExitAndCheck(name, *app);
  }
  {
    // With AutoIntegrityScan the scan is followed by the analysis.
    auto app =
        StartScanned(name + " auto analysis", "scan_auto_analysis", 1, 1, options.driveLetter);
    if (!app) return;
    HWND list = app->Control(kDeletedFileListId);
    Check(name + ": verdicts without the Analyse command",
          flow::WaitFor(*app, [&] { return flow::FindRow(list, 3, "File - Destroyed") >= 0; }));
    flow::CheckTypeCounts(name + " auto analysis", app->Control(kFileTypeListId),
                          flow::ReadRows(list));
    gui::ExitAndCheck(name, *app);
  }
}

GUI_SCENARIO(scan_progress_cancel) {
  const std::string name = "cancel";
  const std::string directory = gui::MakeScratchDirectory("scan_cancel");
  // The automatic analysis is on: a stopped scan must not start it.
  flow::WriteSettings(directory, 1, 1);
  auto app = gui::StartReady(name, directory, kSlowDisk);
  if (!app) return;
  flow::ScanWindows seen;
  HWND progress = nullptr;
  flow::StartScan(*app, kLargeDrive, seen, &progress);
  if (!Check(name + ": progress dialog of the large drive g: seen", progress != nullptr,
             "is g: a large fixture?")) {
    return;
  }
  Check(name + ": button enabled", seen.buttonEnabled);
  // Stopped once it has found files, so that there are rows to work on.
  HWND label = GetDlgItem(progress, kProgressLabelId);
  Check(name + ": scan finds files before the stop",
        gui::WaitUntil(
            [&] {
              const std::string text = gui::WindowText(label);
              return IsFilesFound(text) && NumberAfterLast(text, ' ') > 0;
            },
            10000));
  // The Escape key stops the scan as the button does: the button is
  // disabled while the worker stops, and the dialog stays until it has.
  HWND button = GetDlgItem(progress, IDOK);
  gui::PressKey(VK_ESCAPE);
  Check(name + ": Escape stops the scan, the button disabled while it stops",
        gui::WaitUntil([&] { return IsWindow(button) && !IsWindowEnabled(button); }, 3000));
  int highest = 0;
  const DWORD pressed = GetTickCount();
  while (IsWindow(progress) && IsWindowVisible(progress) && GetTickCount() - pressed < 30000) {
    const HWND bar = FindWindowExA(progress, nullptr, "msctls_progress32", nullptr);
    highest = std::max(highest, static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)));
    Sleep(20);
  }
  Check(name + ": the scan stops before its end", highest < 100,
        "bar at " + std::to_string(highest));
  Check(name + ": scan dialog ends after the button", flow::WaitScanEnd(*app, seen, 30000));
  flow::WaitIdle(*app);
  Check(name + ": no automatic analysis of a stopped scan",
        gui::WaitForWindow(app->ProcessId(), "Analyse Files for Recovery-Status", 1500) == nullptr);
  flow::WaitIdle(*app);
  const std::string found = flow::StatusText(*app, 2);
  const int count = atoi(found.substr(found.find(':') + 1).c_str());
  printf("NOTE scan stopped with %s\n", found.c_str());
  Check(name + ": the status bar says the scan was stopped",
        found == "Found-Deleted-Files: " + std::to_string(count) + " (scan stopped)", found);
  HWND list = app->Control(kDeletedFileListId);
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  Check(name + ": rows name only catalogued entries",
        std::all_of(rows.begin(), rows.end(),
                    [&](const flow::Row& r) { return atoi(r.tableId.c_str()) < count; }),
        found);

  // Analysis and Recover All after the cancelled scan: their buttons stop
  // them, and Recover All still reports its end.
  if (Check(name + ": rows listed after the stop", !rows.empty())) {
    CheckAnalysisCountsOn(name, *app);
    CheckAnalysisStops(name, *app, rows.size());
    // The lists are rebuilt only once the stopped worker has ended.
    flow::CheckTypeCounts(name + " after the stopped analysis", app->Control(kFileTypeListId),
                          flow::ReadRows(list));
    CheckRecoverAllStops(name, *app, rows.size());
  }
  gui::ExitAndCheck(name, *app);
}

GUI_SCENARIO(scan_drives_that_cannot_be_scanned) {
  const std::string name = "scan failures";
  const std::string directory = gui::MakeScratchDirectory("scan_failures");
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, {});
  if (!app) return;
  struct Case {
    char drive;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {kNotNtfsDrive, {"Only NTFS Filesystems are supported"}},
      {kNoDeviceDrive,
       {"No Drive Handle... \nPlease login with Administrative-Rights",
        "Only NTFS Filesystems are supported"}},
  };
  for (const Case& c : cases) {
    const std::string what = name + " " + c.drive + ":";
    flow::ScanWindows seen;
    if (!Check(what + ": drive dialog", flow::StartScan(*app, c.drive, seen))) continue;
    for (const std::string& message : c.messages) {
      CheckText(what + ": message", message,
                gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 10000));
    }
    Check(what + ": scan dialog ends", flow::WaitScanEnd(*app, seen));
    flow::WaitIdle(*app);
    CheckText(what + ": status drive", std::string("Scanned Drive: ") + c.drive + ":\\",
              flow::StatusText(*app, 0));
    CheckText(what + ": status file system", "File-System-Type: NTFS", flow::StatusText(*app, 1));
    CheckText(what + ": status count", "Found-Deleted-Files: 0", flow::StatusText(*app, 2));
    CheckNumber(what + ": no rows", 0, gui::ListRowCount(app->Control(kDeletedFileListId)));
  }
  gui::ExitAndCheck(name, *app);
}

namespace {

struct OtherDialogSearch {
  DWORD processId;
  HWND except;
  HWND found;
};

// A visible dialog of the process other than except.
HWND OtherDialog(DWORD processId, HWND except) {
  OtherDialogSearch search{processId, except, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<OtherDialogSearch*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->processId || window == s->except || !IsWindowVisible(window) ||
            gui::ClassName(window) != "#32770") {
          return TRUE;
        }
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FirstChildOfClass(HWND parent, const char* className) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (lstrcmpiA(gui::ClassName(child).c_str(), className) == 0) return child;
  }
  return nullptr;
}

}  // namespace

GUI_SCENARIO(recovery_browse_for_target_directory) {
  const std::string name = "browse";
  auto app = StartScanned(name, "browse", 1, 0, gui::GetOptions().driveLetter);
  if (!app) return;
  // On drive C of the prefix: the tree then opens it in two levels, wherever
  // the checkout lies (under a big or unusual host directory it may not).
  const std::string folder = "c:\\browse_target";
  CreateDirectoryA(folder.c_str(), nullptr);
  app->PostCommand(kRecoverAllCommand);
  HWND dialog = gui::WaitForWindow(app->ProcessId(), "Recover All Files");
  if (!Check(name + ": Recover All dialog opens", dialog != nullptr)) return;
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kBrowseButtonId, BN_CLICKED), 0);
  HWND browser = nullptr;
  const DWORD start = GetTickCount();
  while (!browser && GetTickCount() - start < 10000) {
    browser = OtherDialog(app->ProcessId(), dialog);
    Sleep(50);
  }
  if (Check(name + ": folder browser opens", browser != nullptr)) {
    printf("NOTE folder browser \"%s\"\n", gui::WindowText(browser).c_str());
    HWND edit = FirstChildOfClass(browser, "Edit");
    Check(name + ": it has an edit box", edit != nullptr);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    // Wine's browser takes its result from the folder tree only: select the
    // folder there, as a click in the tree would.
    gui::RemoteBuffer path(browser, folder.size() + 1);
    path.Write(0, folder.c_str(), folder.size() + 1);
    SendMessageA(browser, WM_USER + 102 /* BFFM_SETSELECTIONA */, TRUE, path.param());
    // The tree opens down to it, one level at a time, and then names it in
    // the edit box; a big directory on the way takes a while to list.
    const DWORD asked = GetTickCount();
    while (flow::Lower(gui::WindowText(edit)) != "browse_target" &&
           GetTickCount() - asked < 30000) {
      Sleep(50);
    }
    CheckText(name + ": the tree reaches the folder", "browse_target",
              flow::Lower(gui::WindowText(edit)));
    Check(name + ": its OK button takes folders",
          IsWindowEnabled(GetDlgItem(browser, IDOK)) != FALSE);
    gui::PressButton(browser, IDOK);
    Check(name + ": folder browser closes", gui::WaitForWindowGone(browser));
    flow::WaitIdle(*app);
    CheckText(name + ": chosen folder in the target edit", flow::Lower(folder),
              flow::Lower(gui::WindowText(GetDlgItem(dialog, kTargetEditId))));
  }
  gui::PressButton(dialog, IDCANCEL);
  Check(name + ": Recover All dialog cancels", gui::WaitForWindowGone(dialog));
  gui::ExitAndCheck(name, *app);
}
