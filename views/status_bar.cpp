/*
 * Creates the main window's status bar, divides it into parts and fills in the texts shown before
 * a scan; the handle is returned, not stored in MainStatusBar.
 */
#include "resource.h"
#include "views.h"

HWND MainStatusBar = nullptr;

namespace {

// Right edges; part 3 has no width.
const int kPartEdges[] = {150, 300, 600, 600, 750, 950};
const char* const kFirstTexts[] = {"Scanned Drive: [none]", "File-System-Type: 0",
                                   "Found-Deleted-Files: 0", ""};

}  // namespace

HWND CreateMainStatusBar(HWND parent) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
  // Position and size are placeholders: a status bar places itself along its parent's bottom edge.
  HWND bar = CreateWindowExA(
      0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | WS_BORDER, -100, -100, 10, 10, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_MAIN_STATUS_BAR)), instance, nullptr);
  const int partCount = sizeof kPartEdges / sizeof kPartEdges[0];
  SendMessageA(bar, SB_SETPARTS, partCount, reinterpret_cast<LPARAM>(kPartEdges));
  int part = 0;
  // Follows SB_SETPARTS because texts are addressed by part.
  for (const char* text : kFirstTexts) {
    SendMessageA(bar, SB_SETTEXTA, part++, reinterpret_cast<LPARAM>(text));
  }
  return bar;
}
