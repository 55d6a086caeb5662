// The panes follow the selection mark when the keyboard moves it: the arrow
// keys, End, and typed first letters of a name, so the panes show the file
// that Recover takes (the file the marked row's "TableID" and "SubID" name).
#include "flow_support.h"

namespace {

using gui::Check;

void PressKey(WORD virtualKey) {
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = virtualKey;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

void TypeLetters(const std::string& letters) {
  for (char letter : letters) PressKey(static_cast<WORD>(VkKeyScanA(letter) & 0xFF));
}

std::string FirstLine(HWND pane) {
  const std::string text = gui::WindowText(pane);
  return text.substr(0, text.find("\r\n"));
}

// The marked row and the details agree: the details name the marked row's
// file, found through its catalogue link, and the row is the expected one.
bool PanesShowMarkedRow(gui::App& app, HWND list, HWND info, const std::vector<flow::Row>& rows,
                        int expectedRow) {
  return flow::WaitFor(
      app,
      [&] {
        const int mark = static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
        if (mark != expectedRow) return false;
        const std::string table = gui::ListCell(list, mark, 1), sub = gui::ListCell(list, mark, 2);
        for (const flow::Row& row : rows) {
          if (row.tableId == table && row.subId == sub)
            return FirstLine(info) == "Filename: " + row.name + " ";
        }
        return false;
      },
      5000);
}

std::string Lower(std::string text) { return flow::Lower(text); }

}  // namespace

GUI_SCENARIO(keyboard_moves_the_panes_with_the_mark) {
  const std::string name = "keyboard";
  const std::string directory = gui::MakeScratchDirectory("keyboard");
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, {});
  if (!app) return;
  if (!flow::ScanDrive(*app, name, gui::GetOptions().driveLetter)) return;
  HWND list = app->Control(kDeletedFileListId);
  HWND info = app->ControlAt("Edit", 0, -1);
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  if (!Check(name + ": rows listed", rows.size() >= 4)) return;

  Check(name + ": click on row 0", flow::ClickRow(*app, list, 0, [&] {
          return FirstLine(info) == "Filename: " + rows[0].name + " ";
        }));
  PressKey(VK_DOWN);
  Check(name + ": Down marks row 1 and the panes show it",
        PanesShowMarkedRow(*app, list, info, rows, 1));
  PressKey(VK_DOWN);
  PressKey(VK_UP);
  Check(name + ": Down, Up: back on row 1", PanesShowMarkedRow(*app, list, info, rows, 1));
  const int last = static_cast<int>(rows.size()) - 1;
  PressKey(VK_END);
  Check(name + ": End marks the last row", PanesShowMarkedRow(*app, list, info, rows, last));

  // The first letters of a name that only one row begins with, a row that
  // the keys above did not mark.
  int target = -1;
  std::string letters;
  for (size_t i = 2; i + 1 < rows.size() && target < 0; ++i) {
    const std::string prefix = Lower(rows[i].name.substr(0, 3));
    if (prefix.size() < 3 || !isalpha(static_cast<unsigned char>(prefix[0]))) continue;
    int fitting = 0;
    for (const flow::Row& row : rows) fitting += Lower(row.name.substr(0, 3)) == prefix;
    if (fitting == 1) {
      target = static_cast<int>(i);
      letters = prefix;
    }
  }
  if (Check(name + ": a name only one row begins with", target >= 0)) {
    TypeLetters(letters);
    Check(name + ": typing \"" + letters + "\" marks " + rows[target].name + " and shows it",
          PanesShowMarkedRow(*app, list, info, rows, target));
  }
  gui::ExitAndCheck(name, *app);
}
