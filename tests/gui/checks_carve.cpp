// Search Free Space: the command before and after a scan, its progress
// dialog and Cancel, the carved rows and their type-list group, the panes of
// a carved row, Recover of a whole and of a partial find, and Recover All's
// carved choice. The rows must be those that torvellin-cli carve prints for
// the same image (the harness writes them beside it).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "flow_support.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

// Takes the console's output file as the yardstick for one search in the running program. The file
// and the list window are both turned into rows of six cells, sorted and compared. The steps of
// the scenario build on each other: the scan gives the catalogue that the search adds to, the
// recoveries need the carved rows still listed, and Clear removes them before the large volume is
// scanned for Cancel.
constexpr char kCarveDrive = 'h';  // carve.drives: carve-4k.img
constexpr char kLargeDrive = 'g';  // flow.drives: the sparse 16 GiB volume

// The carved rows torvellin-cli carve printed: name, status, size, sector,
// fragments, directory.
std::vector<std::vector<std::string>> ExpectedCarvedRows(const std::string& path) {
  // A line is kept only if it splits into eight tab-separated cells with "-1" in the second, the
  // value CheckCarvedRows looks for in a row's subId; any other line falls away. The first two
  // cells are dropped. A file that can't be opened gives no rows, which the scenario treats as a
  // failure.
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream split(line);
    std::string cell;
    while (std::getline(split, cell, '\t')) cells.push_back(cell);
    if (cells.size() == 8 && cells[1] == "-1")
      rows.push_back({cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]});
  }
  return rows;
}

bool ScanDrive(gui::App& app, char letter, const std::string& name) {
  flow::ScanWindows seen;
  return Check(name + ": scan of drive " + std::string(1, letter),
               flow::StartScan(app, letter, seen) && flow::WaitScanEnd(app, seen));
}

// Recover on the marked row through the save dialog; the message box with
// caption: its text.
std::string RecoverMarkedRow(gui::App& app, const std::string& path, const char* caption) {
  app.PostCommand(kRecoverCommand);
  HWND save = gui::WaitForWindow(app.ProcessId(), "Recover-File");
  // This text is returned as the result, so a missing dialog shows up in the caller's failed
  // comparison.
  if (!save) return "(no save dialog)";
  // Windows carries WM_SETTEXT's string over to the other process, so a pointer of this process
  // may be sent. SendMessage returns once the text is handled, before the button is pressed.
  SendMessageA(flow::SaveDialogFileName(save), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(path.c_str()));
  gui::PressButton(save, IDOK);
  return gui::ReadAndCloseMessageBox(app.ProcessId(), caption, 20000);
}

// Counts only the directory's own files: subdirectories, "." and ".." among them, are passed over.
// A search that can't start counts as 0.
int CountFiles(const std::string& directory) {
  int count = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}

// The search's rows and the type list's carved group, against the console.
void CheckCarvedRows(const std::string& name, HWND list, HWND typeList,
                     const std::vector<std::vector<std::string>>& expected) {
  std::vector<std::vector<std::string>> shown;
  for (const flow::Row& row : flow::ReadRows(list))
    if (row.subId == "-1")
      shown.push_back({row.name, row.status, row.size, row.sector, row.fragments, row.directory});
  // Sorting both sides keeps the order of the list out of the comparison, while a row shown twice
  // must still be expected twice.
  std::sort(shown.begin(), shown.end());
  std::vector<std::vector<std::string>> wanted = expected;
  std::sort(wanted.begin(), wanted.end());
  CheckNumber(name + ": carved rows", static_cast<long long>(wanted.size()),
              static_cast<long long>(shown.size()));
  // Collects the differing pairs as shown/wanted. The loop stops at the shorter side, so a missing
  // last row is caught only by the count above. With a, b, c wanted and a, c shown, place 1
  // differs and gives " c/b".
  std::string differ;
  for (size_t i = 0; i < wanted.size() && i < shown.size(); ++i)
    if (wanted[i] != shown[i]) differ += " " + shown[i][0] + "/" + wanted[i][0];
  Check(name + ": carved rows as torvellin-cli carve lists them", differ.empty(), differ);
  // -1 is no possible count, so an absent group row fails even where 0 is expected.
  long long carvedGroup = -1, all = -1;
  for (const flow::TypeRow& row : flow::ReadTypeRows(typeList)) {
    if (row.text == "Carved-Files") carvedGroup = row.count;
    if (row.text == "All Files") all = row.count;
  }
  CheckNumber(name + ": type row Carved-Files counts them", static_cast<long long>(wanted.size()),
              carvedGroup);
  CheckNumber(name + ": All Files counts every row", gui::ListRowCount(list), all);
}

}  // namespace

GUI_SCENARIO(carve_search_free_space) {
  const std::string name = "search free space";
  const std::string directory = gui::MakeScratchDirectory("carve");
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory);
  if (!app) return;
  HWND list = app->Control(kDeletedFileListId);
  HWND typeList = app->Control(kFileTypeListId);

  app->PostCommand(kSearchFreeSpaceCommand);
  CheckText(name + ": before a scan", "Please scan for Files",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));

  if (!ScanDrive(*app, kCarveDrive, name)) return;
  const std::string before = flow::StatusText(*app, 2);
  // Taken before the search, since the carved rows join the same list. With 12 rows here and 3
  // expected finds, the status text awaited is "Found-Deleted-Files: 12 (+3 carved)".
  const int scanned = gui::ListRowCount(list);
  app->PostCommand(kSearchFreeSpaceCommand);
  const std::string expectedPath = gui::GetOptions().fixtureDir + "\\carve-4k.carve.txt";
  const auto expected = ExpectedCarvedRows(expectedPath);
  // With no expected rows, the comparison of rows below could pass for a search that found
  // nothing.
  if (!Check(name + ": the console's rows to compare with", !expected.empty(), expectedPath))
    return;
  const std::string status = "Found-Deleted-Files: " + std::to_string(scanned) + " (+" +
                             std::to_string(expected.size()) + " carved)";
  // The exact text is also the sign that the finds are all in, so the rows are read only after
  // this wait.
  Check(name + ": status bar counts the carved files",
        flow::WaitFor(
            *app, [&] { return flow::StatusText(*app, 2) == status; }, 60000),
        flow::StatusText(*app, 2) + " (before: " + before + ")");
  CheckCarvedRows(name, list, typeList, expected);

  // A carved row: its panes, then Recover of it.
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  int whole = -1, partial = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].status == "Carved" && flow::ExtensionOf(rows[i].name) == "jpg" && whole < 0)
      whole = static_cast<int>(i);
    if (rows[i].status == "Carved - Partial" && partial < 0) partial = static_cast<int>(i);
  }
  if (!Check(name + ": a whole and a partial find listed", whole >= 0 && partial >= 0)) return;
  HWND info = app->ControlAt("Edit", 0, -1);
  HWND preview = app->ControlAt("Edit", 200, -1);
  // The click counts as done once the info pane holds the row's name, so the text read next
  // belongs to this row.
  if (Check(name + ": click on " + rows[whole].name, flow::ClickRow(*app, list, whole, [&] {
              return gui::WindowText(info).find(rows[whole].name) != std::string::npos;
            }))) {
    const std::string text = gui::WindowText(info);
    Check(name + ": info pane says Carved and (free space)",
          text.find("Recovery-Status: Carved\r\n") != std::string::npos &&
              text.find("Directory: (free space)") != std::string::npos,
          text);
    // rfind with position 0 tests only the start of the text. FF D8 is the JPEG start-of-image
    // marker, and FF opens the marker after it.
    Check(name + ": preview shows the JPEG's first bytes",
          gui::WindowTextBytes(preview).rfind("\xFF\xD8\xFF", 0) == 0);
    const std::string target = directory + "\\whole.jpg";
    CheckText(name + ": Recover of a whole find", "File-Recovered",
              RecoverMarkedRow(*app, target, "Torvellin"));
    CheckNumber(name + ": whole find written with its size", atoll(rows[whole].size.c_str()),
                static_cast<long long>(gui::ReadFileBytes(target).size()));
    const std::string sample = gui::GetOptions().fixtureDir + "\\carve-samples\\";
    const std::string bytes = gui::ReadFileBytes(target);
    // Which photo comes first in the list is left open, so either sample is accepted.
    Check(name + ": the whole find is one of the deleted photos, byte for byte",
          bytes == gui::ReadFileBytes(sample + "photo.jpg") ||
              bytes == gui::ReadFileBytes(sample + "second.jpg"));
  }
  if (Check(name + ": click on " + rows[partial].name, flow::ClickRow(*app, list, partial, [&] {
              return gui::WindowText(info).find(rows[partial].name) != std::string::npos;
            }))) {
    Check(name + ": info pane says partial",
          gui::WindowText(info).find("Recovery-Status: Carved - Partial") != std::string::npos);
    // A partial find must answer under the caption "Error", where the whole one answers under
    // "Torvellin".
    const std::string message = RecoverMarkedRow(*app, directory + "\\partial.bin", "Error");
    Check(name + ": Recover of a partial find is never called whole",
          message.find("recovered incomplete") != std::string::npos &&
              message.find("structure checks out") != std::string::npos,
          message);
  }

  // Recover All: the carved choice takes every find.
  const std::string target = gui::MakeScratchDirectory("carve_all");
  app->PostCommand(kRecoverAllCommand);
  HWND selection = gui::WaitForWindow(app->ProcessId(), "Recover All Files");
  if (Check(name + ": Recover All dialog", selection != nullptr)) {
    Check(name + ": carved choice offered after a search",
          IsWindowEnabled(GetDlgItem(selection, kCarvedRadioId)) != FALSE);
    // BM_CLICK makes the button notify its dialog as a mouse click would, which BM_SETCHECK does
    // not. The call returns after the click is handled, so the state of the grade boxes can be
    // read at once.
    SendDlgItemMessageA(selection, kCarvedRadioId, BM_CLICK, 0, 0);
    Check(name + ": the carved choice needs no grade boxes",
          !IsWindowEnabled(GetDlgItem(selection, kGoodBoxId)));
    // The target is a scratch directory of its own, since the first one already holds files
    // recovered singly, which would spoil the count.
    SetDlgItemTextA(selection, kTargetEditId, target.c_str());
    gui::PressButton(selection, IDOK);
    const std::string message = gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 60000);
    Check(name + ": Recover All says which finds are partial",
          message.find("selected files are partial") != std::string::npos, message);
    CheckNumber(name + ": one file per find", static_cast<long long>(expected.size()),
                CountFiles(target));
  }

  // Clear: the finds go with the catalogue; the search needs a scan again.
  app->PostCommand(kClearCommand);
  Check(name + ": Clear empties the list",
        gui::WaitUntil([&] { return gui::ListRowCount(list) == 0; }, 3000));
  app->PostCommand(kSearchFreeSpaceCommand);
  CheckText(name + ": after Clear", "Please scan for Files",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));

  // A long search shows its progress, and Cancel stops it with its finds kept.
  if (ScanDrive(*app, kLargeDrive, name + " (large volume)")) {
    const int listed = gui::ListRowCount(list);
    app->PostCommand(kSearchFreeSpaceCommand);
    HWND progress = gui::WaitForWindow(app->ProcessId(), "Search Free Space", 20000);
    if (Check(name + ": progress dialog \"Search Free Space\"", progress != nullptr)) {
      HWND bar = FindWindowExA(progress, nullptr, "msctls_progress32", nullptr);
      // A position above 0 shows that the search is under way, so Cancel meets running work.
      Check(name + ": progress bar moves",
            gui::WaitUntil([&] { return SendMessageA(bar, PBM_GETPOS, 0, 0) > 0; }, 20000));
      // The button that cancels carries the id IDOK.
      gui::PressButton(progress, IDOK);
      Check(name + ": Cancel ends the search", gui::WaitForWindowGone(progress, 20000));
      // The row count need not grow, because the search may be stopped before its first find; it
      // must only not fall below the scanned rows.
      Check(name + ": the rows after a cancelled search",
            flow::WaitFor(
                *app,
                [&] { return flow::StatusText(*app, 2).find(" carved)") != std::string::npos; }) &&
                gui::ListRowCount(list) >= listed,
            flow::StatusText(*app, 2));
    }
  }
  gui::ExitAndCheck(name, *app);
}
