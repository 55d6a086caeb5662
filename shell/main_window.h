#pragma once
// The main window: its class, its creation with the child controls, its
// window procedure, and the start-up's administrator check.

#include <windows.h>

extern char AppTitle[100];
extern char WindowClassName[100];

void RegisterMainWindowClass(HINSTANCE instance);
bool CreateMainWindow(HINSTANCE instance, int showCommand);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// True when the calling user's token admits the built-in Administrators group.
bool IsUserAdministrator();
