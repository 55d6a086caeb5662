// The window behaves as a Windows user expects: Enter accepts and Esc
// cancels in the drive and Recover All dialogs; a cancelled drive choice
// keeps the results; the end message of Recover All takes Enter; Tab goes
// round the lists and panes; the panes never show a file that is not
// listed, and take no typing; the Filename header shows no arrow before a
// sort; Options opens over the window.
#include "flow_support.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

std::string StatusTexts(gui::App& app) {
  return flow::StatusText(app, 0) + "|" + flow::StatusText(app, 1) + "|" + flow::StatusText(app, 2);
}

// The focus of the program's GUI thread.
HWND FocusOf(gui::App& app) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(app.Window(), nullptr);
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// A key for the window on top: it must be the active one first.
bool PressKeyIn(HWND window, WORD key) {
  const bool active = gui::WaitUntil([&] { return GetForegroundWindow() == window; }, 3000);
  gui::PressKey(key);
  return active;
}

void PressShiftTab() {
  INPUT keys[4] = {};
  for (INPUT& key : keys) key.type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[3].ki.wVk = VK_SHIFT;
  keys[1].ki.wVk = keys[2].ki.wVk = VK_TAB;
  keys[2].ki.dwFlags = keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, keys, sizeof(INPUT));
}

std::string FirstLine(HWND pane) {
  const std::string text = gui::WindowText(pane);
  return text.substr(0, text.find("\r\n"));
}

// Scan of the menu's Scan command, the drive chosen and Enter pressed.
bool ScanWithEnter(const std::string& name, gui::App& app, char letter) {
  app.PostCommand(kScanMenuCommand);
  HWND drives = gui::WaitForWindow(app.ProcessId(), "Select Drive");
  if (!Check(name + ": the menu's Scan opens the drive dialog", drives != nullptr)) return false;
  HWND combo = GetDlgItem(drives, kDriveComboId);
  const int index = gui::FindComboEntry(combo, std::string("[-") + letter + "-]");
  if (!Check(name + ": drive offered", index >= 0)) return false;
  SendMessageW(combo, CB_SETCURSEL, index, 0);
  Check(name + ": the drive dialog is active", PressKeyIn(drives, VK_RETURN));
  flow::ScanWindows seen;
  seen.letter = letter;
  // The status bar may name the drive from before: the scan shows in rows.
  HWND list = app.Control(kDeletedFileListId);
  if (!Check(name + ": Enter in the drive dialog starts the scan",
             flow::WaitScanEnd(app, seen, 30000) &&
                 flow::WaitFor(
                     app, [&] { return gui::ListRowCount(list) > 0; }, 5000))) {
    // The button then, so that the checks after this one still run.
    if (gui::WaitForWindowGone(drives)) flow::StartScan(app, letter, seen);
    if (!flow::WaitScanEnd(app, seen, 30000)) return false;
  }
  return flow::WaitIdle(app);
}

}  // namespace

GUI_SCENARIO(windows_ways_enter_escape_and_results_that_stay) {
  const std::string name = "enter and escape";
  const std::string directory = gui::MakeScratchDirectory("enter_escape");
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, {});
  if (!app) return;
  HWND list = app->Control(kDeletedFileListId);
  HWND types = app->Control(kFileTypeListId);
  HWND info = app->ControlAt("Edit", 0, -1);
  CheckNumber(name + ": no sort arrow on Filename before a sort", 0,
              reinterpret_cast<INT_PTR>(flow::HeaderBitmap(list, 0)));
  if (!ScanWithEnter(name, *app, gui::GetOptions().driveLetter)) return;
  CheckNumber(name + ": still no sort arrow after a scan without a sort", 0,
              reinterpret_cast<INT_PTR>(flow::HeaderBitmap(list, 0)));
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  if (!Check(name + ": rows listed", rows.size() > 4)) return;
  Check(name + ": click on row 0", flow::ClickRow(*app, list, 0, [&] {
          return FirstLine(info) == "Filename: " + rows[0].name + " ";
        }));

  // Tab and Shift+Tab go round the two lists and the two panes.
  HWND preview = app->ControlAt("Edit", 200, -1);
  struct Step {
    bool backwards;
    HWND to;
    const char* what;
  };
  const Step kSteps[] = {{false, info, "details pane"},    {false, preview, "preview pane"},
                         {false, types, "file-type list"}, {false, list, "deleted-file list"},
                         {true, types, "file-type list"},  {true, preview, "preview pane"}};
  for (const Step& step : kSteps) {
    if (step.backwards)
      PressShiftTab();
    else
      gui::PressKey(VK_TAB);
    Check(name + ": " + (step.backwards ? "Shift+Tab" : "Tab") + " goes to the " + step.what,
          gui::WaitUntil([&] { return FocusOf(*app) == step.to; }, 2000));
  }

  // The panes show; typing into them changes nothing.
  const std::string details = gui::WindowText(info);
  const std::string bytes = gui::WindowTextBytes(preview);
  PostMessageW(info, WM_CHAR, 'x', 0);
  PostMessageW(preview, WM_CHAR, 'x', 0);
  flow::WaitIdle(*app);
  Check(name + ": the details pane takes no typing", gui::WindowText(info) == details);
  Check(name + ": the preview pane takes no typing", gui::WindowTextBytes(preview) == bytes);

  // Scan, then Esc in the drive dialog: nothing changes.
  const std::string status = StatusTexts(*app);
  const int typeRows = gui::ListRowCount(types);
  app->PostCommand(kScanCommand);
  HWND drives = gui::WaitForWindow(app->ProcessId(), "Select Drive");
  if (Check(name + ": drive dialog opens again", drives != nullptr)) {
    Check(name + ": Esc in the drive dialog", PressKeyIn(drives, VK_ESCAPE));
    Check(name + ": Esc closes it", gui::WaitForWindowGone(drives));
    flow::WaitIdle(*app);
    Check(name + ": no scan starts",
          gui::WaitForWindow(app->ProcessId(), "Analyse File-System", 500) == nullptr);
    CheckNumber(name + ": after the cancelled choice the files stay listed", rows.size(),
                gui::ListRowCount(list));
    CheckNumber(name + ": and the types", typeRows, gui::ListRowCount(types));
    CheckText(name + ": the status bar unchanged", status, StatusTexts(*app));
    CheckText(name + ": the details unchanged", details, gui::WindowText(info));
  }
  // Lists that were emptied anyway are filled again for the checks below.
  if (gui::ListRowCount(list) == 0 &&
      !ScanWithEnter(name + " again", *app, gui::GetOptions().driveLetter))
    return;

  // Recover All: Esc cancels; Enter in the target box accepts, and Enter
  // answers the end message.
  app->PostCommand(kRecoverAllCommand);
  HWND selection = gui::WaitForWindow(app->ProcessId(), "Recover All Files");
  if (Check(name + ": Recover All dialog opens", selection != nullptr)) {
    Check(name + ": Esc in Recover All", PressKeyIn(selection, VK_ESCAPE));
    Check(name + ": Esc closes it", gui::WaitForWindowGone(selection));
    Check(name + ": and starts nothing",
          gui::WaitForWindow(app->ProcessId(), "Recover-Files", 500) == nullptr);
  }
  const std::string target = gui::MakeScratchDirectory("enter_escape_target");
  app->PostCommand(kRecoverAllCommand);
  selection = gui::WaitForWindow(app->ProcessId(), "Recover All Files");
  if (Check(name + ": Recover All dialog opens again", selection != nullptr)) {
    HWND edit = GetDlgItem(selection, kTargetEditId);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    for (int box : {kGoodBoxId, kPossibleBoxId, kDifficultBoxId})
      SendMessageA(GetDlgItem(selection, box), BM_CLICK, 0, 0);
    // The focus into the target box, as a click there puts it.
    PostMessageA(selection, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    flow::WaitIdle(*app);
    Check(name + ": Enter in the target box", PressKeyIn(selection, VK_RETURN));
    HWND end = gui::WaitForWindow(app->ProcessId(), "Torvellin", 60000);
    if (Check(name + ": Enter in the target box accepts: the files are recovered",
              end != nullptr && !flow::FilesIn(target).empty())) {
      // A box of the worker's thread is not reliably the active window.
      Check(name + ": the end message comes from the window's own thread",
            GetWindowThreadProcessId(end, nullptr) ==
                GetWindowThreadProcessId(app->Window(), nullptr));
      const std::vector<std::string> texts = gui::StaticTexts(end);
      Check(name + ": the end message",
            !texts.empty() && texts.back() == "All Selected Files Recovered");
      Check(name + ": Enter answers the end message",
            PressKeyIn(end, VK_RETURN) && gui::WaitForWindowGone(end, 3000));
    }
    gui::WaitForWindowGone(gui::WaitForWindow(app->ProcessId(), "Torvellin", 0));
    Check(name + ": the progress dialog is gone",
          gui::WaitForWindowGone(gui::WaitForWindow(app->ProcessId(), "Recover-Files", 0)));
  }
  flow::WaitIdle(*app);

  // A type-row filter: the file the panes showed is no longer listed.
  const std::string shown = rows[0].name;
  int other = -1;
  for (const flow::TypeRow& row : flow::ReadTypeRows(types)) {
    // Group rows ("All Files", "Good-Files", ...) list every extension.
    if (row.text.empty() || row.text.find_first_of("- ") != std::string::npos) continue;
    if (flow::Lower(row.text) != flow::Lower(flow::ExtensionOf(shown))) {
      other = flow::FindRow(types, 0, row.text);
      break;
    }
  }
  if (Check(name + ": a type row of another extension", other >= 0)) {
    const int before = gui::ListRowCount(list);
    Check(name + ": click on it",
          flow::ClickRow(*app, types, other, [&] { return gui::ListRowCount(list) != before; }));
    Check(name + ": the file shown is not listed now", flow::FindRow(list, 0, shown) < 0);
    CheckText(name + ": the details pane shows no file", "No File Selected", gui::WindowText(info));
    CheckText(name + ": the preview pane is empty", "", gui::WindowText(preview));
    app->PostCommand(kRecoverCommand);
    CheckText(name + ": Recover without a listed, marked row", "Please select a File",
              gui::ReadAndCloseMessageBox(app->ProcessId(), "Error"));
    Check(name + ": no save dialog",
          gui::WaitForWindow(app->ProcessId(), "Recover-File", 300) == nullptr);
  }

  // A scan of another drive: the panes forget the file of the first one.
  const std::vector<flow::Row> filtered = flow::ReadRows(list);
  if (!filtered.empty() && flow::ClickRow(*app, list, 0, [&] {
        return FirstLine(info) == "Filename: " + filtered[0].name + " ";
      })) {
    if (ScanWithEnter(name + " carve drive", *app, 'h')) {
      gui::ReadAndCloseMessageBox(app->ProcessId(), "Scan", 1000);
      CheckText(name + ": after a scan of another drive the details show no file",
                "No File Selected", gui::WindowText(info));
    }
  }

  // Options opens over the window, wherever that stands.
  SetWindowPos(app->Window(), nullptr, 180, 120, 700, 560, SWP_NOZORDER);
  app->PostCommand(kOptionsCommand);
  HWND options = gui::WaitForWindow(app->ProcessId(), "Options");
  if (Check(name + ": Options opens", options != nullptr)) {
    RECT outer{}, own{};
    GetWindowRect(app->Window(), &outer);
    GetWindowRect(options, &own);
    const int dx = (own.left + own.right) / 2 - (outer.left + outer.right) / 2;
    const int dy = (own.top + own.bottom) / 2 - (outer.top + outer.bottom) / 2;
    Check(name + ": Options centred on the window", dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2,
          "off by " + std::to_string(dx) + "," + std::to_string(dy));
    gui::PressButton(options, IDCANCEL);
    gui::WaitForWindowGone(options);
  }
  gui::ExitAndCheck(name, *app);
}
