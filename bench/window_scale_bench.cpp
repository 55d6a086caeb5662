// The window on a large volume under Wine, driven from outside as a user
// drives it (the GUI driver's own steps): from Accept in "Select Drive" to
// the filled list, once with the analysis after the scan and once without;
// how often the progress dialogs changed on the way; the working set after
// the scan; each column sort and a type filter, each from the click until
// the program is back in its message loop. Prints the figures; checks
// nothing but that each step happened.
//
//   window-scale-bench.exe --exe Torvellin.exe --work DIR --drive LETTER
//                          --only WindowAtScale
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "flow_clicks.h"
#include "flow_rows.h"
#include "flow_steps.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one progress dialog showed while it was open, sampled every 20 ms.
struct ProgressSeen {
  std::set<std::string> labels;
  std::set<int> bars;
  double openSeconds = 0;
};

void Sample(HWND dialog, ProgressSeen& seen) {
  seen.labels.insert(gui::WindowText(GetDlgItem(dialog, kProgressLabelId)));
  HWND bar = FindWindowExA(dialog, nullptr, PROGRESS_CLASSA, nullptr);
  if (bar != nullptr) seen.bars.insert(static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)));
}

const char* const ScanCaption = "Analyse File-System";
const char* const AnalysisCaption = "Analyse Files for Recovery-Status";

// Accept in the drive dialog, then waits until neither progress dialog is
// open, the status bar names the drive and the list holds its rows.
double ScanToFilledList(gui::App& app, char letter, ProgressSeen& scan, ProgressSeen& analysis) {
  app.PostCommand(kScanCommand);
  HWND drives = gui::WaitForWindow(app.ProcessId(), "Select Drive");
  if (drives == nullptr) return -1;
  HWND combo = GetDlgItem(drives, kDriveComboId);
  const int entry = gui::FindComboEntry(combo, std::string("[-") + letter + "-]");
  if (entry < 0) return -1;
  SendMessageW(combo, CB_SETCURSEL, entry, 0);
  const Clock::time_point start = Clock::now();
  gui::PressButton(drives, IDOK);
  HWND list = app.Control(kDeletedFileListId);
  const std::string scanned = std::string("Scanned Drive: ") + letter + ":\\";
  for (;;) {
    HWND dialog = gui::WaitForWindow(app.ProcessId(), ScanCaption, 0);
    ProgressSeen* seen = &scan;
    if (dialog == nullptr) {
      dialog = gui::WaitForWindow(app.ProcessId(), AnalysisCaption, 0);
      seen = &analysis;
    }
    if (dialog != nullptr) {
      const Clock::time_point opened = Clock::now();
      while (IsWindow(dialog) && IsWindowVisible(dialog)) {
        Sample(dialog, *seen);
        Sleep(20);
      }
      seen->openSeconds += SecondsSince(opened);
      continue;
    }
    if (flow::StatusText(app, 0) == scanned && gui::ListRowCount(list) > 0 && flow::WaitIdle(app) &&
        !gui::WaitForWindow(app.ProcessId(), AnalysisCaption, 0))
      break;
    if (SecondsSince(start) > 1800) return -1;
    Sleep(20);
  }
  return SecondsSince(start);
}

void PrintProgress(const char* what, const ProgressSeen& seen) {
  std::printf("  %s dialog: open %.2f s, %zu label texts and %zu bar positions seen\n", what,
              seen.openSeconds, seen.labels.size(), seen.bars.size());
}

// A click's two times: from the pointer's move, which holds the driver's
// own pauses (100 ms before the press, 80 ms with the button held), and
// from the release, where a header or a row acts.
struct ClickTimes {
  double fromMove = -1;
  double fromRelease = -1;
};

// Moves, presses and releases as gui::ClickAt does; returns the time of the
// release.
Clock::time_point ClickWithRelease(POINT point, Clock::time_point& moved) {
  moved = Clock::now();
  gui::MoveMouse(point.x, point.y);
  Sleep(100);
  auto button = [&](DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(point.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(point.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    SendInput(1, &input, sizeof input);
  };
  button(MOUSEEVENTF_LEFTDOWN);
  Sleep(80);
  const Clock::time_point released = Clock::now();
  button(MOUSEEVENTF_LEFTUP);
  return released;
}

// A click at point after the double-click time, timed until done holds and
// the program answers again (polled every 20 ms). A click that had no
// effect in 10 s changed nothing and is made again, at most twice; the
// times are those of the click that took effect.
template <typename Predicate>
ClickTimes TimedClick(gui::App& app, POINT point, Predicate done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::printf("  (click repeated)\n");
    Sleep(GetDoubleClickTime() + 50);
    Clock::time_point moved;
    const Clock::time_point released = ClickWithRelease(point, moved);
    if (flow::WaitFor(app, done, 10000)) return {SecondsSince(moved), SecondsSince(released)};
  }
  return {};
}

void TimeSorts(gui::App& app, HWND list) {
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  const std::vector<gui::ListColumn> columns = gui::ListColumns(list);
  for (size_t column = 0; column < columns.size(); ++column) {
    RECT rect{};
    if (!flow::RemoteRect(header, HDM_GETITEMRECT, column, rect, &rect)) continue;
    // A column of no width (the hidden links) or past the list's right edge
    // cannot be clicked.
    if (rect.right - rect.left < 8 || rect.right > gui::ClientRect(list).right) {
      std::printf("  sort by \"%s\": not shown, not clicked\n", columns[column].header.c_str());
      continue;
    }
    const POINT point =
        flow::ScreenPoint(header, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    for (const char* direction : {"first", "second"}) {
      const HBITMAP before = flow::HeaderBitmap(list, static_cast<int>(column));
      const ClickTimes times = TimedClick(app, point, [&] {
        const HBITMAP now = flow::HeaderBitmap(list, static_cast<int>(column));
        return now != nullptr && now != before;
      });
      std::printf("  sort by \"%s\" (%s click): %.3f s, from the release %.3f s\n",
                  columns[column].header.c_str(), direction, times.fromMove, times.fromRelease);
    }
  }
}

void TimeFilter(gui::App& app, HWND typeList, HWND list, const std::string& type) {
  const int row = flow::FindRow(typeList, 0, type);
  POINT point{};
  if (row < 0 || !flow::RowPoint(typeList, row, &point)) {
    std::printf("  filter %s: no such type row\n", type.c_str());
    return;
  }
  const HBITMAP arrow = flow::HeaderBitmap(list, 0);
  const ClickTimes times =
      TimedClick(app, point, [&] { return flow::HeaderBitmap(list, 0) != arrow; });
  std::printf("  filter \"%s\": %.3f s, from the release %.3f s, %d rows\n", type.c_str(),
              times.fromMove, times.fromRelease, gui::ListRowCount(list));
}

double WorkingSetMiB(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.WorkingSetSize) / (1 << 20);
}

void RunOnce(bool analyse) {
  const char letter = gui::GetOptions().driveLetter;
  const std::string name = analyse ? "WindowAtScale analysis" : "WindowAtScale scan";
  const std::string directory = gui::MakeScratchDirectory(analyse ? "with" : "without");
  flow::WriteSettings(directory, 1, analyse ? 1 : 0);
  auto app = gui::StartReady(name, directory);
  if (!app) return;
  // As wide as the screen, so that the list shows as many columns as it can.
  ShowWindow(app->Window(), SW_MAXIMIZE);
  flow::WaitIdle(*app);
  ProgressSeen scan;
  ProgressSeen analysis;
  const double seconds = ScanToFilledList(*app, letter, scan, analysis);
  HWND list = app->Control(kDeletedFileListId);
  std::printf("%s: Accept to the filled list %.2f s, %d rows, %s\n", name.c_str(), seconds,
              gui::ListRowCount(list), flow::StatusText(*app, 2).c_str());
  PrintProgress("scan", scan);
  if (analyse) PrintProgress("analysis", analysis);
  std::printf("  working set after the scan: %.1f MiB\n", WorkingSetMiB(app->Process()));
  // The names' places for the "Filename" sort are made beside the window
  // after the fill: the highest working set while they are made.
  double highest = 0;
  for (int sample = 0; sample < 100; ++sample) {
    highest = std::max(highest, WorkingSetMiB(app->Process()));
    Sleep(20);
  }
  std::printf("  working set, highest in the 2 s after the fill: %.1f MiB, then %.1f MiB\n",
              highest, WorkingSetMiB(app->Process()));
  gui::Check(name + ": the list was filled", seconds > 0);
  if (analyse) {
    HWND typeList = app->Control(kFileTypeListId);
    TimeSorts(*app, list);
    // The bench volume's types: a few of one, nearly all of the other.
    for (const char* type : {"bin", "dat", "All Files"}) TimeFilter(*app, typeList, list, type);
    std::printf("  working set at the end: %.1f MiB\n", WorkingSetMiB(app->Process()));
  }
  gui::ExitAndCheck(name, *app);
}

GUI_SCENARIO(WindowAtScale) {
  RunOnce(false);
  RunOnce(true);
}

}  // namespace
