/*
 * Drives the program through its own windows: it writes the settings file, runs a scan and
 * recovers a file. StartScan works the drive dialog and records in ScanWindows what it saw;
 * WaitScanEnd takes the drive letter from that same record, so StartScan has to come first.
 * ScanDrive chains both and then waits for the window to be idle. RecoverThroughSaveDialog acts on
 * the row marked beforehand.
 */
#include "flow_steps.h"

#include "expected_ids.h"

namespace flow {

void WriteSettings(const std::string& directory, uint8_t allowAbort, uint8_t autoScan) {
  // The file has a fixed size; all bytes but the two options are zero.
  std::string bytes(1026, '\0');
  bytes[0] = static_cast<char>(allowAbort);
  bytes[1] = static_cast<char>(autoScan);
  gui::WriteFileBytes(directory + "\\VoveDurirore.dat", bytes);
}

bool WaitIdle(gui::App& app, DWORD timeoutMs) {
  DWORD_PTR answer = 0;
  // WM_NULL does nothing in the receiver, so a reply only shows that its thread handles messages.
  // The result is false when timeoutMs runs out first.
  return SendMessageTimeoutA(app.Window(), WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &answer) != 0;
}

bool StartScan(gui::App& app, char letter, ScanWindows& seen, HWND* progress) {
  if (progress) *progress = nullptr;
  seen.letter = letter;
  app.PostCommand(kScanCommand);
  HWND drives = gui::WaitForWindow(app.ProcessId(), "Select Drive");
  if (!drives) return false;
  HWND combo = GetDlgItem(drives, kDriveComboId);
  seen.driveEntries = gui::ComboEntries(combo);
  const int selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL gives -1 when nothing is selected; preselected then stays empty.
  if (selected >= 0 && selected < static_cast<int>(seen.driveEntries.size())) {
    seen.preselected = seen.driveEntries[selected];
  }
  // The form in which Windows lists drives in a combo box, such as "[-c-]". The comparison is
  // exact, so the letter's case matters.
  const std::string wanted = std::string("[-") + letter + "-]";
  for (size_t i = 0; i < seen.driveEntries.size(); ++i) {
    if (seen.driveEntries[i] != wanted) continue;
    SendMessageW(combo, CB_SETCURSEL, i, 0);
    seen.driveOffered = true;
  }
  if (!seen.driveOffered) {
    // The dialog is closed and gone before returning, so that it does not stand in the way of the
    // next step.
    gui::PressButton(drives, IDCANCEL);
    gui::WaitForWindowGone(drives);
    return false;
  }
  gui::PressButton(drives, IDOK);
  // A quick scan may be over before its dialog is found. That is no failure: progressSeen stays
  // false, progress is null and the result is still true.
  HWND dialog = gui::WaitForWindow(app.ProcessId(), "Analyse File-System", 5000);
  if (dialog) {
    seen.progressSeen = true;
    seen.buttonEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
    seen.firstLabel = gui::WindowText(GetDlgItem(dialog, kProgressLabelId));
  }
  if (progress) *progress = dialog;
  return true;
}

bool WaitScanEnd(gui::App& app, const ScanWindows& seen, DWORD timeoutMs) {
  const std::string scanned = std::string("Scanned Drive: ") + seen.letter + ":\\";
  return gui::WaitUntil(
      [&] {
        // A timeout of 0 looks once without waiting, since WaitUntil does the repeating. The
        // status text is needed too: before the progress dialog opens there is none to be found
        // either.
        return !gui::WaitForWindow(app.ProcessId(), "Analyse File-System", 0) &&
               StatusText(app, 0) == scanned;
      },
      timeoutMs);
}

bool ScanDrive(gui::App& app, const std::string& what, char letter) {
  ScanWindows seen;
  if (!gui::Check(what + ": drive dialog", StartScan(app, letter, seen))) return false;
  // A scan that does not end is recorded as a failed check, yet the function still returns true.
  gui::Check(what + ": scan ends", WaitScanEnd(app, seen));
  WaitIdle(app);
  return true;
}

std::string StatusText(gui::App& app, int part) {
  return gui::StatusBarText(app.Control(kStatusBarId), part);
}

HWND SaveDialogFileName(HWND dialog) {
  // The field is a combo box in some save dialogs and a plain edit control in others.
  HWND name = GetDlgItem(dialog, kSaveFileNameComboId);
  return name ? name : GetDlgItem(dialog, kSaveFileNameEditId);
}

std::string RecoverThroughSaveDialog(gui::App& app, const std::string& path) {
  app.PostCommand(kRecoverCommand);
  HWND save = gui::WaitForWindow(app.ProcessId(), "Recover-File");
  if (!save) return "(no save dialog)";
  // In UTF-16: the path may hold any name.
  const std::wstring wide = gui::WideOfUtf8(path);
  // Windows carries the text of WM_SETTEXT over to the other process, so a pointer to a local
  // string works here.
  SendMessageW(SaveDialogFileName(save), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  gui::PressButton(save, IDOK);
  return gui::ReadAndCloseMessageBox(app.ProcessId(), "Torvellin", 20000);
}

}  // namespace flow
