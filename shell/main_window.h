#pragma once
// The main window: its class, its creation with the child controls and its
// window procedure.

#include <windows.h>

extern char AppTitle[100];
extern char WindowClassName[100];

void RegisterMainWindowClass(HINSTANCE instance);
bool CreateMainWindow(HINSTANCE instance, int showCommand);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Tab and Shift+Tab in the main window: the focus goes round the two lists
// and the two panes. True when the message was such a key and was used.
bool MoveFocusOnTab(const MSG& message);
