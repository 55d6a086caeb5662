// What Recover and Recover All tell the user when a copy cannot be made
// whole, and the question before they write onto the volume being scanned.
//
// Drive d: is the standard fixture: its raw device is the image and its
// folder a directory of the prefix, so a target "d:\..." lies on the volume
// being scanned as far as the program can tell, while the writes land beside
// the image, not in it.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "flow_support.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

constexpr int kTargetEdit = 1111;
constexpr int kGood = 1101;
constexpr int kPossible = 1103;
constexpr int kDifficult = 1104;
// The file-name box of the save dialog, in its two forms.
constexpr int kFileNameCombo = 1152;
constexpr int kFileNameEdit = 1148;

std::unique_ptr<gui::App> StartScanned(const std::string& name, const std::string& scratch) {
  const std::string directory = gui::MakeScratchDirectory(scratch);
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, {});
  if (!app) return nullptr;
  if (!flow::ScanDrive(*app, name, gui::GetOptions().driveLetter)) return nullptr;
  return app;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : "|") + text;
  return joined;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The Yes/No question about the scanned volume: its text, answered with
// answer (IDYES or IDNO), or with the Enter key for 0. Empty when none
// appeared.
std::string AnswerSameVolumeBox(gui::App& app, int answer) {
  HWND box = gui::WaitForWindow(app.ProcessId(), "Torvellin", 5000);
  if (!box) return "";
  const std::string text = Joined(gui::StaticTexts(box));
  const bool hasBoth = GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr;
  if (answer == 0) {
    // The box must be the active window before it takes a key.
    gui::WaitUntil([&] { return GetForegroundWindow() == box; }, 2000);
    gui::PressKey(VK_RETURN);
  } else {
    gui::PressButton(box, answer);
  }
  gui::WaitForWindowGone(box);
  return hasBoth ? text : "(no Yes and No buttons) " + text;
}

// Opens Recover All with all three grades checked and target typed in, and
// presses Accept; returns the selection dialog.
HWND AcceptRecoverAll(const std::string& what, gui::App& app, const std::string& target) {
  app.PostCommand(kRecoverAllCommand);
  HWND dialog = gui::WaitForWindow(app.ProcessId(), "Recover All Files");
  if (!Check(what + ": Recover All dialog opens", dialog != nullptr)) return nullptr;
  SendMessageA(GetDlgItem(dialog, kTargetEdit), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(target.c_str()));
  for (int box : {kGood, kPossible, kDifficult})
    SendMessageA(GetDlgItem(dialog, box), BM_CLICK, 0, 0);
  gui::PressButton(dialog, IDOK);
  return dialog;
}

// Marks the row of name and recovers it to output through the save dialog.
bool RecoverRowTo(const std::string& what, gui::App& app, const std::string& name,
                  const std::string& output) {
  HWND list = app.Control(kDeletedFileListId);
  const int row = flow::FindRow(list, 0, name);
  if (!Check(what + ": row " + name + " listed", row >= 0)) return false;
  SendMessageA(list, LVM_SETSELECTIONMARK, 0, row);
  app.PostCommand(kRecoverCommand);
  HWND save = gui::WaitForWindow(app.ProcessId(), "Recover-File");
  if (!Check(what + ": save dialog opens", save != nullptr)) return false;
  HWND field = GetDlgItem(save, kFileNameCombo);
  if (!field) field = GetDlgItem(save, kFileNameEdit);
  SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(output.c_str()));
  gui::PressButton(save, IDOK);
  return Check(what + ": save dialog closes", gui::WaitForWindowGone(save, 10000));
}

// A folder of the drive, made empty: the drive's folder belongs to the
// prefix and outlives the runs.
void MakeEmptyFolder(const std::string& folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const std::string& file : flow::FilesIn(folder))
    DeleteFileW(gui::WideOfUtf8(folder + "\\" + file).c_str());
}

void RemoveFolder(const std::string& folder) {
  MakeEmptyFolder(folder);
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

GUI_SCENARIO(recovery_outcome_same_volume_question) {
  const std::string name = "same volume";
  auto app = StartScanned(name, "same_volume");
  if (!app) return;
  const std::string letter(1, gui::GetOptions().driveLetter);
  const std::string target = letter + ":\\same_volume_target";
  MakeEmptyFolder(target);

  // Recover All: No, the default that Enter gives, writes nothing and keeps
  // the dialog open for another folder.
  HWND dialog = AcceptRecoverAll(name, *app, target);
  if (!dialog) return;
  const std::string question = AnswerSameVolumeBox(*app, 0);
  Check(name + ": Recover All asks before writing onto the scanned drive",
        Contains(question, "can overwrite the deleted files") && !Contains(question, "(no Yes"),
        question);
  Check(name + ": after No the selection dialog is still open",
        IsWindowVisible(dialog) != FALSE &&
            gui::WaitForWindow(app->ProcessId(), "Recover-Files", 500) == nullptr);
  CheckNumber(name + ": after No nothing is written", 0, flow::FilesIn(target).size());

  // Yes goes on and writes.
  gui::PressButton(dialog, IDOK);
  const std::string again = AnswerSameVolumeBox(*app, IDYES);
  Check(name + ": asked again on the next Accept", Contains(again, "can overwrite"), again);
  CheckText(name + ": after Yes the files are recovered", "All Selected Files Recovered",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Torvellin", 60000));
  flow::WaitIdle(*app);
  Check(name + ": after Yes files are written", !flow::FilesIn(target).empty(),
        std::to_string(flow::FilesIn(target).size()) + " files");

  // Recover one file: the same question, and No writes nothing.
  const std::string single = letter + ":\\same_volume_single";
  MakeEmptyFolder(single);
  if (RecoverRowTo(name + " one file", *app, "hello.txt", single + "\\hello-copy.txt")) {
    const std::string one = AnswerSameVolumeBox(*app, IDNO);
    Check(name + ": Recover asks before writing onto the scanned drive",
          Contains(one, "can overwrite the deleted files"), one);
    flow::WaitIdle(*app);
    Check(name + ": after No no message follows",
          gui::WaitForWindow(app->ProcessId(), "Torvellin", 500) == nullptr &&
              gui::WaitForWindow(app->ProcessId(), "Error", 300) == nullptr);
    CheckNumber(name + ": after No no file is written", 0, flow::FilesIn(single).size());
  }

  // A folder on another drive is not asked about.
  const std::string elsewhere = gui::MakeScratchDirectory("same_volume_elsewhere");
  if (RecoverRowTo(name + " elsewhere", *app, "hello.txt", elsewhere + "\\hello-copy.txt")) {
    CheckText(name + ": no question for a folder elsewhere", "File-Recovered",
              gui::ReadAndCloseMessageBox(app->ProcessId(), "Torvellin", 10000));
  }
  gui::ExitAndCheck(name, *app);
  RemoveFolder(target);
  RemoveFolder(single);
}

GUI_SCENARIO(recovery_outcome_failures_are_said) {
  const std::string name = "failures said";
  auto app = StartScanned(name, "failures_said");
  if (!app) return;
  // A single file onto a file that is there: refused, the old file kept.
  const std::string directory = gui::MakeScratchDirectory("failures_said_single");
  const std::string existing = directory + "\\existing.txt";
  gui::WriteFileBytes(existing, "older file");
  if (RecoverRowTo(name, *app, "memo-1500.txt", existing)) {
    const std::string text = gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 10000);
    Check(name + ": Recover onto an existing file says why, captioned Error",
          Contains(text, "could not be recovered") && Contains(text, "already exists"), text);
    CheckText(name + ": the existing file is kept", "older file", gui::ReadFileBytes(existing));
  }

  // Recover All into a folder that does not exist: every file fails, and the
  // end message counts them and names the first ones.
  const std::string missing = directory + "\\missing\\folder";
  if (AcceptRecoverAll(name, *app, missing)) {
    const std::string text = gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 60000);
    const size_t of = text.find(" of ");
    const int selected = of == std::string::npos ? 0 : atoi(text.c_str() + of + 4);
    Check(name + ": Recover All says how many of how many could not be recovered",
          text.rfind(std::to_string(selected) + " of " + std::to_string(selected) +
                         " selected files could not be recovered.",
                     0) == 0 &&
              selected > 0,
          text);
    Check(name + ": it names the first files with their reason",
          Contains(text, ": cannot create the output file"), text);
    Check(name + ": and says how many more",
          Contains(text, "and " + std::to_string(selected - 5) + " more"), text);
    Check(name + ": not called a success", !Contains(text, "All Selected Files Recovered"), text);
    std::set<std::string> records;
    for (const flow::Row& row : flow::ReadRows(app->Control(kDeletedFileListId)))
      records.insert(row.tableId);
    CheckNumber(name + ": every listed record was selected", records.size(), selected);
    Check(name + ": no folder made", !gui::FileExists(missing));
  }
  Check(name + ": progress dialog ends",
        gui::WaitForWindowGone(gui::WaitForWindow(app->ProcessId(), "Recover-Files", 200)));
  flow::WaitIdle(*app);
  gui::ExitAndCheck(name, *app);
}
