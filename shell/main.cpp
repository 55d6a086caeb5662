#include <windows.h>

#include <cstdlib>

#include "admin_check.h"
#include "app_state.h"
#include "main_window.h"
#include "resource.h"
#include "settings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  LoadSettings();
  LoadStringA(instance, IDS_APP_TITLE, AppTitle, sizeof AppTitle);
  LoadStringA(instance, IDS_WINDOW_CLASS, WindowClassName, sizeof WindowClassName);
  RegisterMainWindowClass(instance);
  if (!CreateMainWindow(instance, showCommand)) return 0;

  if (!IsUserAdministrator()) {
    MessageBoxA(MainWindow, "You must logged in as Administrator to run Torvellin", "Startup Error",
                MB_OK);
    exit(0);
  }

  HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_MAIN_ACCELERATORS));
  SendMessageA(MainWindow, WM_SIZE, 0, 0);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (TranslateAcceleratorA(message.hwnd, accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}
