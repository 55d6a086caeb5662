// Start-up: the main window and its class, the refused start, and the two
// ways to end the program.
#include "driver.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

}  // namespace

GUI_SCENARIO(startup_main_window) {
  const std::string directory = gui::MakeScratchDirectory("startup_main_window");
  auto app = gui::StartReady("startup", directory);
  if (!app) return;
  HWND window = app->Window();
  CheckText("main window class", "VOVEDURIRORE", gui::ClassName(window));
  CheckText("main window title", "Torvellin", gui::WindowText(window));
  const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  // The constant combines several bits, so the comparison demands all of them, not just one.
  Check("main window style is overlapped", (style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW);
  // The two bits masked out may be set or not; any other extended style fails the check.
  CheckNumber("main window extended style", 0,
              GetWindowLongPtrA(window, GWL_EXSTYLE) & ~(WS_EX_WINDOWEDGE | WS_EX_APPWINDOW));
  CheckNumber("class styles", CS_HREDRAW | CS_VREDRAW, GetClassLongPtrA(window, GCL_STYLE));
  // The class's brush stays inside the program's process: it shows in the
  // gap between the file-type list and the panel below it. (The icons are
  // checked in the exe's resources.)
  POINT gap{100, 439};
  // The point is in client coordinates and GetPixel reads from the screen's context, so it has to
  // be converted. The window must be uncovered at that spot.
  ClientToScreen(window, &gap);
  HDC screen = GetDC(nullptr);
  const COLORREF background = GetPixel(screen, gap.x, gap.y);
  ReleaseDC(nullptr, screen);
  CheckNumber("class background is the menu colour", GetSysColor(COLOR_MENU), background);
  Check("main window has its menu", GetMenu(window) != nullptr);
  ExitAndCheck("startup", *app);
}

GUI_SCENARIO(startup_refused_without_administrator) {
  const std::string directory = gui::MakeScratchDirectory("startup_refused");
  // Started through App::Start with the variable set to "0", as this start is meant to stop at a
  // message box.
  auto app = gui::App::Start(directory, {{"TORVELLIN_TEST_ADMINISTRATOR", "0"}});
  if (!Check("refused start: program starts", app != nullptr)) return;
  HWND box = gui::WaitForWindow(app->ProcessId(), "Startup Error", 15000);
  if (!Check("refused start: message box", box != nullptr, "no \"Startup Error\" box")) return;
  std::vector<std::string> texts = gui::StaticTexts(box);
  // The last static text is taken as the message. With none found, an empty text is compared, so
  // the check fails and back() is not called on an empty vector.
  CheckText("refused start: message", "You must logged in as Administrator to run Torvellin",
            texts.empty() ? "" : texts.back());
  Check("refused start: main window behind the message",
        gui::WaitForWindow(app->ProcessId(), "Torvellin", 1000, "VOVEDURIRORE") != nullptr);
  // Checked while the box is still open: the settings are written before the refusal is answered.
  Check("refused start: settings file already written",
        gui::ReadFileBytes(directory + "\\VoveDurirore.dat").size() == 1026);
  gui::PressButton(box, IDOK);
  // Begins at 1, so that the check for 0 passes only if WaitExit stored that code.
  DWORD code = 1;
  if (Check("refused start: ends after OK", app->WaitExit(5000, &code))) {
    CheckNumber("refused start: exit code", 0, code);
  }
}

// Each way gets a fresh start of the program, which must end within five seconds with exit code 0.
// One failed start does not keep the other way from being tried.
GUI_SCENARIO(startup_ending) {
  struct Way {
    const char* name;
    UINT message;
    WPARAM wParam;
  };
  const Way kWays[] = {
      {"menu Exit", WM_COMMAND, kExitCommand},
      {"close box", WM_SYSCOMMAND, SC_CLOSE},
  };
  for (const Way& way : kWays) {
    const std::string name = std::string("ending by ") + way.name;
    auto app = gui::StartReady(name, gui::MakeScratchDirectory("startup_ending"));
    if (!app) continue;
    PostMessageA(app->Window(), way.message, way.wParam, 0);
    DWORD code = 1;
    if (Check(name + ": program ends", app->WaitExit(5000, &code), "still running")) {
      CheckNumber(name + ": exit code", 0, code);
    }
  }
}
