// The main window's controls as the running program made them: the two
// lists with their columns and sort arrows, the toolbar and its tooltips,
// the status bar, the picture panels, the caption box, the two panes, and
// the layout on resizing.
#include "driver.h"
#include "screen.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

struct ColumnSpec {
  const char* header;
  int width;
};

void CheckList(const std::string& name, HWND list, const std::vector<ColumnSpec>& columns,
               bool arrowOnFirst) {
  if (!Check(name + " exists", list != nullptr)) return;
  CheckText(name + " class", "SysListView32", gui::ClassName(list));
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(list, GWL_STYLE));
  const DWORD required = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                         LVS_SHOWSELALWAYS | LVS_AUTOARRANGE | LVS_EDITLABELS;
  Check(name + " styles", (style & required) == required, "style " + std::to_string(style));
  Check(name + " client edge", (GetWindowLongPtrA(list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0);
  const LRESULT extended = SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  const LRESULT wanted = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
  Check(name + " full-row select and grid lines", (extended & wanted) == wanted);
  CheckNumber(name + " is empty", 0, gui::ListRowCount(list));

  std::vector<gui::ListColumn> actual = gui::ListColumns(list);
  if (!CheckNumber(name + " column count", static_cast<long long>(columns.size()),
                   static_cast<long long>(actual.size()))) {
    return;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string column = name + " column " + std::to_string(i);
    CheckText(column + " header", columns[i].header, actual[i].header);
    CheckNumber(column + " width", columns[i].width, actual[i].width);
    CheckNumber(column + " left-aligned", LVCFMT_LEFT, actual[i].format & LVCFMT_JUSTIFYMASK);
  }
  // The ascending arrow sits on column 0 of the file-type list only, right
  // of the text; the deleted-file list shows none until a sort was done.
  for (size_t i = 0; i < columns.size(); ++i) {
    int format = 0;
    HBITMAP bitmap = nullptr;
    gui::HeaderItemBitmap(list, static_cast<int>(i), &format, &bitmap);
    const bool arrow = (format & HDF_BITMAP) && (format & HDF_BITMAP_ON_RIGHT) && bitmap;
    const bool wanted = i == 0 && arrowOnFirst;
    Check(name + " column " + std::to_string(i) + (wanted ? " has" : " has no") + " sort arrow",
          arrow == wanted, "format " + std::to_string(format));
  }
}

void CheckToolbar(gui::App& app) {
  HWND toolbar = app.Control(kToolbarId);
  if (!Check("toolbar exists", toolbar != nullptr)) return;
  CheckText("toolbar class", "ToolbarWindow32", gui::ClassName(toolbar));
  const LONG_PTR style = GetWindowLongPtrA(toolbar, GWL_STYLE);
  Check("toolbar shown, with tooltips, adjustable",
        (style & (WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE)) ==
            (WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE));
  CheckNumber("toolbar draws no text", 0, SendMessageA(toolbar, TB_GETTEXTROWS, 0, 0));

  struct Item {
    int command;  // 0 for a separator
    int bitmap;
    const char* text;
  };
  const Item kItems[] = {
      {kScanCommand, kStartPicture, "Start"},
      {0, 0, ""},
      {0, 0, ""},
      {0, 0, ""},
      {kAnalyseCommand, kAnalysePicture, "Analyse Recovery Status"},
      {0, 0, ""},
      {0, 0, ""},
      {0, 0, ""},
      {kRecoverCommand, kRecoverPicture, "Recover"},
      {kRecoverAllCommand, kRecoverAllPicture, "Recover All"},
      {0, 0, ""},
      {0, 0, ""},
      {0, 0, ""},
      {kClearCommand, kClearPicture, "Clear"},
      {0, 0, ""},
      {0, 0, ""},
      {0, 0, ""},
      {kOptionsCommand, kOptionsPicture, "Options"},
  };
  std::vector<gui::ToolbarItem> items = gui::ToolbarItems(toolbar);
  if (!CheckNumber("toolbar has 18 items", 18, static_cast<long long>(items.size()))) return;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& expected = kItems[i];
    const gui::ToolbarItem& item = items[i];
    const std::string name = "toolbar item " + std::to_string(i);
    if (expected.command == 0) {
      Check(name + " is a separator", (item.style & BTNS_SEP) != 0);
      continue;
    }
    Check(name + " is an enabled button",
          !(item.style & BTNS_SEP) && (item.state & TBSTATE_ENABLED));
    CheckNumber(name + " command", expected.command, item.command);
    CheckNumber(name + " picture", expected.bitmap - kStartPicture, item.image);
    CheckText(name + " text", expected.text, item.text);
  }
}

// Hovering over each button shows its text as the tooltip.
void CheckTooltips(gui::App& app) {
  HWND toolbar = app.Control(kToolbarId);
  HWND tooltip = reinterpret_cast<HWND>(SendMessageA(toolbar, TB_GETTOOLTIPS, 0, 0));
  if (!Check("toolbar has a tooltip control", tooltip != nullptr)) return;
  SetForegroundWindow(app.Window());
  std::vector<gui::ToolbarItem> items = gui::ToolbarItems(toolbar);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].style & BTNS_SEP) continue;
    RECT button{};
    if (!gui::ToolbarItemRect(toolbar, static_cast<int>(i), &button)) {
      Check("tooltip of \"" + items[i].text + "\"", false, "no button rectangle");
      continue;
    }
    POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ClientToScreen(toolbar, &centre);
    // The tip shows once the pointer has rested on the button for a while;
    // a tip that did not come is asked for again by leaving and coming back.
    std::string shown;
    for (int attempt = 0; attempt < 3 && shown != items[i].text; ++attempt) {
      gui::MoveMouse(centre.x, centre.y + 200);
      Sleep(100);
      gui::MoveMouse(centre.x, centre.y);
      for (int waited = 0; waited < 80 && shown != items[i].text; ++waited) {
        Sleep(30);
        shown = IsWindowVisible(tooltip) ? gui::WindowText(tooltip) : "";
      }
    }
    CheckText("tooltip of \"" + items[i].text + "\"", items[i].text, shown);
  }
  gui::MoveMouse(900, 700);
}

void CheckStatusBar(gui::App& app) {
  HWND bar = app.Control(kStatusBarId);
  if (!Check("status bar exists", bar != nullptr)) return;
  CheckText("status bar class", "msctls_statusbar32", gui::ClassName(bar));
  const std::vector<int> expectedEdges = {150, 300, 600, 600, 750, 950};
  std::vector<int> edges = gui::StatusBarPartEdges(bar);
  std::string got;
  for (int edge : edges) got += std::to_string(edge) + " ";
  Check("status bar six parts at 150 300 600 600 750 950", edges == expectedEdges, "got " + got);
  const char* const kTexts[] = {
      "Scanned Drive: [none]", "File-System-Type: 0", "Found-Deleted-Files: 0", "", "", ""};
  for (int part = 0; part < 6; ++part) {
    CheckText("status bar part " + std::to_string(part) + " text", kTexts[part],
              gui::StatusBarText(bar, part));
  }
}

void CheckPicturePanels(gui::App& app) {
  struct Panel {
    int x, y, width, height;  // where it stands and the size of its bitmap
  };
  // The bands under the lists stand 12 and 11 pixels below them.
  const int listsBottom = gui::RectIn(app.Control(kDeletedFileListId), app.Window()).bottom;
  const Panel kPanels[] = {{0, 80, 200, 55},
                           {0, listsBottom + 12, 200, 53},
                           {200, 80, 2019, 55},
                           {200, listsBottom + 11, 2019, 55}};
  for (const Panel& panel : kPanels) {
    const std::string name =
        "picture panel at " + std::to_string(panel.x) + "," + std::to_string(panel.y);
    HWND control = app.ControlAt("Static", panel.x, panel.y);
    if (!Check(name + " exists", control != nullptr)) continue;
    const LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
    Check(name + " is a bitmap static", (style & SS_TYPEMASK) == SS_BITMAP);
    Check(name + " shows a bitmap", SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
    RECT rect = gui::RectIn(control, app.Window());
    CheckText(
        name + " takes its bitmap's size",
        std::to_string(panel.width) + "x" + std::to_string(panel.height),
        std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top));
  }
}

void CheckCaptionBox(gui::App& app) {
  HWND box = app.ControlAt("ComboBox", 75, 105);
  if (!Check("caption box exists at 75,105", box != nullptr)) return;
  Check("caption box is a drop-down", (GetWindowLongPtrA(box, GWL_STYLE) & 3) == CBS_DROPDOWN);
  CheckNumber("caption box has one entry", 1, SendMessageA(box, CB_GETCOUNT, 0, 0));
  CheckNumber("caption box entry selected", 0, SendMessageA(box, CB_GETCURSEL, 0, 0));
  CheckText("caption box text", "File-Types", gui::WindowText(box));
  CheckNumber("caption box width", 110, gui::RectIn(box, app.Window()).right - 75);

  // It stands on the picture panel of the file-type list and must lie above
  // it: once the window has painted as it starts, the screen shows none of
  // the panel's blue, which stands just left of the box, inside the box's
  // rectangle (its frame and drop-down button would be covered).
  const RECT rect = gui::ScreenRect(box);
  const RECT around{rect.left - 4, rect.top, rect.right, rect.bottom};
  uint32_t panel = 0;
  int covered = -1;
  gui::WaitUntil(
      [&] {
        const gui::ScreenPixels screen(around);
        panel = screen.At(1, (rect.bottom - rect.top) / 2);
        covered = screen.Count(rect, panel);
        return panel != 0xFFFFFF && covered == 0;
      },
      2000);
  Check(
      "caption box drawn above its panel", panel != 0xFFFFFF && covered == 0,
      std::to_string(covered) + " of its pixels show the panel's colour " + std::to_string(panel));
}

void CheckPanes(gui::App& app) {
  struct Pane {
    const char* name;
    int x;
    const char* text;
    DWORD required;
    DWORD forbidden;
  };
  // An edit control draws its border itself and drops WS_BORDER from its
  // style, so the border is not looked for here.
  const DWORD common = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_NOHIDESEL |
                       ES_OEMCONVERT | ES_WANTRETURN;
  // Both read-only: they show a file, typing changes nothing.
  const Pane kPanes[] = {
      {"info pane", 0, "No File Selected", common | ES_READONLY,
       WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL},
      {"preview pane", 200, "File - Data - Preview",
       common | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0},
  };
  for (const Pane& pane : kPanes) {
    HWND edit = app.ControlAt("Edit", pane.x, -1);
    if (!Check(std::string(pane.name) + " exists", edit != nullptr)) continue;
    CheckText(std::string(pane.name) + " first text", pane.text, gui::WindowText(edit));
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(edit, GWL_STYLE));
    Check(std::string(pane.name) + " styles",
          (style & pane.required) == pane.required && (style & pane.forbidden) == 0,
          "style " + std::to_string(style));
  }
}

// The layout at the window's size: toolbar and status bar along their edges;
// the lists from y 133 down, side by side, the file-type list 200 wide; under
// them the two picture bands (11 and 12 pixels below); under those the
// panes. From a client height of 820 the lists are 300 high and the panes
// end 22 above the bottom; below it lists and panes share the height and
// every one of them stays whole above the status bar, with room for rows.
bool LayoutFits(gui::App& app, std::string* mismatch) {
  const RECT client = gui::ClientRect(app.Window());
  const int right = client.right;
  const int bottom = client.bottom;
  HWND toolbar = app.Control(kToolbarId);
  HWND bar = app.Control(kStatusBarId);
  HWND files = app.Control(kDeletedFileListId);
  HWND preview = app.ControlAt("Edit", 200, -1);
  HWND info = app.ControlAt("Edit", 0, -1);
  auto fail = [&](const std::string& what) {
    *mismatch = what + " (client " + std::to_string(right) + "x" + std::to_string(bottom) + ")";
    return false;
  };
  if (!toolbar || !bar || !files || !preview || !info) return fail("a control is missing");
  const RECT barRect = gui::RectIn(bar, app.Window());
  const RECT toolbarRect = gui::RectIn(toolbar, app.Window());
  const int listsBottom = gui::RectIn(files, app.Window()).bottom;
  const int panesTop = gui::RectIn(preview, app.Window()).top;
  const int panesBottom = gui::RectIn(preview, app.Window()).bottom;
  const bool full = bottom >= 820;
  struct Expected {
    const char* name;
    HWND control;
    RECT rect;
  };
  const Expected kExpected[] = {
      {"deleted-file list", files, {200, 133, right, listsBottom}},
      {"file-type list", app.Control(kFileTypeListId), {0, 133, 200, listsBottom}},
      {"preview pane", preview, {200, panesTop, right, panesBottom}},
      {"info pane", info, {0, panesTop, 200, panesBottom}},
      {"toolbar along the top", toolbar, {0, 0, right, toolbarRect.bottom}},
      {"status bar along the bottom", bar, {0, barRect.top, right, bottom}},
  };
  for (const Expected& expected : kExpected) {
    if (!expected.control) return fail(std::string(expected.name) + " not found");
    RECT actual = gui::RectIn(expected.control, app.Window());
    if (!EqualRect(&actual, &expected.rect))
      return fail(std::string(expected.name) + ": expected " + gui::Describe(expected.rect) +
                  ", got " + gui::Describe(actual));
  }
  // The bands under the lists move with them; the top ones and the caption
  // box stay where they were created.
  HWND infoBand = app.ControlAt("Static", 0, listsBottom + 12);
  const POINT kBands[] = {{0, 80}, {0, listsBottom + 12}, {200, 80}, {200, listsBottom + 11}};
  for (const POINT& at : kBands) {
    if (!app.ControlAt("Static", at.x, at.y))
      return fail("no picture panel at " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
  if (!app.ControlAt("ComboBox", 75, 105)) return fail("caption box moved");
  if (toolbarRect.bottom - toolbarRect.top < 70) return fail("toolbar lower than its pictures");
  const int buttons = static_cast<int>(gui::ToolbarItems(toolbar).size());
  RECT lastButton{};
  if (buttons == 0 || !gui::ToolbarItemRect(toolbar, buttons - 1, &lastButton))
    return fail("no toolbar buttons");
  if (lastButton.right > right) return fail("the toolbar's last button is cut");
  if (full) {
    if (listsBottom != 433 || panesTop != 498 || panesBottom != bottom - 22)
      return fail("not the full layout: lists end at " + std::to_string(listsBottom) +
                  ", panes at " + std::to_string(panesTop) + "-" + std::to_string(panesBottom));
    return true;
  }
  const int bandBottom = gui::RectIn(infoBand, app.Window()).bottom;
  if (panesTop < bandBottom) return fail("the panes begin under the picture band");
  if (panesBottom > barRect.top) return fail("the panes run under the status bar");
  if (barRect.top - panesBottom > 4) return fail("the panes leave the height unused");
  // A header and four rows, four lines of text.
  if (listsBottom - 133 < 80 || panesBottom - panesTop < 80)
    return fail("lists " + std::to_string(listsBottom - 133) + " and panes " +
                std::to_string(panesBottom - panesTop) + " pixels high");
  return true;
}

void CheckLayout(gui::App& app) {
  std::string mismatch;
  Check("first layout fits", LayoutFits(app, &mismatch), mismatch);

  // Window sizes: a screen's worth, smaller ones, and two below the minimum
  // size, which the window keeps.
  const SIZE kSizes[] = {{1024, 768}, {1000, 760}, {700, 560}, {640, 400}, {180, 560}, {300, 200}};
  for (const SIZE& size : kSizes) {
    SetWindowPos(app.Window(), nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    std::string mismatch;
    const bool fits = gui::WaitUntil([&] { return LayoutFits(app, &mismatch); }, 3000);
    Check("layout after resize to " + std::to_string(size.cx) + "x" + std::to_string(size.cy) +
              " fits",
          fits, mismatch);
  }
  const RECT client = gui::ClientRect(app.Window());
  Check("the window keeps a minimum size under which nothing is cut",
        client.right >= 640 && client.bottom >= 400, gui::Describe(client));
}

}  // namespace

GUI_SCENARIO(main_window_controls) {
  auto app = gui::StartReady("controls", gui::MakeScratchDirectory("main_window_controls"));
  if (!app) return;
  CheckList("deleted-file list", app->Control(kDeletedFileListId),
            {{"Filename", 300},
             {"TableID", 0},
             {"SubID", 0},
             {"Recovery-Status", 150},
             {"Size", 70},
             {"Sector", 70},
             {"Fragments", 70},
             {"Directory", 70}},
            false);
  CheckList("file-type list", app->Control(kFileTypeListId), {{"Dateityp", 140}, {"Anzahl", 50}},
            true);
  CheckToolbar(*app);
  CheckStatusBar(*app);
  CheckPicturePanels(*app);
  CheckCaptionBox(*app);
  CheckPanes(*app);
  CheckTooltips(*app);
  CheckLayout(*app);
  gui::ExitAndCheck("controls", *app);
}

// The whole window on the display, for the eye: toolbar pictures, the two
// lists with their headers, the caption bands, the panes and the status bar.
GUI_SCENARIO(screenshot_main_window) {
  if (gui::GetOptions().screenshotDir.empty()) return;
  auto app = gui::StartReady("screenshot", gui::MakeScratchDirectory("screenshot_main_window"));
  if (!app) return;
  SetWindowPos(app->Window(), HWND_TOP, 0, 0, 1024, 768, SWP_SHOWWINDOW);
  std::string mismatch;
  gui::WaitUntil([&] { return LayoutFits(*app, &mismatch); }, 3000);
  const std::string problem = gui::PaintedScreenshot("main-window", {app->Window()});
  Check("screenshot of the main window, fully painted", problem.empty(), problem);
  // Shrunk as far as it goes: every control whole above the status bar.
  SetWindowPos(app->Window(), HWND_TOP, 0, 0, 200, 150, SWP_SHOWWINDOW);
  Check("shrunk, the layout fits",
        gui::WaitUntil([&] { return LayoutFits(*app, &mismatch); }, 3000), mismatch);
  const std::string shrunk = gui::PaintedScreenshot("main-window-shrunk", {app->Window()});
  Check("screenshot of the shrunk main window, fully painted", shrunk.empty(), shrunk);
  gui::ExitAndCheck("screenshot", *app);
}
