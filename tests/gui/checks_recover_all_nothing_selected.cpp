// Recover All with a target but no file chosen: Accept says so and keeps
// the dialog, as for a missing target; nothing is copied.
#include "flow_support.h"

namespace {

using gui::Check;
using gui::CheckText;

bool NoWindowCaptioned(DWORD processId, const char* caption) {
  return gui::WaitForWindow(processId, caption, 300) == nullptr;
}

}  // namespace

GUI_SCENARIO(recover_all_with_nothing_selected) {
  const std::string name = "recover all, nothing selected";
  const std::string directory = gui::MakeScratchDirectory("recover_all_nothing");
  flow::WriteSettings(directory, 0, 0);
  auto app = gui::StartReady(name, directory);
  if (!app) return;
  flow::ScanWindows seen;
  if (!Check(name + ": scan", flow::StartScan(*app, gui::GetOptions().driveLetter, seen))) return;
  HWND list = app->Control(kDeletedFileListId);
  if (!Check(name + ": rows listed", flow::WaitFor(
                                         *app, [&] { return gui::ListRowCount(list) > 0; }, 60000)))
    return;

  const std::string target = directory + "\\target";
  CreateDirectoryA(target.c_str(), nullptr);
  app->PostCommand(kRecoverAllCommand);
  HWND dialog = gui::WaitForWindow(app->ProcessId(), "Recover All Files");
  if (!Check(name + ": the dialog opens", dialog != nullptr)) return;
  // "Recover All Files" is chosen and no box is checked, as the dialog opens.
  SetDlgItemTextA(dialog, kTargetEditId, target.c_str());
  gui::PressButton(dialog, IDOK);
  CheckText(name + ": Accept", "No Files Selected",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));
  Check(name + ": the dialog stays open", IsWindowVisible(dialog) != FALSE);
  Check(name + ": no recovery starts", NoWindowCaptioned(app->ProcessId(), "Recover-Files") &&
                                           NoWindowCaptioned(app->ProcessId(), "Torvellin"));
  Check(name + ": nothing written", flow::FilesIn(target).empty());

  // With a grade checked the same Accept goes on.
  SendDlgItemMessageA(dialog, kGoodBoxId, BM_CLICK, 0, 0);
  SendDlgItemMessageA(dialog, kPossibleBoxId, BM_CLICK, 0, 0);
  SendDlgItemMessageA(dialog, kDifficultBoxId, BM_CLICK, 0, 0);
  gui::PressButton(dialog, IDOK);
  Check(name + ": with grades checked Accept closes the dialog", gui::WaitForWindowGone(dialog));
  const std::string message = gui::ReadAndCloseMessageBox(app->ProcessId(), "Torvellin", 60000);
  Check(name + ": and files are recovered", !flow::FilesIn(target).empty(), message);
  gui::ExitAndCheck(name, *app);
}
