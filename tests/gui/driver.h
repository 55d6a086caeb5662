#pragma once
// The GUI test driver: starts Torvellin.exe under Wine, drives its real
// windows from outside the process and reports each check.
//
// A scenario is a function registered with GUI_SCENARIO in any checks_*.cpp
// file of this folder; the build picks every such file up. Scenarios run in
// the order of their names, each normally on a program of its own.

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "expected_ids.h"

namespace gui {

// A block of memory inside the program, for the messages whose parameters
// point at memory: the control reads and writes it in its own process.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    process_ =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_) {
      address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  RemoteBuffer(RemoteBuffer&& other) noexcept
      : process_(other.process_), address_(other.address_), size_(other.size_) {
    other.process_ = nullptr;
    other.address_ = nullptr;
  }

  bool ok() const { return address_ != nullptr; }
  char* at(size_t offset) const { return static_cast<char*>(address_) + offset; }
  LPARAM param(size_t offset = 0) const { return reinterpret_cast<LPARAM>(at(offset)); }
  bool Write(size_t offset, const void* data, size_t size) const {
    SIZE_T done = 0;
    return offset + size <= size_ && WriteProcessMemory(process_, at(offset), data, size, &done) &&
           done == size;
  }
  bool Read(size_t offset, void* data, size_t size) const {
    SIZE_T done = 0;
    return offset + size <= size_ && ReadProcessMemory(process_, at(offset), data, size, &done) &&
           done == size;
  }
  std::string ReadText(size_t offset, size_t limit) const {
    std::string text(limit, '\0');
    if (!Read(offset, &text[0], limit)) return "";
    text.resize(strnlen(text.c_str(), limit));
    return text;
  }
  // A UTF-16 text of at most limit units, as UTF-8.
  std::string ReadWideText(size_t offset, size_t limit) const;

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

// --- scenarios and checks ---------------------------------------------------

using ScenarioFunction = void (*)();

struct ScenarioRegistrar {
  ScenarioRegistrar(const char* name, ScenarioFunction function);
};

#define GUI_SCENARIO(name)                                              \
  static void name();                                                   \
  static const ::gui::ScenarioRegistrar name##_registrar(#name, &name); \
  static void name()

// Texts are UTF-8 throughout the driver: what it reads from the program's
// windows and lists comes in UTF-16 and is converted, whatever the code page.
std::string Utf8OfWide(const wchar_t* text, size_t length);
std::wstring WideOfUtf8(const std::string& text);

// Each check prints "PASS name" or "FAIL name: detail" and returns whether it
// passed.
bool Check(const std::string& name, bool passed, const std::string& detail = "");
bool CheckText(const std::string& name, const std::string& expected, const std::string& actual);
bool CheckNumber(const std::string& name, long long expected, long long actual);

// --- what the driver was started with --------------------------------------

struct Options {
  std::string exe;            // Torvellin.exe
  std::string workDir;        // scratch space; each program gets a directory in it
  std::string screenshotDir;  // where the harness saves screenshots
  std::string fixtureDir;     // the fixture images and their manifests
  char driveLetter = 'd';     // the drive whose raw device is the standard fixture
  std::string demoDir;        // set: show the program instead of testing it
};
const Options& GetOptions();

// The demonstration: starts the program in directory, scans the drive,
// clicks a row, takes the screenshot "demo" and ends the program.
bool RunDemoTour(const std::string& directory);

// A fresh, empty directory under the work directory.
std::string MakeScratchDirectory(const std::string& name);

// Screenshots: screen.h.

// --- a running Torvellin ----------------------------------------------------

class App {
 public:
  // Starts the program with directory as its current directory; extra
  // variables are added to the environment. Null when it cannot start.
  static std::unique_ptr<App> Start(
      const std::string& directory,
      const std::map<std::string, std::string>& extraEnvironment = {});
  ~App();  // ends the program if it still runs

  // Waits until the main window exists and its message loop answers.
  bool WaitReady(DWORD timeoutMs = 15000);
  // Waits for the process to end; false on timeout.
  bool WaitExit(DWORD timeoutMs, DWORD* exitCode);

  HWND Window() const { return window_; }
  DWORD ProcessId() const { return processId_; }
  HANDLE Process() const { return process_; }
  // The file that receives the program's standard output.
  const std::string& OutputPath() const { return outputPath_; }

  // Posts a command as the menu, the toolbar or an accelerator would.
  void PostCommand(int id);
  // A child control of the main window by id or by class and left edge.
  HWND Control(int id) const;
  HWND ControlAt(const char* className, int x, int y) const;

 private:
  App() = default;
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  HWND window_ = nullptr;
  std::string outputPath_;
};

// Starts the program in directory and waits until it is ready; reports a
// failed check named after the scenario and returns null when it is not.
std::unique_ptr<App> StartReady(const std::string& scenario, const std::string& directory,
                                const std::map<std::string, std::string>& extraEnvironment = {});

// Ends the program with the menu's Exit and checks that it ends with code 0.
void ExitAndCheck(const std::string& scenario, App& app);

// --- windows of the program ------------------------------------------------

// Waits for a visible top-level window of the process with this caption and
// window class (a dialog by default). Null on timeout.
HWND WaitForWindow(DWORD processId, const std::string& caption, DWORD timeoutMs = 5000,
                   const char* className = "#32770");
// True when no such window is there, or it goes away within the time.
bool WaitForWindowGone(HWND window, DWORD timeoutMs = 5000);

std::string WindowText(HWND window);  // WM_GETTEXT, which crosses processes; UTF-8
// The text in the code page's single bytes, as the preview shows file bytes.
std::string WindowTextBytes(HWND window);
std::string ClassName(HWND window);
// The texts of a message box or dialog: every static text child, in order.
std::vector<std::string> StaticTexts(HWND dialog);
// Presses button id of the dialog the way a click does.
void PressButton(HWND dialog, int id);
// The window's rectangle in the client coordinates of parent.
RECT RectIn(HWND window, HWND parent);
RECT ClientRect(HWND window);
// Waits until predicate() holds; false on timeout. It is asked once more
// when the time is up, so a state reached at the last moment still counts.
template <typename Predicate>
bool WaitUntil(Predicate predicate, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!predicate()) {
    if (GetTickCount() - start >= timeoutMs) return predicate();
    Sleep(20);
  }
  return true;
}

// A message box with this caption: its text, after which it is closed with
// OK. Empty when none appeared.
std::string ReadAndCloseMessageBox(DWORD processId, const std::string& caption,
                                   DWORD timeoutMs = 5000);

// --- control contents across processes --------------------------------------

int ListRowCount(HWND list);
// A cell as the list gives it in UTF-16 (LVM_GETITEMTEXTW), as UTF-8.
std::string ListCell(HWND list, int row, int column);
// The same with memory made once for many cells, which is much faster.
RemoteBuffer ListCellBuffer(HWND list);
std::string ListCell(const RemoteBuffer& remote, HWND list, int row, int column);
struct ListColumn {
  std::string header;
  int width;
  int format;
};
std::vector<ListColumn> ListColumns(HWND list);
// The format flags and bitmap handle of a header item.
bool HeaderItemBitmap(HWND list, int column, int* format, HBITMAP* bitmap);

// The texts of a combo box's entries (an overlong one as "").
std::vector<std::string> ComboEntries(HWND combo);
// The index of the combo box entry with this text, or -1.
int FindComboEntry(HWND combo, const std::string& text);

std::vector<int> StatusBarPartEdges(HWND bar);
std::string StatusBarText(HWND bar, int part);

struct ToolbarItem {
  int command;
  int image;
  BYTE state;
  BYTE style;
  std::string text;
};
std::vector<ToolbarItem> ToolbarItems(HWND toolbar);
bool ToolbarItemRect(HWND toolbar, int index, RECT* rect);

// Moves the mouse pointer to a screen position as the user would.
void MoveMouse(int x, int y);
// Clicks the left mouse button at a screen position.
void ClickAt(int x, int y);
// Types character with Alt held, as keystrokes into the foreground window.
void TypeWithAlt(char character);
// Presses and releases one key in the foreground window.
void PressKey(WORD virtualKey);

// --- files --------------------------------------------------------------------

// Paths in UTF-8, used through the wide calls.
bool FileExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);

std::string Describe(const RECT& rect);  // "x,y WxH"

}  // namespace gui
