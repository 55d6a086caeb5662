#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "app_state.h"
#include "bulk_recovery.h"
#include "carved_recovery.h"
#include "current_scan.h"
#include "output_path.h"
#include "progress_dialog.h"
#include "resource.h"
#include "scanned_volume_carve.h"
#include "target_volume.h"
#include "views.h"
#include "wide_message.h"

DWORD WINAPI RecoverAllWorker(LPVOID);

namespace {

// The run the dialog sets up and its worker carries out.
BulkRecoveryJob& Job() {
  static BulkRecoveryJob job;
  return job;
}

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) != BST_UNCHECKED; }

void SetEnabled(HWND dialog, int id, bool enabled) {
  HWND control = GetDlgItem(dialog, id);
  if (control != nullptr && (IsWindowEnabled(control) != FALSE) != enabled) {
    EnableWindow(control, enabled ? TRUE : FALSE);
  }
}

// The grade boxes belong to "Recover All Files", the destroyed-headers box
// to "Recover Only Analysed Files"; an extension needs neither.
void MatchControlsToChoice(HWND dialog) {
  bool grades;
  bool analysed;
  if (IsChecked(dialog, IDC_RA_ALL_FILES)) {
    grades = true;
    analysed = false;
  } else if (IsChecked(dialog, IDC_RA_ANALYSED_ONLY)) {
    grades = false;
    analysed = true;
  } else if (IsChecked(dialog, IDC_RA_BY_EXTENSION) || IsChecked(dialog, IDC_RA_CARVED)) {
    grades = false;
    analysed = false;
  } else {
    return;  // before the dialog has chosen its first radio button
  }
  for (int id : {IDC_RA_ALL_GROUP, IDC_RA_GOOD, IDC_RA_POSSIBLE, IDC_RA_DIFFICULT}) {
    SetEnabled(dialog, id, grades);
  }
  for (int id : {IDC_RA_ANALYSED_GROUP, IDC_RA_WITH_DESTROYED}) SetEnabled(dialog, id, analysed);
}

uint8_t CheckFlag(HWND dialog, int id) { return IsChecked(dialog, id) ? 1 : 0; }

// The boxes count whether or not they are enabled: a box checked under one
// choice still counts under another. The extension is the type row clicked
// last.
RecoverySelectionValues SelectionOfControls(HWND dialog) {
  RecoverySelectionValues pick = Job().RecoverySelection;
  const NameChar* type = SelectedTypeText();
  size_t length = 0;
  for (; length + 1 < sizeof pick.extension / sizeof(NameChar) && type[length] != 0; ++length)
    pick.extension[length] = type[length];
  pick.extension[length] = 0;
  pick.byExtension = CheckFlag(dialog, IDC_RA_BY_EXTENSION);
  pick.analysedOnly = CheckFlag(dialog, IDC_RA_ANALYSED_ONLY);
  pick.withDestroyedHeaders = CheckFlag(dialog, IDC_RA_WITH_DESTROYED);
  pick.good = CheckFlag(dialog, IDC_RA_GOOD);
  pick.possible = CheckFlag(dialog, IDC_RA_POSSIBLE);
  pick.difficult = CheckFlag(dialog, IDC_RA_DIFFICULT);
  pick.carved = CheckFlag(dialog, IDC_RA_CARVED);
  return pick;
}

BOOL AcceptSelection(HWND dialog) {
  BulkRecoveryJob& job = Job();
  char* target = job.RecoveryTargetDirectory;
  GetDlgItemTextA(dialog, IDC_RA_TARGET_EDIT, target, sizeof job.RecoveryTargetDirectory);
  if (target[0] == '\0') {
    MessageBoxA(dialog, "No Target Directory Selected", "Error", MB_OK);
    return FALSE;
  }
  // Accepting a choice that takes no file would copy nothing and call it done.
  const RecoverySelectionValues pick = SelectionOfControls(dialog);
  const size_t selected =
      pick.carved ? CurrentFinds().files.size()
                  : static_cast<size_t>(CountSelectedFiles(CurrentScan().catalog, pick));
  if (selected == 0) {
    MessageBoxA(dialog, "No Files Selected", "Error", MB_OK);
    return FALSE;
  }
  // No keeps the dialog open, so that another folder can be chosen.
  if (!ConfirmTargetOnScannedVolume(dialog, target)) return TRUE;
  job.RecoverySelection = pick;
  ComputeRecoverAllTotal(CurrentScan().catalog, job);
  EndDialog(dialog, IDOK);
  return TRUE;
}

// The folder browser of the shell. Asking it for computers only would grey
// its OK button for every folder, so it browses folders.
void BrowseForTargetDirectory(HWND dialog) {
  const HRESULT ole = OleInitialize(nullptr);
  BROWSEINFOA browse = {};
  browse.hwndOwner = dialog;
  browse.ulFlags = BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_SHAREABLE;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);
  if (chosen != nullptr) {
    char path[MAX_PATH] = "";
    if (SHGetPathFromIDListA(chosen, path)) SetDlgItemTextA(dialog, IDC_RA_TARGET_EDIT, path);
    CoTaskMemFree(chosen);
  }
  if (SUCCEEDED(ole)) OleUninitialize();
}

}  // namespace

bool ConfirmTargetOnScannedVolume(HWND owner, const char* directory) {
  return ConfirmTargetOnScannedVolume(owner, PathFromSystemText(directory).c_str());
}

bool ConfirmTargetOnScannedVolume(HWND owner, const wchar_t* directory) {
  const ScanResult& scan = CurrentScan();
  if (scan.volume == nullptr || !IsOnScannedVolume(*scan.volume, directory)) return true;
  char drive[64];
  std::snprintf(drive, sizeof drive, " is on drive %c:, the volume being scanned. ",
                scan.ScanDriveLetter());
  const std::string text = "The target folder " + PathForDisplay(directory) + drive +
                           "Writing there can overwrite the deleted files that are to be "
                           "recovered.\n\nWrite there anyway?";
  return ShowMessage(owner, text, "Torvellin", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

INT_PTR CALLBACK RecoverAllDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  MatchControlsToChoice(dialog);
  if (message == WM_INITDIALOG) {
    CheckDlgButton(dialog, IDC_RA_ALL_FILES, BST_CHECKED);
    // Only a search that found something has carved files to offer.
    EnableWindow(GetDlgItem(dialog, IDC_RA_CARVED), CurrentFinds().files.empty() ? FALSE : TRUE);
    MatchControlsToChoice(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      return AcceptSelection(dialog);
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_RA_BROWSE:
      BrowseForTargetDirectory(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK RecoverAllProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    BeginProgressDialog(dialog, "Recover-Files", "Recovery-Process");
    StartWorker(RecoverAllWorker);
    return TRUE;
  }
  return HandleProgressDialogMessage(dialog, message, wParam);
}

namespace {

// The carved choice: every find of the last search, whole or partial.
void RecoverCarvedFilesOfScan() {
  const ScanResult& scan = CurrentScan();
  if (scan.volume == nullptr) {
    FinishWorkerWithMessage("The volume could not be opened.", "Error");
    return;
  }
  const VolumeGeometryValues& sizes = scan.volume->VolumeGeometry();
  const CarveGeometry geometry{sizes.BytesPerCluster, sizes.BytesPerSector};
  const CarvedBulkOutcome outcome =
      RecoverCarvedFiles(scan.volume->Handle(), geometry, CurrentFinds(),
                         Job().RecoveryTargetDirectory, &TheWorkerProgress(), nullptr, nullptr);
  const CarvedBulkMessage message = DescribeCarvedOutcome(CurrentFinds(), outcome);
  FinishWorkerWithMessage(message.text, message.caption);
}

}  // namespace

DWORD WINAPI RecoverAllWorker(LPVOID) {
  if (Job().RecoverySelection.carved) {
    RecoverCarvedFilesOfScan();
    return 0;
  }
  const ScanResult& scan = CurrentScan();
  const BulkRecoveryOutcome outcome =
      RecoverSelectedFiles(scan, Job(), &TheWorkerProgress(), nullptr, nullptr);
  const BulkRecoveryMessage message = DescribeBulkOutcome(scan.catalog, outcome);
  FinishWorkerWithMessage(message.text, message.caption);
  return 0;
}

void RunRecoverAll() {
  // The folder the files go to is where the next single Recover opens.
  RememberRecoveryFolder(PathFromSystemText(Job().RecoveryTargetDirectory).c_str());
  TheWorkerProgress().Reset();
  RunProgressDialog(RecoverAllProgressDialogProc);
}
