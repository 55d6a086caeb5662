#include <windows.h>

#include <cstdlib>

#include "admin_check.h"
#include "app_state.h"
#include "main_window.h"
#include "resource.h"
#include "settings.h"
#include "volume_fault.h"

namespace {

// Only a test build reads this: a small fixture volume then reads as slowly
// as a large disk, so that a test can watch and stop a scan's progress.
void ApplyTestReadRate() {
#ifdef TORVELLIN_TEST_SEAMS
  const char* rate = getenv("TORVELLIN_TEST_READ_BYTES_PER_SECOND");
  if (rate != nullptr) SetVolumeReadRate(std::strtoull(rate, nullptr, 10));
#endif
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  ApplyTestReadRate();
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
    // The accelerators are the main window's, whichever of its controls
    // the message is for: a list with the focus must not swallow them.
    if (TranslateAcceleratorA(MainWindow, accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}
