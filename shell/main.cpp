#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "admin_check.h"
#include "app_state.h"
#include "main_window.h"
#include "resource.h"
#include "settings.h"
#include "volume_fault.h"

namespace {

#ifdef TORVELLIN_TEST_SEAMS
// "FIRST-END,FIRST-END,...": byte ranges [FIRST, END) of the volume whose
// reads fail. Parsing stops at the first malformed range.
std::vector<std::pair<uint64_t, uint64_t>> ParseFaultRanges(const char* text) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  while (text != nullptr && *text != 0) {
    char* end = nullptr;
    const uint64_t first = std::strtoull(text, &end, 10);
    if (end == text || *end != '-') break;
    const char* next = end + 1;
    const uint64_t last = std::strtoull(next, &end, 10);
    if (end == next || last <= first) break;
    ranges.emplace_back(first, last);
    text = *end == ',' ? end + 1 : end;
  }
  return ranges;
}
#endif

// Only a test build reads these: a small fixture volume then reads as
// slowly as a large disk, so that a test can watch and stop a scan's
// progress, or has unreadable sectors where a test puts them.
void ApplyTestReadSeams() {
#ifdef TORVELLIN_TEST_SEAMS
  const char* rate = getenv("TORVELLIN_TEST_READ_BYTES_PER_SECOND");
  if (rate != nullptr) SetVolumeReadRate(std::strtoull(rate, nullptr, 10));
  const char* faults = getenv("TORVELLIN_TEST_READ_FAULTS");
  if (faults != nullptr) SetVolumeReadFaults(ParseFaultRanges(faults));
#endif
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  ApplyTestReadSeams();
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
    if (MoveFocusOnTab(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}
