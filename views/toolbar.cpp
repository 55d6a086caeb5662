#include "resource.h"
#include "views.h"

HWND MainToolbar = nullptr;

namespace {

constexpr int kPictureWidth = 100;
constexpr int kPictureHeight = 70;

// Left to right; a separator has the command kSeparator.
struct ToolbarItem {
  int command;
  int bitmap;  // resource number of the picture
  int text;    // index into the pool of the six button texts
};

constexpr int kSeparator = -1;
const ToolbarItem kItems[] = {
    {IDB_START, IDB_PICTURE_START, 0},
    {kSeparator, 0, 0},
    {kSeparator, 0, 0},
    {kSeparator, 0, 0},
    {IDB_ANALYSE, IDB_PICTURE_ANALYSE, 1},
    {kSeparator, 0, 0},
    {kSeparator, 0, 0},
    {kSeparator, 0, 0},
    {IDB_RECOVER, IDB_PICTURE_RECOVER, 2},
    {IDB_RECOVER_ALL, IDB_PICTURE_RECOVER_ALL, 3},
    {kSeparator, 0, 0},
    {kSeparator, 0, 0},
    {kSeparator, 0, 0},
    {IDB_CLEAR, IDB_PICTURE_CLEAR, 4},
    {kSeparator, 0, 0},
    {kSeparator, 0, 0},
    {kSeparator, 0, 0},
    {IDB_OPTIONS, IDB_PICTURE_OPTIONS, 5},
};

// The pool is one block of texts, each ended by a zero, the whole by two.
const char kButtonTexts[] =
    "Start\0Analyse Recovery Status\0Recover\0Recover All\0Clear\0Options\0";

void AddPictures(HWND toolbar) {
  HIMAGELIST images = ImageList_Create(kPictureWidth, kPictureHeight, ILC_COLOR24, 0, 12);
  SendMessageA(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(toolbar, GWLP_HINSTANCE));
  for (int id = IDB_TOOLBAR_FIRST; id <= IDB_TOOLBAR_LAST; ++id) {
    HBITMAP picture = LoadBitmapA(instance, MAKEINTRESOURCEA(id));
    ImageList_Add(images, picture, nullptr);
    DeleteObject(picture);
  }
}

void AddButtons(HWND toolbar) {
  const int firstText = static_cast<int>(
      SendMessageA(toolbar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(kButtonTexts)));
  TBBUTTON buttons[sizeof kItems / sizeof kItems[0]] = {};
  int index = 0;
  for (const ToolbarItem& item : kItems) {
    TBBUTTON& button = buttons[index++];
    if (item.command == kSeparator) {
      button.fsStyle = BTNS_SEP;
      continue;
    }
    button.iBitmap = item.bitmap - IDB_TOOLBAR_FIRST;
    button.idCommand = item.command;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON;
    button.iString = firstText + item.text;
  }
  SendMessageA(toolbar, TB_ADDBUTTONSA, index, reinterpret_cast<LPARAM>(buttons));
}

}  // namespace

HWND CreateMainToolbar(HWND parent, int menuId) {
  InitCommonControls();
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&classes);

  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
  HWND toolbar = CreateWindowExA(
      0, TOOLBARCLASSNAMEA, "", WS_CHILD | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE, 0, 0, 0, 0, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(menuId)), instance, nullptr);
  SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // No text under the pictures: each button's text is its tooltip. Mixed
  // buttons make the toolbar itself hand out that text, which Wine's toolbar
  // does only then.
  SendMessageA(toolbar, TB_SETMAXTEXTROWS, 0, 0);
  SendMessageA(toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
  AddPictures(toolbar);
  AddButtons(toolbar);
  SendMessageA(toolbar, TB_AUTOSIZE, 0, 0);
  ShowWindow(toolbar, SW_SHOW);
  return toolbar;
}
