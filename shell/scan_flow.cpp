#include "scan_flow.h"

#include <commctrl.h>

#include <cstdio>

#include "app_state.h"
#include "current_scan.h"
#include "directory_paths.h"
#include "mft_scan.h"
#include "progress_dialog.h"
#include "resource.h"
#include "scanned_volume_carve.h"
#include "settings.h"
#include "views.h"

UINT_PTR ScanTimerId;
std::atomic<bool> ScanRunning{false};
char SelectedDriveText[1024];

namespace {

// The result the worker scans into; the GUI thread makes it the current
// scan once the worker has ended.
std::unique_ptr<ScanResult> FreshScan;

void EmptyBothLists() {
  SendMessageA(FileTypeList, LVM_DELETEALLITEMS, 0, 0);
  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
}

void SetStatusText(int part, const char* text) {
  SendMessageA(MainStatusBar, SB_SETTEXTA, static_cast<WPARAM>(part),
               reinterpret_cast<LPARAM>(text));
}

void ShowScanSummaryInStatusBar(const ScanResult& scan) {
  char text[1024];
  std::snprintf(text, sizeof text, "Scanned Drive: %c:\\", scan.ScanDriveLetter());
  SetStatusText(0, text);
  SetStatusText(1, "File-System-Type: NTFS");
  const int found = scan.catalog.CatalogCount();
  const int leftOut = scan.catalog.CatalogLeftOut();
  // Entries the catalogue had no memory for are never dropped silently, and
  // a count cut short by Cancel says so.
  const char* stopped = scan.report.cancelled ? " (scan stopped)" : "";
  if (leftOut > 0)
    std::snprintf(text, sizeof text, "Found-Deleted-Files: %i (%i left out)%s", found, leftOut,
                  stopped);
  else
    std::snprintf(text, sizeof text, "Found-Deleted-Files: %i%s", found, stopped);
  SetStatusText(2, text);
}

// The console lines the notes come as line up their values in a column;
// in a box of proportional type that padding only makes gaps: one space
// after each label's colon.
void DropColumnPadding(const char* from, char* to, size_t size) {
  size_t used = 0;
  bool atLineStart = true;
  bool labelDone = false;
  for (const char* c = from; *c != 0 && used + 1 < size; ++c) {
    if (*c == '\n') {
      atLineStart = true;
      labelDone = false;
    } else if (atLineStart) {
      atLineStart = false;
    }
    to[used++] = *c;
    if (*c == ':' && !labelDone && c[1] == ' ') {
      labelDone = true;
      while (c[1] == ' ' && c[2] == ' ') ++c;
    }
  }
  to[used] = 0;
}

// What the scan could not read, where the volume ended, what was left out
// or how the MFT was found: said in a box once the lists are filled.
void ShowScanNotes(const ScanReport& report) {
  char padded[1024];
  FormatScanNotes(report, padded, sizeof padded);
  if (padded[0] == 0 || report.failure != ScanFailure::None) return;
  char notes[1024];
  DropColumnPadding(padded, notes, sizeof notes);
  char text[1200];
  std::snprintf(
      text, sizeof text, "%s%s", notes,
      ScanMissedRecords(report) ? "\nThe files of these records are not in the list." : "");
  MessageBoxA(MainWindow, text, "Scan", MB_OK | MB_ICONWARNING);
}

}  // namespace

INT_PTR CALLBACK SelectDriveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    InitCommonControls();
    // Drives only: the files of the root of C: are no volumes to scan.
    char pathSpec[] = "c:\\";
    DlgDirListComboBoxA(dialog, pathSpec, IDC_DRIVE_COMBO, 0, DDL_DRIVES | DDL_EXCLUSIVE);
    SendDlgItemMessageA(dialog, IDC_DRIVE_COMBO, CB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      GetDlgItemTextA(dialog, IDC_DRIVE_COMBO, SelectedDriveText, sizeof SelectedDriveText);
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void CALLBACK ScanTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  const WorkerProgress& progress = TheWorkerProgress();
  SendMessageA(ProgressBar, PBM_SETPOS, static_cast<WPARAM>(progress.ScanPercent()), 0);
  char text[1024];
  std::snprintf(text, sizeof text, "Files Found: %i", static_cast<int>(progress.FilesFound()));
  SetWindowTextA(ProgressLabel, text);
}

INT_PTR CALLBACK ScanProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      BeginProgressDialog(dialog, nullptr, nullptr);
      ScanTimerId = SetTimer(dialog, ScanTimerEvent, ScanTimerInterval, ScanTimerProc);
      if (Settings.AllowScanAbort == 0) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      StartWorker(ScanWorker);
      return TRUE;
    case WM_WORKER_FINISHED:
      // The timer goes first: it must not tick onto a removed bar.
      KillTimer(dialog, ScanTimerId);
      return HandleProgressDialogMessage(dialog, message, wParam);
    default:
      return HandleProgressDialogMessage(dialog, message, wParam);
  }
}

DWORD WINAPI ScanWorker(LPVOID) {
  if (ScanRunning.exchange(true)) {
    // An earlier scan still owns the worker's result; let this dialog go.
    FinishWorker();
    return 0;
  }
  ScanOptions options;
  options.progress = &TheWorkerProgress();
  std::unique_ptr<ScanResult> scan = ScanVolume(SelectedDriveText[2], options);
  // An impossible geometry has said why in a box of its own: it is NTFS.
  if (scan->Status() == -1 && scan->report.failure != ScanFailure::BadGeometry) {
    MessageBoxA(MainWindow, "Only NTFS Filesystems are supported", "Error", MB_OK);
  }
  const ScanResult& scanned = *scan;
  FreshScan = std::move(scan);
  FinishWorker();
  ScanRunning.store(false);
  ShowScanSummaryInStatusBar(scanned);
  return 0;
}

namespace {

// A new scan replaces the old results only once it starts: Cancel in the
// drive dialog leaves the lists, the panes and the status bar as they were.
void ForgetLastScan() {
  EmptyBothLists();
  // The old scan's volume is closed and its catalogue let go before the
  // next one is read.
  ClearCurrentScan();
  EnableFreeSpaceSearch(false);
  AddGroupRows();
  SetTypeGroupsComplete(false);
}

}  // namespace

void RunScan() {
  if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_SELECT_DRIVE), MainWindow,
                      SelectDriveDialogProc, 0) != IDOK) {
    return;
  }
  ForgetLastScan();
  // Cleared here rather than by the worker, so that a press of the button
  // in the worker's first instants is not lost.
  TheWorkerProgress().Reset();
  RunProgressDialog(ScanProgressDialogProc);
  // The worker has ended: its result is the window's now.
  if (FreshScan != nullptr) ReplaceCurrentScan(std::move(FreshScan));
  BuildDirectoryPaths(CurrentScan().catalog);
  // A stopped scan's list is partial: analysing it was not asked for.
  if (Settings.AutoIntegrityScan != 0 && !CurrentScan().report.cancelled) {
    RunRecoveryStatusAnalysis();
  } else {
    FillDeletedFileList(nullptr);
  }
  SetTypeGroupsComplete(true);
  // A search needs the scan's catalogue: the clusters it claims are left out.
  EnableFreeSpaceSearch(CurrentScan().report.failure == ScanFailure::None);
  ShowScanNotes(CurrentScan().report);
}
