#include "views.h"

HWND PreviewPane = nullptr;
HWND InfoPane = nullptr;

namespace {

// Both panes only display (read-only: typing changes nothing); they share the font of the
// deleted-file list. An edit control keeps its text in the form it was created in, so the details
// pane, which shows names, is a UTF-16 window; the preview shows bytes as single-byte characters.
enum class PaneText { CodePage, Utf16 };
HWND CreatePane(HINSTANCE instance, HWND parent, DWORD style, PaneText form, const char* text,
                int x, int y, int width, int height) {
  HWND pane = form == PaneText::Utf16 ? CreateWindowExW(0, L"EDIT", L"", style, x, y, width, height,
                                                        parent, nullptr, instance, nullptr)
                                      : CreateWindowExA(0, "EDIT", "", style, x, y, width, height,
                                                        parent, nullptr, instance, nullptr);
  WPARAM font = static_cast<WPARAM>(SendMessageA(DeletedFileList, WM_GETFONT, 0, 0));
  SendMessageA(pane, WM_SETFONT, font, TRUE);
  SetWindowTextA(pane, text);
  return pane;
}

}  // namespace

HWND CreatePreviewPane(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
                      ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_OEMCONVERT |
                      ES_WANTRETURN | ES_READONLY;
  return CreatePane(instance, parent, style, PaneText::CodePage, "File - Data - Preview", x, y,
                    width, height);
}

HWND CreateInfoPane(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_NOHIDESEL |
                      ES_OEMCONVERT | ES_WANTRETURN | ES_READONLY;
  return CreatePane(instance, parent, style, PaneText::Utf16, "No File Selected", x, y, width,
                    height);
}
