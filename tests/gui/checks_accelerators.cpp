// The accelerators work whichever control has the focus: Alt+? opens the
// info box while either list has it, as it does from the main window.
#include "flow_support.h"

namespace {

using gui::Check;

// The control that has the keyboard focus in the program's GUI thread.
HWND FocusOf(gui::App& app) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(app.Window(), nullptr);
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Alt+? with list focused: the info box opens, owned by the main window,
// and closes on OK.
void CheckInfoBoxFrom(gui::App& app, HWND list, const std::string& name) {
  Check(name + ": the list has the focus", flow::WaitFor(
                                               app, [&] { return FocusOf(app) == list; }, 3000));
  gui::TypeWithAlt('?');
  HWND info = gui::WaitForWindow(app.ProcessId(), "Info");
  if (!Check(name + ": Alt+? opens the info box", info != nullptr)) return;
  Check(name + ": the box is owned by the main window", GetWindow(info, GW_OWNER) == app.Window());
  gui::PressButton(info, IDOK);
  Check(name + ": the box closes on OK", gui::WaitForWindowGone(info));
}

}  // namespace

GUI_SCENARIO(accelerators_with_a_list_focused) {
  const std::string name = "accelerators";
  const std::string directory = gui::MakeScratchDirectory("accelerators");
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, {});
  if (!app) return;
  if (!flow::ScanDrive(*app, name, gui::GetOptions().driveLetter)) return;
  HWND files = app->Control(kDeletedFileListId);
  HWND types = app->Control(kFileTypeListId);
  if (!Check(name + ": rows listed", gui::ListRowCount(files) > 0 && gui::ListRowCount(types) > 0))
    return;

  Check(name + ": click on a file row", flow::ClickRow(*app, files, 0, [&] {
          return SendMessageA(files, LVM_GETSELECTIONMARK, 0, 0) == 0;
        }));
  CheckInfoBoxFrom(*app, files, name + ", deleted-file list");

  Check(name + ": click on a type row", flow::ClickRow(*app, types, 0, [&] {
          return SendMessageA(types, LVM_GETSELECTIONMARK, 0, 0) == 0;
        }));
  CheckInfoBoxFrom(*app, types, name + ", file-type list");
  gui::ExitAndCheck(name, *app);
}
