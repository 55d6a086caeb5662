#include <windows.h>

#include "message.h"

// The scan's failures have no owner window.
void ShowErrorMessage(const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK);
}
