#include "views.h"

HWND TypeCaptionBox = nullptr;

// A caption on the picture band above the file-type list; what the user picks
// in it has no effect.
HWND CreateTypeCaptionBox(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  HWND box = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, x, y, width,
                             height, parent, nullptr, instance, nullptr);
  WPARAM font = static_cast<WPARAM>(SendMessageA(DeletedFileList, WM_GETFONT, 0, 0));
  SendMessageA(box, WM_SETFONT, font, TRUE);
  SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("File-Types"));
  SendMessageA(box, CB_SETCURSEL, 0, 0);
  // Created after the picture panel it stands on, it would lie below it and
  // the panel would paint over its frame and button.
  SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return box;
}
