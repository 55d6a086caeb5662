#pragma once
// The steps of the program's flows as a user takes them: settings, the Scan
// command up to the end of its progress dialog, waiting for the program to
// be through with a command, and Recover through the save dialog.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"

namespace flow {

// A settings file with the two options, written where the program starts.
void WriteSettings(const std::string& directory, uint8_t allowAbort, uint8_t autoScan);

// Waits until the program answers messages again: its GUI thread is back in
// a message loop after a command.
bool WaitIdle(gui::App& app, DWORD timeoutMs = 60000);

// Waits until predicate holds and the program's GUI thread is back in its
// message loop, so that the handler that made it true has returned.
template <typename Predicate>
bool WaitFor(gui::App& app, Predicate predicate, DWORD timeoutMs = 30000) {
  return gui::WaitUntil(predicate, timeoutMs) && WaitIdle(app, timeoutMs);
}

// What the drive dialog and the progress dialog showed on the way.
struct ScanWindows {
  char letter = 0;  // the drive asked for
  std::vector<std::string> driveEntries;
  std::string preselected;
  bool driveOffered = false;  // the drive asked for was among the entries
  bool progressSeen = false;
  bool buttonEnabled = false;
  std::string firstLabel;
};

// Scan command, drive letter chosen, Accept; waits for the scan's progress
// dialog (handed out through progress) but not for its end. False when the
// drive dialog did not open or does not offer the drive (it is cancelled).
bool StartScan(gui::App& app, char letter, ScanWindows& seen, HWND* progress = nullptr);

// Waits until the scan has ended: no progress dialog of it is open and the
// status bar names the drive scanned.
bool WaitScanEnd(gui::App& app, const ScanWindows& seen, DWORD timeoutMs = 60000);

// StartScan of letter, then its end and an idle window, each a check named
// after what; false when the drive dialog did not offer the drive.
bool ScanDrive(gui::App& app, const std::string& what, char letter);

std::string StatusText(gui::App& app, int part);

// The file-name field of the platform's save dialog.
HWND SaveDialogFileName(HWND dialog);

// Recover on the marked row, path (UTF-8) typed into the save dialog and
// accepted:
// the text of the message box that follows, "(no save dialog)" when the
// dialog did not open.
std::string RecoverThroughSaveDialog(gui::App& app, const std::string& path);

}  // namespace flow
