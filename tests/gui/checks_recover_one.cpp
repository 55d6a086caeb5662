// The commands that act on the listed files, after a real scan of the
// fixture drive: Recover with no row marked, Recover through the save
// dialog, and Clear.
#include <cstdlib>

#include "flow_support.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

// Scans the fixture drive and waits for the rows.
bool ScanFixtureDrive(gui::App& app) {
  flow::ScanWindows seen;
  if (!Check("scan: drive dialog offers the fixture drive",
             flow::StartScan(app, gui::GetOptions().driveLetter, seen))) {
    return false;
  }
  HWND list = app.Control(kDeletedFileListId);
  return Check("scan: rows listed", flow::WaitFor(
                                        app, [&] { return gui::ListRowCount(list) > 0; }, 60000));
}

// The names in directory that begin with prefix, joined by blanks.
std::string FilesStartingWith(const std::string& directory, const std::string& prefix) {
  std::string names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\" + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names += (names.empty() ? "" : " ") + std::string(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Each choice of the Recover All dialog enables the boxes that belong to it:
// the grades to "Recover All Files", the destroyed headers to "Recover Only
// Analysed Files", neither to an extension.
void CheckRecoverAllEnabling(HWND dialog) {
  struct Choice {
    const char* name;
    int radio;
    bool grades, analysed;
  };
  const Choice kChoices[] = {
      {"Recover Only Analysed Files", kAnalysedOnlyRadioId, false, true},
      {"Recover Selected File-Extension", kByExtensionRadioId, false, false},
      {"Recover All Files", kAllFilesRadioId, true, false},
  };
  CheckNumber("recover all: \"Recover All Files\" chosen at first", BST_CHECKED,
              SendDlgItemMessageA(dialog, kAllFilesRadioId, BM_GETCHECK, 0, 0));
  for (const Choice& choice : kChoices) {
    // A click as the user makes it: the dialog hears of it as a command.
    SendDlgItemMessageA(dialog, choice.radio, BM_CLICK, 0, 0);
    std::string wrong;
    for (int id : {kRecoverAllGroupId, kGoodBoxId, kPossibleBoxId, kDifficultBoxId}) {
      if ((IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE) != choice.grades) {
        wrong += " " + std::to_string(id);
      }
    }
    for (int id : {kAnalysedGroupId, kWithDestroyedBoxId}) {
      if ((IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE) != choice.analysed) {
        wrong += " " + std::to_string(id);
      }
    }
    Check(std::string("recover all: \"") + choice.name + "\" enables its own boxes", wrong.empty(),
          "wrongly enabled or disabled:" + wrong);
  }
}

bool NoWindowCaptioned(DWORD processId, const char* caption) {
  return gui::WaitForWindow(processId, caption, 300) == nullptr;
}

}  // namespace

GUI_SCENARIO(recover_one_and_clear_after_scan) {
  const std::string name = "recover one";
  const std::string directory = gui::MakeScratchDirectory("recover_one");
  flow::WriteSettings(directory, 0, 0);  // no analysis after the scan
  auto app = gui::StartReady(name, directory);
  if (!app || !ScanFixtureDrive(*app)) return;
  HWND list = app->Control(kDeletedFileListId);

  // Right after the fill no row holds the selection mark.
  app->PostCommand(kRecoverCommand);
  CheckText(name + ": with no row marked", "Please select a File",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));
  Check(name + ": with no row marked, no save dialog",
        NoWindowCaptioned(app->ProcessId(), "Recover-File"));

  // The last row: its catalogue indexes come from its hidden columns.
  const int row = gui::ListRowCount(list) - 1;
  SendMessageA(list, LVM_SETSELECTIONMARK, 0, row);
  const std::string size = gui::ListCell(list, row, 4);
  const std::string fileName = gui::ListCell(list, row, 0);

  app->PostCommand(kRecoverCommand);
  HWND save = gui::WaitForWindow(app->ProcessId(), "Recover-File");
  if (!Check(name + ": save dialog \"Recover-File\" opens", save != nullptr)) return;
  CheckText(name + ": file name starts as the file's own name", fileName,
            gui::WindowText(flow::SaveDialogFileName(save)));
  CheckText(name + ": the one file type", "*.*",
            gui::WindowText(GetDlgItem(save, kSaveFileTypeComboId)));
  HWND readOnly = GetDlgItem(save, kSaveReadOnlyBoxId);
  Check(name + ": read-only box hidden", readOnly && !IsWindowVisible(readOnly));
  gui::PressButton(save, IDCANCEL);
  Check(name + ": cancel closes the save dialog", gui::WaitForWindowGone(save));
  Check(name + ": cancel shows nothing", NoWindowCaptioned(app->ProcessId(), "Torvellin") &&
                                             NoWindowCaptioned(app->ProcessId(), "Error"));

  // A name typed without an extension is used as it is.
  const std::string target = directory + "\\recovered";
  CheckText(name + ": success message", "File-Recovered",
            flow::RecoverThroughSaveDialog(*app, target));
  CheckNumber(
      name + ": file written under the typed name with the row's size", atoll(size.c_str()),
      gui::FileExists(target) ? static_cast<long long>(gui::ReadFileBytes(target).size()) : -1);
  CheckText(name + ": no extension added", "recovered", FilesStartingWith(directory, "recovered"));

  // A sort moves the marked row; Recover still takes the file that row names.
  // The largest file is marked, so any other row would give a smaller one.
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  size_t largest = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (atoll(rows[i].size.c_str()) > atoll(rows[largest].size.c_str())) largest = i;
  }
  SendMessageA(list, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(largest));
  if (Check(name + ": click on header Size", flow::ClickColumn(*app, list, 4))) {
    const std::string sorted = directory + "\\after-sort";
    CheckText(name + ": success message after a sort", "File-Recovered",
              flow::RecoverThroughSaveDialog(*app, sorted));
    CheckNumber(
        name + ": after a sort, the marked file " + rows[largest].name,
        atoll(rows[largest].size.c_str()),
        gui::FileExists(sorted) ? static_cast<long long>(gui::ReadFileBytes(sorted).size()) : -1);
  }

  // A refill by a click on a type row leaves no row marked: the mark of the
  // old rows would name another file among the new ones.
  HWND typeList = app->Control(kFileTypeListId);
  const int allFiles = flow::FindRow(typeList, 0, "All Files");
  const HBITMAP arrow = flow::HeaderBitmap(list, 0);
  if (Check(name + ": click on type row All Files",
            allFiles >= 0 && flow::ClickRow(*app, typeList, allFiles, [&] {
              return flow::HeaderBitmap(list, 0) != arrow;
            }))) {
    app->PostCommand(kRecoverCommand);
    CheckText(name + ": after a refill no row is marked", "Please select a File",
              gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));
    Check(name + ": after a refill, no save dialog",
          NoWindowCaptioned(app->ProcessId(), "Recover-File"));
  }

  // Recover All opens its selection dialog; Cancel there starts nothing.
  app->PostCommand(kRecoverAllCommand);
  HWND selection = gui::WaitForWindow(app->ProcessId(), "Recover All Files");
  if (Check("recover all: selection dialog opens", selection != nullptr)) {
    Check("recover all: owned by the main window", GetWindow(selection, GW_OWNER) == app->Window());
    CheckRecoverAllEnabling(selection);
    // Accept without a target directory asks for one and keeps the dialog.
    SetDlgItemTextA(selection, kTargetEditId, "");
    gui::PressButton(selection, IDOK);
    CheckText("recover all: Accept without a target", "No Target Directory Selected",
              gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));
    Check("recover all: the dialog stays after that",
          IsWindowVisible(selection) != FALSE &&
              NoWindowCaptioned(app->ProcessId(), "Recover-Files"));
    gui::PressButton(selection, IDCANCEL);
    Check("recover all: Cancel closes it", gui::WaitForWindowGone(selection));
    Check("recover all: Cancel starts no recovery",
          NoWindowCaptioned(app->ProcessId(), "Recover-Files"));
  }

  // Clear empties both lists and keeps the scan's status texts.
  HWND bar = app->Control(kStatusBarId);
  const std::string statusBefore = gui::StatusBarText(bar, 0) + "|" + gui::StatusBarText(bar, 1) +
                                   "|" + gui::StatusBarText(bar, 2);
  app->PostCommand(kClearCommand);
  Check(
      "clear after scan: both lists empty",
      gui::WaitUntil(
          [&] { return gui::ListRowCount(list) == 0 && gui::ListRowCount(typeList) == 0; }, 3000));
  CheckText("clear after scan: status bar unchanged", statusBefore,
            gui::StatusBarText(bar, 0) + "|" + gui::StatusBarText(bar, 1) + "|" +
                gui::StatusBarText(bar, 2));
  app->PostCommand(kRecoverCommand);
  CheckText("clear after scan: Recover", "Please scan for Files",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));
  gui::ExitAndCheck(name, *app);
}
