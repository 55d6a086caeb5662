// Commands of the main window that need no scanned volume: the row check of
// Analyse, Recover and Recover All, Clear, and the info box from its two
// accelerators.
#include "driver.h"
#include "flow_support.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

// A real click on the toolbar button of command, in its middle.
bool ClickToolbarButton(gui::App& app, int command) {
  // The button is looked up by its command, and its place among the items then serves as the index
  // for its rectangle. False means that no such button, or no rectangle for it, was found, and
  // then nothing was clicked.
  HWND toolbar = app.Control(kToolbarId);
  const std::vector<gui::ToolbarItem> items = gui::ToolbarItems(toolbar);
  for (size_t i = 0; i < items.size(); ++i) {
    RECT button{};
    if (items[i].command != command ||
        !gui::ToolbarItemRect(toolbar, static_cast<int>(i), &button)) {
      continue;
    }
    // The rectangle is in the toolbar's own coordinates and the click in the screen's, hence the
    // conversion. The window comes to the front first, as a real click goes to whatever lies on
    // top at that point.
    POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ClientToScreen(toolbar, &centre);
    SetForegroundWindow(app.Window());
    gui::ClickAt(centre.x, centre.y);
    return true;
  }
  return false;
}

}  // namespace

GUI_SCENARIO(commands_on_an_empty_list) {
  struct Command {
    const char* name;
    int id;
  };
  // Toolbar and menu have different ids for the same action, so each id is tried by itself.
  const Command kCommands[] = {
      {"toolbar Analyse Recovery Status", kAnalyseCommand},
      {"menu Analyse-Recovery-Status", kAnalyseMenuCommand},
      {"toolbar Recover", kRecoverCommand},
      {"menu Recover", kRecoverMenuCommand},
      {"toolbar Recover All", kRecoverAllCommand},
  };
  auto app = gui::StartReady("empty list", gui::MakeScratchDirectory("commands_empty"));
  if (!app) return;
  for (const Command& command : kCommands) {
    app->PostCommand(command.id);
    // Reading the box also closes it, so the next command in the table does not meet a message box
    // left open.
    CheckText(std::string(command.name) + " on an empty list", "Please scan for Files",
              gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));
    // Nothing else opens after the message.
    Sleep(200);
    // These lookups are given no waiting time, so the pause above is what lets a second window
    // appear.
    Check(std::string(command.name) + " opens nothing more",
          !gui::WaitForWindow(app->ProcessId(), "Recover All Files", 0) &&
              !gui::WaitForWindow(app->ProcessId(), "Recover-File", 0) &&
              !gui::WaitForWindow(app->ProcessId(), "Error", 0));
  }
  gui::ExitAndCheck("empty list", *app);
}

// A scan of a drive that is not NTFS leaves the five group rows in the
// file-type list; Clear, clicked on the toolbar, removes them and leaves the
// status bar alone.
GUI_SCENARIO(commands_clear) {
  auto app = gui::StartReady("clear", gui::MakeScratchDirectory("commands_clear"));
  if (!app) return;
  HWND types = app->Control(kFileTypeListId);
  flow::ScanWindows seen;
  if (!Check("clear: drive dialog opens", flow::StartScan(*app, 'e', seen))) return;
  CheckText("clear: e: is not NTFS", "Only NTFS Filesystems are supported",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 10000));
  Check("clear: the scan of e: ends", flow::WaitScanEnd(*app, seen));
  flow::WaitIdle(*app);
  // Without rows here, finding both lists empty after Clear would prove nothing.
  CheckNumber("clear: group rows before Clear", 5, gui::ListRowCount(types));

  Check("clear: toolbar button Clear clicked", ClickToolbarButton(*app, kClearCommand));
  HWND files = app->Control(kDeletedFileListId);
  // Both counts are read in the same poll, so the wait succeeds only when the two lists are empty
  // together.
  const bool emptied = gui::WaitUntil(
      [&] { return gui::ListRowCount(types) == 0 && gui::ListRowCount(files) == 0; }, 3000);
  Check("clear: both lists empty", emptied,
        std::to_string(gui::ListRowCount(types)) + " file-type rows left");
  CheckText("clear: status bar keeps its text", "Scanned Drive: e:\\",
            gui::StatusBarText(app->Control(kStatusBarId), 0));
  app->PostCommand(kAnalyseCommand);
  CheckText("clear: Analyse afterwards", "Please scan for Files",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));
  gui::ExitAndCheck("clear", *app);
}

GUI_SCENARIO(commands_info_box) {
  auto app = gui::StartReady("info box", gui::MakeScratchDirectory("commands_info"));
  if (!app) return;
  struct Way {
    const char* name;
    char key;
    bool escape;  // closed with the Escape key, else with its close box
  };
  const Way kWays[] = {
      {"Alt+?", '?', true},
      {"Alt+/", '/', false},
  };
  for (const Way& way : kWays) {
    const std::string name = std::string("info box from ") + way.name;
    SetForegroundWindow(app->Window());
    SetFocus(app->Window());
    gui::TypeWithAlt(way.key);
    HWND info = gui::WaitForWindow(app->ProcessId(), "Info");
    // The loop goes on after a failure, so the second key is still tried when the first opens
    // nothing.
    if (!Check(name + " opens", info != nullptr)) continue;
    CheckText(name + " group box", "Torvellin Information",
              gui::WindowText(GetDlgItem(info, kInfoGroupId)));
    CheckText(name + " version text", "Torvellin Version 1.3",
              gui::WindowText(GetDlgItem(info, kInfoVersionId)));
    CheckText(name + " button", "OK", gui::WindowText(GetDlgItem(info, IDOK)));
    Check(name + " is owned by the main window", GetWindow(info, GW_OWNER) == app->Window());
    // Key presses go to the foreground window, so the box is brought there first. SC_CLOSE is the
    // command a close box gives, and posting it returns without waiting for the dialog to handle
    // it.
    if (way.escape) {
      SetForegroundWindow(info);
      gui::PressKey(VK_ESCAPE);
    } else {
      PostMessageA(info, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    // The box must be gone before the next round, or the wait for "Info" could find the old one.
    Check(name + std::string(way.escape ? " closes on Escape" : " closes with its close box"),
          gui::WaitForWindowGone(info));
  }
  {
    // The table covers Escape and the close box; this round adds OK, and shows that the box still
    // opens after two closings.
    SetForegroundWindow(app->Window());
    gui::TypeWithAlt('?');
    HWND info = gui::WaitForWindow(app->ProcessId(), "Info");
    if (Check("info box opens a third time", info != nullptr)) {
      gui::PressButton(info, IDOK);
      Check("info box closes on OK", gui::WaitForWindowGone(info));
    }
  }
  // Without Alt the same characters are plain typing.
  PostMessageA(app->Window(), WM_CHAR, '?', 0);
  // Nothing signals that a window will not come, so a passing run waits out the whole 500 here.
  Check("\"?\" without Alt opens nothing", !gui::WaitForWindow(app->ProcessId(), "Info", 500));
  gui::ExitAndCheck("info box", *app);
}
