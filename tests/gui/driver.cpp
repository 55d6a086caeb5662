/*
 * Runs GUI test scenarios against a separate program: it starts the program, finds its windows,
 * sends it messages, mouse and keyboard input, and reads its controls back. Scenarios register
 * themselves in a shared list, which main sorts, filters and runs one after another, unless a demo
 * directory is given and the tour runs instead. Results go through Check, whose two counters
 * decide the exit status. An App owns the process handle and learns its main window in WaitReady,
 * so that call has to succeed before commands are posted or controls are looked up. Control
 * contents that Windows does not copy between processes are read through a RemoteBuffer.
 */
#include "driver.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace gui {

namespace {

struct Scenario {
  std::string name;
  ScenarioFunction function;
};

// The list is a local static, built on the first call, so a registrar that runs before main finds
// it ready whatever the initialisation order of the source files.
std::vector<Scenario>& Scenarios() {
  static std::vector<Scenario> scenarios;
  return scenarios;
}

// Counted in Check alone and read by main for the summary line and the exit status.
int Passed = 0;
int Failed = 0;
// Filled by main from the command line before a scenario or the tour runs; the code outside this
// file reads it through GetOptions.
Options TheOptions;

// Control texts stay within this many characters everywhere in the program.
constexpr int kTextLimit = 1024;

// What to look for and the answer. A null caption or class name matches any window; found stays
// null when nothing matches.
struct WindowSearch {
  DWORD processId;
  const std::string* caption;
  const char* className;
  HWND found;
};

// Returning TRUE goes on to the next window, FALSE ends the enumeration at the first match. The
// process is compared first, so windows of other programs are never asked for their text, which
// could wait on a hung one.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId != search->processId || !IsWindowVisible(window)) return TRUE;
  if (search->className && ClassName(window) != search->className) return TRUE;
  if (search->caption && WindowText(window) != *search->caption) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindTopLevel(DWORD processId, const std::string* caption, const char* className) {
  WindowSearch search{processId, caption, className, nullptr};
  // The return value says nothing here: EnumWindows also returns FALSE when the callback stops it
  // on a match. The result is in search.found.
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string WindowsPathOf(const std::string& path) {
  // Paths given as Unix paths reach the program through Wine's drive Z:.
  if (!path.empty() && path[0] == '/') {
    // For example, "/tmp/work" becomes "Z:\tmp\work". A path that does not begin with a slash is
    // passed on unchanged.
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
  }
  return path;
}

// Builds the block CreateProcessA expects: "NAME=value" strings, each ended by a NUL, with one
// more NUL after the last. A variable in extra replaces the inherited one of the same name.
std::string BuildEnvironmentBlock(const std::map<std::string, std::string>& extra) {
  std::string block;
  char* current = GetEnvironmentStringsA();
  for (const char* entry = current; *entry; entry += strlen(entry) + 1) {
    // The search starts at the second character because Windows keeps entries such as
    // "=C:=C:\dir", whose name itself begins with an equals sign. The key of that one is "=C:".
    const char* equals = strchr(entry + 1, '=');
    std::string key = equals ? std::string(entry, equals - entry) : entry;
    if (extra.count(key)) continue;
    block += entry;
    block += '\0';
  }
  FreeEnvironmentStringsA(current);
  for (const auto& variable : extra) {
    block += variable.first + "=" + variable.second;
    block += '\0';
  }
  block += '\0';
  return block;
}

}  // namespace

// A scenario that throws has failed, and the ones after it still run: an
// exception must never end the driver, which would leave the program it
// started holding the harness's output open.
static void RunScenario(const Scenario& scenario) {
  try {
    scenario.function();
  } catch (const std::exception& error) {
    // Reported through Check, so the exception counts as a failure in the exit status too.
    Check(scenario.name + ": runs to its end", false, std::string("exception: ") + error.what());
  } catch (...) {
    Check(scenario.name + ": runs to its end", false, "an exception of unknown type");
  }
}

ScenarioRegistrar::ScenarioRegistrar(const char* name, ScenarioFunction function) {
  Scenarios().push_back({name, function});
}

// Returns passed unchanged, so that a caller can leave a scenario early when later steps depend on
// this one.
bool Check(const std::string& name, bool passed, const std::string& detail) {
  if (passed) {
    ++Passed;
    printf("PASS %s\n", name.c_str());
  } else {
    ++Failed;
    printf("FAIL %s: %s\n", name.c_str(), detail.empty() ? "failed" : detail.c_str());
  }
  // Flushed at each result, so the report is complete up to this point even if the driver is
  // stopped during the next step.
  fflush(stdout);
  return passed;
}

bool CheckText(const std::string& name, const std::string& expected, const std::string& actual) {
  return Check(name, expected == actual, "expected \"" + expected + "\", got \"" + actual + "\"");
}

bool CheckNumber(const std::string& name, long long expected, long long actual) {
  return Check(name, expected == actual,
               "expected " + std::to_string(expected) + ", got " + std::to_string(actual));
}

const Options& GetOptions() { return TheOptions; }

// Returns the directory below the work directory, created if need be. Only files directly inside
// it are deleted; subdirectories and their contents stay.
std::string MakeScratchDirectory(const std::string& name) {
  std::string path = TheOptions.workDir + "\\" + name;
  // CreateDirectoryA makes one level at a time, so the work directory has to come first. A failure
  // because the directory already exists does no harm.
  CreateDirectoryA(TheOptions.workDir.c_str(), nullptr);
  CreateDirectoryA(path.c_str(), nullptr);
  // Empty it: a scenario relies on what it puts there itself. The wide
  // calls reach files of any name.
  const std::wstring wide = WideOfUtf8(path);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // This test also skips the "." and ".." entries, which the search returns as directories.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW((wide + L"\\" + found.cFileName).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return path;
}

// --- App ----------------------------------------------------------------------

std::unique_ptr<App> App::Start(const std::string& directory,
                                const std::map<std::string, std::string>& extraEnvironment) {
  // Quoted, so that a path with spaces stays one argument.
  std::string commandLine = "\"" + TheOptions.exe + "\"";
  std::string environment = BuildEnvironmentBlock(extraEnvironment);
  // The program's standard output (the scan's summary) goes to a file of
  // its own, not into the driver's report.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const std::string outputPath = directory + "\\program-output.txt";
  // The handle must be inheritable for the child to use it as standard output. The share modes let
  // a scenario open the file while the program still writes to it.
  HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION created{};
  // Handle inheritance is on (TRUE), without which the output handle would not reach the program.
  // The command line is passed as a writable buffer, and the given directory becomes the program's
  // working directory.
  const BOOL started =
      CreateProcessA(TheOptions.exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                     &environment[0], directory.c_str(), &startup, &created);
  // The program holds its own inherited copy, so the driver's can go whether or not the start
  // succeeded.
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (!started) return nullptr;
  // Only the process handle is kept; the App takes it over and closes it in its destructor.
  CloseHandle(created.hThread);
  std::unique_ptr<App> app(new App());
  app->outputPath_ = outputPath;
  app->process_ = created.hProcess;
  app->processId_ = created.dwProcessId;
  return app;
}

// A scenario may return early with the program still running. It is then terminated and given up
// to five seconds to disappear, so that it does not linger into the next scenario.
App::~App() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

// Polls until the main window answers a message. Returns false when the time is up or the program
// has ended; window_ may be null after that.
bool App::WaitReady(DWORD timeoutMs) {
  const std::string title = "Torvellin";
  const DWORD start = GetTickCount();
  // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
  // gives 0x20, that is 32 ms.
  while (GetTickCount() - start < timeoutMs) {
    // A program that has already ended will never show a window, so waiting out the time would be
    // pointless.
    if (WaitForSingleObject(process_, 0) != WAIT_TIMEOUT) return false;
    window_ = FindTopLevel(processId_, &title, "VOVEDURIRORE");
    DWORD_PTR answer = 0;
    // The window exists while it is still being created; the message loop
    // answers only once start-up is through.
    if (window_ && Control(kStatusBarId) &&
        SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &answer)) {
      return true;
    }
    Sleep(30);
  }
  return false;
}

// Writes exitCode only when the process has ended in time; on a timeout the caller's value stays.
bool App::WaitExit(DWORD timeoutMs, DWORD* exitCode) {
  if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(process_, exitCode);
  return true;
}

// Posted, not sent: a command that opens a modal dialog would otherwise hold the driver until that
// dialog closed.
void App::PostCommand(int id) { PostMessageA(window_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

HWND App::Control(int id) const { return window_ ? GetDlgItem(window_, id) : nullptr; }

// Finds a direct child by class and position, in client coordinates of the main window. The left
// edge must match exactly; a negative y accepts any top edge. Class names compare without regard
// to case.
HWND App::ControlAt(const char* className, int x, int y) const {
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (lstrcmpiA(ClassName(child).c_str(), className) != 0) continue;
    RECT rect = RectIn(child, window_);
    if (rect.left == x && (y < 0 || rect.top == y)) return child;
  }
  return nullptr;
}

std::unique_ptr<App> StartReady(const std::string& scenario, const std::string& directory,
                                const std::map<std::string, std::string>& extraEnvironment) {
  std::unique_ptr<App> app = App::Start(directory, extraEnvironment);
  if (!Check(scenario + ": program starts", app != nullptr, "CreateProcess failed")) return nullptr;
  // Returning here destroys the App, which also ends a program that started but never became
  // ready.
  if (!Check(scenario + ": main window ready", app->WaitReady(), "no main window")) return nullptr;
  return app;
}

void ExitAndCheck(const std::string& scenario, App& app) {
  app.PostCommand(kExitCommand);
  // Starts as a failure value; the exit code is checked only once the process has really ended.
  DWORD code = 1;
  if (Check(scenario + ": ends after Exit", app.WaitExit(5000, &code), "still running")) {
    CheckNumber(scenario + ": exit code", 0, code);
  }
}

// --- windows ------------------------------------------------------------------

HWND WaitForWindow(DWORD processId, const std::string& caption, DWORD timeoutMs,
                   const char* className) {
  HWND window = nullptr;
  // The predicate stores what it finds, so window holds the match on success and null after a
  // timeout.
  WaitUntil([&] { return (window = FindTopLevel(processId, &caption, className)) != nullptr; },
            timeoutMs);
  return window;
}

// A hidden window counts as gone, and so does a null handle, so the result of a search that found
// nothing can be passed straight in.
bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
  return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

std::string Utf8OfWide(const wchar_t* text, size_t length) {
  // The conversion function treats a length of zero as an error, so empty text is answered here.
  // With an explicit length it adds no terminator, and the size from the first call fits the
  // string exactly.
  if (length == 0) return "";
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], bytes, nullptr,
                        nullptr);
  return out;
}

std::wstring WideOfUtf8(const std::string& text) {
  if (text.empty()) return L"";
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], units);
  return out;
}

// offset counts bytes, limit counts UTF-16 units. The text ends at the first NUL or, without one,
// at the limit; a failed read gives an empty string.
std::string RemoteBuffer::ReadWideText(size_t offset, size_t limit) const {
  std::wstring text(limit, L'\0');
  if (!Read(offset, &text[0], limit * sizeof(wchar_t))) return "";
  return Utf8OfWide(text.c_str(), wcsnlen(text.c_str(), limit));
}

// Windows copies WM_GETTEXT between processes itself, so a local buffer will do. At most 1023
// characters come back, and a window that hangs gives empty text after about two seconds instead
// of blocking the driver.
std::string WindowText(HWND window) {
  wchar_t text[kTextLimit] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, kTextLimit, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  return Utf8OfWide(text, wcsnlen(text, kTextLimit));
}

// The ANSI form of WindowText: the bytes are returned as received, without conversion to UTF-8.
std::string WindowTextBytes(HWND window) {
  char text[kTextLimit] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  return text;
}

std::string ClassName(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::vector<std::string> StaticTexts(HWND dialog) {
  std::vector<std::string> texts;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (lstrcmpiA(ClassName(child).c_str(), "Static") == 0) {
      std::string text = WindowText(child);
      // Statics without text, such as one that holds only an icon, are left out, so the last entry
      // is the last one with words.
      if (!text.empty()) texts.push_back(text);
    }
  }
  return texts;
}

// Posts the notification a click would cause, so the dialog needs neither focus nor the
// foreground. It does not wait for the dialog to react.
void PressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

RECT RectIn(HWND window, HWND parent) {
  RECT rect{};
  GetWindowRect(window, &rect);
  // A null source window means screen coordinates. The RECT is converted as two points, its
  // top-left and bottom-right corners.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT ClientRect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

// The texts are read before OK is pressed, as they vanish with the box, and are joined with "|".
// An empty result means no box in time or a box without text.
std::string ReadAndCloseMessageBox(DWORD processId, const std::string& caption, DWORD timeoutMs) {
  HWND box = WaitForWindow(processId, caption, timeoutMs);
  if (!box) return "";
  std::vector<std::string> texts = StaticTexts(box);
  PressButton(box, IDOK);
  WaitForWindowGone(box);
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : "|") + text;
  return joined;
}

// --- control contents ---------------------------------------------------------

int ListRowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

std::string ListCell(HWND list, int row, int column) {
  return ListCell(ListCellBuffer(list), list, row, column);
}

// One buffer holds an LVITEMW followed by room for the text. A caller reading many cells can keep
// it and avoid an allocation in the other process for each cell.
RemoteBuffer ListCellBuffer(HWND list) {
  return RemoteBuffer(list, sizeof(LVITEMW) + kTextLimit * sizeof(wchar_t));
}

std::string ListCell(const RemoteBuffer& remote, HWND list, int row, int column) {
  if (!remote.ok()) return "";
  LVITEMW item{};
  item.iSubItem = column;
  // The list control follows this pointer in its own process, so it must be an address inside the
  // remote buffer, just behind the structure.
  item.pszText = reinterpret_cast<wchar_t*>(remote.at(sizeof item));
  item.cchTextMax = kTextLimit;
  const wchar_t zero = 0;
  // Ends the text area at once, so that a request that fails reads as empty and not as the cell
  // read before with the same buffer.
  remote.Write(sizeof item, &zero, sizeof zero);
  remote.Write(0, &item, sizeof item);
  SendMessageW(list, LVM_GETITEMTEXTW, row, remote.param());
  return remote.ReadWideText(sizeof item, kTextLimit);
}

std::vector<ListColumn> ListColumns(HWND list) {
  std::vector<ListColumn> columns;
  RemoteBuffer remote(list, sizeof(LVCOLUMNA) + kTextLimit);
  if (!remote.ok()) return columns;
  for (int index = 0;; ++index) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = remote.at(sizeof column);
    column.cchTextMax = kTextLimit;
    remote.Write(0, &column, sizeof column);
    // The control refuses an index past its last column, which is what ends the loop.
    if (!SendMessageA(list, LVM_GETCOLUMNA, index, remote.param())) break;
    remote.Read(0, &column, sizeof column);
    columns.push_back({remote.ReadText(sizeof column, kTextLimit), column.cx, column.fmt});
  }
  return columns;
}

// Returns false without touching format and bitmap if the header or the item cannot be read.
bool HeaderItemBitmap(HWND list, int column, int* format, HBITMAP* bitmap) {
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  RemoteBuffer remote(header, sizeof(HDITEMA));
  if (!header || !remote.ok()) return false;
  HDITEMA item{};
  item.mask = HDI_FORMAT | HDI_BITMAP;
  remote.Write(0, &item, sizeof item);
  if (!SendMessageA(header, HDM_GETITEMA, column, remote.param())) return false;
  remote.Read(0, &item, sizeof item);
  *format = item.fmt;
  *bitmap = item.hbm;
  return true;
}

std::vector<std::string> ComboEntries(HWND combo) {
  std::vector<std::string> entries;
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Combo box texts cross processes as UTF-16 only.
    wchar_t wide[256] = {};
    std::string narrow;
    // An entry too long for the buffer is added as empty text, so that positions in the result
    // still equal the combo box indexes.
    if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 256) {
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide));
      // Each UTF-16 unit is cut to one byte, which keeps ASCII entries such as "[-c-]" intact.
      for (const wchar_t* c = wide; *c; ++c) narrow += static_cast<char>(*c);
    }
    entries.push_back(narrow);
  }
  return entries;
}

// The match is exact, case included. The index can be used with CB_SETCURSEL; -1 means not found.
int FindComboEntry(HWND combo, const std::string& text) {
  const std::vector<std::string> entries = ComboEntries(combo);
  const auto found = std::find(entries.begin(), entries.end(), text);
  return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
}

std::vector<int> StatusBarPartEdges(HWND bar) {
  // Asked with no room for edges, the status bar only returns its number of parts.
  const int count = static_cast<int>(SendMessageA(bar, SB_GETPARTS, 0, 0));
  std::vector<int> edges(count > 0 ? count : 0);
  RemoteBuffer remote(bar, sizeof(int) * 256);
  if (edges.empty() || !remote.ok()) return edges;
  SendMessageA(bar, SB_GETPARTS, count, remote.param());
  remote.Read(0, edges.data(), sizeof(int) * count);
  return edges;
}

std::string StatusBarText(HWND bar, int part) {
  RemoteBuffer remote(bar, kTextLimit);
  if (!remote.ok()) return "";
  // The low word is the length; the high word carries the drawing style. SB_GETTEXTA takes no
  // buffer size, so the length has to be checked before the text is fetched: 1023 characters still
  // fit with their NUL, 1024 do not.
  const int length = LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, part, 0));
  if (length >= kTextLimit) return "(text too long)";
  char zero = 0;
  remote.Write(0, &zero, 1);
  SendMessageA(bar, SB_GETTEXTA, part, remote.param());
  return remote.ReadText(0, kTextLimit);
}

std::vector<ToolbarItem> ToolbarItems(HWND toolbar) {
  std::vector<ToolbarItem> items;
  RemoteBuffer remote(toolbar, sizeof(TBBUTTON) + kTextLimit);
  if (!remote.ok()) return items;
  const int count = static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    TBBUTTON button{};
    if (!SendMessageA(toolbar, TB_GETBUTTON, index, remote.param())) break;
    remote.Read(0, &button, sizeof button);
    ToolbarItem item{button.idCommand, button.iBitmap, button.fsState, button.fsStyle, ""};
    if (!(button.fsStyle & BTNS_SEP)) {
      char zero = 0;
      remote.Write(sizeof button, &zero, 1);
      // The text is requested by command id, not by index as the button was. It goes behind the
      // TBBUTTON in the same buffer; separators have no text to ask for.
      SendMessageA(toolbar, TB_GETBUTTONTEXTA, button.idCommand, remote.param(sizeof button));
      item.text = remote.ReadText(sizeof button, kTextLimit);
    }
    items.push_back(item);
  }
  return items;
}

bool ToolbarItemRect(HWND toolbar, int index, RECT* rect) {
  RemoteBuffer remote(toolbar, sizeof(RECT));
  if (!remote.ok() || !SendMessageA(toolbar, TB_GETITEMRECT, index, remote.param())) return false;
  return remote.Read(0, rect, sizeof *rect);
}

namespace {

// A mouse event at an absolute screen position.
void SendMouseAt(int x, int y, DWORD buttonFlags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute positions run from 0 to 65535 across the primary screen. On one 1024 pixels wide, x =
  // 1023 gives 65535 and x = 512 gives 32800.
  input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttonFlags;
  SendInput(1, &input, sizeof input);
}

}  // namespace

void MoveMouse(int x, int y) { SendMouseAt(x, y, 0); }

void ClickAt(int x, int y) {
  MoveMouse(x, y);
  Sleep(100);
  // Under Wine a button event without a position of its own now and then
  // lands where the pointer was before the move (the row above, say), so
  // each one carries the point. A hand holds the button down for a moment.
  SendMouseAt(x, y, MOUSEEVENTF_LEFTDOWN);
  Sleep(80);
  SendMouseAt(x, y, MOUSEEVENTF_LEFTUP);
}

void TypeWithAlt(char character) {
  // The low byte is the virtual key, and bit 0 of the high byte says that Shift is needed. On a US
  // layout 'S' gives 0x0153: Shift and key 0x53, six events in all, while 's' takes four.
  const SHORT scan = VkKeyScanA(character);
  const bool shifted = (scan >> 8) & 1;
  std::vector<INPUT> keys;
  auto key = [&keys](WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    keys.push_back(input);
  };
  key(VK_MENU, false);
  if (shifted) key(VK_SHIFT, false);
  key(static_cast<WORD>(scan & 0xFF), false);
  key(static_cast<WORD>(scan & 0xFF), true);
  if (shifted) key(VK_SHIFT, true);
  key(VK_MENU, true);
  // Sent in one call, so that no other input can slip between the keys and leave Alt applied to
  // the wrong one.
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// The key goes to whichever window has the keyboard focus, so the caller must see to it that the
// right one is active.
void PressKey(WORD virtualKey) {
  INPUT keys[2] = {};
  for (INPUT& key : keys) {
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = virtualKey;
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

// --- files --------------------------------------------------------------------

bool FileExists(const std::string& path) {
  // True for directories as well as files.
  return GetFileAttributesW(WideOfUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = _wfopen(WideOfUtf8(path).c_str(), L"rb");
  // A file that cannot be opened gives the same empty string as an empty file; FileExists can tell
  // a missing one apart.
  if (!file) return bytes;
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  fclose(file);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* file = _wfopen(WideOfUtf8(path).c_str(), L"wb");
  if (!file) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first, so the file is closed even after a short write, and an error while
  // flushing the last bytes also counts as failure.
  return fclose(file) == 0 && written;
}

std::string Describe(const RECT& rect) {
  // Position, then size: left 10, top 20, right 310, bottom 220 reads "10,20 300x200".
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
         std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

}  // namespace gui

namespace {

void PrintUsage() {
  printf(
      "usage: torvellin-gui-driver --exe PATH --work DIR [--screenshots DIR] [--fixtures DIR]\n"
      "                            [--drive LETTER] [--only SCENARIO]...\n"
      "       torvellin-gui-driver --exe PATH --demo DIR [--screenshots DIR] [--drive LETTER]\n");
}

}  // namespace

int main(int argc, char** argv) {
  gui::Options& options = gui::TheOptions;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Each option takes a value, so an option at the end without one prints the usage and returns
    // 2. The extra increment at the end of the loop steps over the value.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) {
      PrintUsage();
      return 2;
    }
    if (argument == "--exe") {
      options.exe = gui::WindowsPathOf(value);
    } else if (argument == "--work") {
      options.workDir = gui::WindowsPathOf(value);
    } else if (argument == "--screenshots") {
      options.screenshotDir = gui::WindowsPathOf(value);
    } else if (argument == "--fixtures") {
      options.fixtureDir = gui::WindowsPathOf(value);
    } else if (argument == "--drive") {
      options.driveLetter = value[0];
    } else if (argument == "--demo") {
      options.demoDir = gui::WindowsPathOf(value);
    } else if (argument == "--only") {
      only.push_back(value);
    } else {
      PrintUsage();
      return 2;
    }
    ++i;
  }
  if (options.exe.empty() || (options.workDir.empty() && options.demoDir.empty())) {
    PrintUsage();
    return 2;
  }

  // The demo takes precedence: no scenarios run, and the tour's result alone sets the exit status.
  if (!options.demoDir.empty()) return gui::RunDemoTour(options.demoDir) ? 0 : 1;

  std::vector<gui::Scenario> scenarios = gui::Scenarios();
  // Registration order depends on how the source files were linked; sorting by name gives the same
  // order in each run.
  std::sort(scenarios.begin(), scenarios.end(),
            [](const gui::Scenario& a, const gui::Scenario& b) { return a.name < b.name; });
  for (const gui::Scenario& scenario : scenarios) {
    if (!only.empty() && std::find(only.begin(), only.end(), scenario.name) == only.end()) {
      continue;
    }
    gui::RunScenario(scenario);
  }
  printf("%d passed, %d failed\n", gui::Passed, gui::Failed);
  // A run in which nothing passed is a failure too, so an --only name that matches no scenario
  // returns 1 and not 0.
  return gui::Failed == 0 && gui::Passed > 0 ? 0 : 1;
}
