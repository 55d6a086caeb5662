// Recover on one file: the save dialog, then the copy on a worker behind the
// progress dialog that Recover All uses, so that the window stays alive
// however large the file and however slow the disk. The end message comes
// from the GUI thread once the dialog has closed, so that it is the active
// window and Enter answers it.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "app_state.h"
#include "bulk_recovery.h"
#include "current_scan.h"
#include "file_recovery.h"
#include "list_cells.h"
#include "progress_dialog.h"
#include "recovery_result.h"
#include "resource.h"
#include "row_rules.h"
#include "scanned_volume_carve.h"
#include "target_volume.h"
#include "views.h"
#include "wide_message.h"

namespace {

constexpr int kPathSize = 1024;

// What the worker copies, written before it starts and read after it ended.
struct SingleRecovery {
  int entry;
  int sub;
  wchar_t path[kPathSize];
  SizeUnit unit;
  uint64_t total;
  RecoveryResult result;
};
SingleRecovery Pending;

// The folder of the last recovery, one file or many: where the next save
// dialog opens. Empty until the first.
wchar_t LastRecoveryFolder[kPathSize];

uint64_t FileSizeOf(int entry, int sub) {
  if (sub == CarvedSubId) return CurrentFinds().files[static_cast<size_t>(entry)].length;
  return CurrentScan().catalog.Catalog()[entry].subEntries[sub].dataSize;
}

// The worker's progress, with a copy's bytes shown as Recover All shows
// them, in the unit of the file's size.
class CopyProgress : public OperationProgress {
 public:
  bool CancelRequested() const override { return TheWorkerProgress().CancelRequested(); }
  void Report(const char* text, int barPosition) override {
    TheWorkerProgress().Report(text, barPosition);
  }
  void CopyStep(uint64_t done, uint64_t total) override {
    char text[256];
    FormatRecoveredSize(text, sizeof text, Pending.unit, done, total);
    Report(text, total == 0 ? 100 : static_cast<int>(done * 100 / total));
  }
};

DWORD WINAPI RecoverOneWorker(LPVOID) {
  CopyProgress progress;
  // The unit and the size from the start, before the first chunk is in.
  progress.CopyStep(0, Pending.total);
  Pending.result =
      Pending.sub == CarvedSubId
          ? RecoverCarvedFileOfScan(CurrentScan(), CurrentFinds(), Pending.entry, Pending.path)
          : RecoverFile(CurrentScan(), Pending.entry, Pending.sub, Pending.path, &progress);
  FinishWorker();
  return 0;
}

INT_PTR CALLBACK RecoverOneProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    BeginProgressDialog(dialog, "Recover-Files", "Recovery-Process");
    StartWorker(RecoverOneWorker);
    return TRUE;
  }
  return HandleProgressDialogMessage(dialog, message, wParam);
}

// "File-Recovered" only for a whole file.
void ShowRecoveryResult(const RecoveryResult& result) {
  if (result.outcome == RecoveryOutcome::Complete) {
    MessageBoxA(MainWindow, "File-Recovered", "Torvellin", MB_OK);
    return;
  }
  const std::string reason = DescribeRecoveryResult(result);
  const std::string text = result.outcome == RecoveryOutcome::Incomplete
                               ? "The file was recovered incomplete: " + reason + "."
                               : "The file could not be recovered: " + reason + ".";
  ShowMessage(MainWindow, text, "Error", MB_OK);
}

// Where the save dialog opens before any recovery: the user's documents,
// never the volume being scanned, whose free clusters a write could take.
bool FirstRecoveryFolder(wchar_t (&folder)[kPathSize]) {
  wchar_t documents[MAX_PATH] = L"";
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) == S_OK &&
      documents[0] != 0 &&
      (CurrentScan().volume == nullptr || !IsOnScannedVolume(*CurrentScan().volume, documents))) {
    lstrcpynW(folder, documents, kPathSize);
    return true;
  }
  return false;
}

// The name the file had, made one Windows keeps as it is.
void ProposedName(const NameChar* name, wchar_t (&path)[kPathSize]) {
  const NameString safe = MakeSafeFileName(name);
  lstrcpynW(path, WideOf(safe.c_str()), kPathSize);
}

// The wide dialog: the path it gives may hold any name, and the file is
// created under it as it is.
bool AskRecoveryPath(const NameChar* name, wchar_t (&path)[kPathSize]) {
  static const wchar_t kFilter[] = L"*.*\0*.*\0";
  ProposedName(name, path);
  wchar_t folder[kPathSize] = L"";
  if (LastRecoveryFolder[0] != 0)
    lstrcpynW(folder, LastRecoveryFolder, kPathSize);
  else
    FirstRecoveryFolder(folder);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = MainWindow;
  dialog.lpstrFilter = kFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = kPathSize;
  dialog.lpstrInitialDir = folder[0] != 0 ? folder : nullptr;
  dialog.lpstrTitle = L"Recover-File";
  dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  return GetSaveFileNameW(&dialog) != FALSE;
}

}  // namespace

void RememberRecoveryFolder(const wchar_t* folder) {
  lstrcpynW(LastRecoveryFolder, folder, kPathSize);
}

void RecoverMarkedFile(int entry, int sub, const NameChar* name) {
  if (!AskRecoveryPath(name, Pending.path)) return;
  wchar_t directory[kPathSize];
  const bool hasDirectory = DirectoryOfPath(Pending.path, directory, kPathSize);
  if (hasDirectory && !ConfirmTargetOnScannedVolume(MainWindow, directory)) return;
  // The user chose this folder: the next dialog opens there, even on the
  // scanned drive.
  if (hasDirectory) RememberRecoveryFolder(directory);
  Pending.entry = entry;
  Pending.sub = sub;
  Pending.total = FileSizeOf(entry, sub);
  Pending.unit = ChooseSizeUnit(Pending.total);
  Pending.result = RecoveryFailed(RecoveryFailure::None);
  TheWorkerProgress().Reset();
  RunProgressDialog(RecoverOneProgressDialogProc);
  ShowRecoveryResult(Pending.result);
}
