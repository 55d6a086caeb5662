#include "views.h"

HWND PreviewPane = nullptr;
HWND InfoPane = nullptr;

namespace {

// Both panes only display; they share the font of the deleted-file list.
HWND CreatePane(HINSTANCE instance, HWND parent, DWORD style, const char* text, int x, int y,
                int width, int height) {
  HWND pane = CreateWindowExA(0, "EDIT", "", style, x, y, width, height, parent, nullptr, instance,
                              nullptr);
  WPARAM font = static_cast<WPARAM>(SendMessageA(DeletedFileList, WM_GETFONT, 0, 0));
  SendMessageA(pane, WM_SETFONT, font, TRUE);
  SetWindowTextA(pane, text);
  return pane;
}

}  // namespace

HWND CreatePreviewPane(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
                      ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_OEMCONVERT |
                      ES_WANTRETURN;
  return CreatePane(instance, parent, style, "File - Data - Preview", x, y, width, height);
}

HWND CreateInfoPane(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_NOHIDESEL |
                      ES_OEMCONVERT | ES_WANTRETURN;
  return CreatePane(instance, parent, style, "No File Selected", x, y, width, height);
}
