/*
 * Runs the recovery analysis of the current scan on a worker thread behind a progress dialog, then
 * empties and refills both lists. The dialog starts the worker from WM_INITDIALOG, and the worker
 * reports through TheWorkerProgress.
 */
#include <windows.h>
#include <commctrl.h>

#include "app_state.h"
#include "current_scan.h"
#include "list_sorting.h"
#include "progress_dialog.h"
#include "recovery_analysis.h"
#include "views.h"

DWORD WINAPI AnalysisWorker(LPVOID);

INT_PTR CALLBACK AnalysisProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    BeginProgressDialog(dialog, "Analyse Files for Recovery-Status", nullptr);
    StartWorker(AnalysisWorker);
    return TRUE;
  }
  return HandleProgressDialogMessage(dialog, message, wParam);
}

DWORD WINAPI AnalysisWorker(LPVOID) {
  AnalyseRecoveryStatus(CurrentScan(), &TheWorkerProgress());
  FinishWorker();
  return 0;
}

namespace {

// Sorts list by column 0 as numbers in the direction column 0 holds, with
// the ascending arrow shown, as after every refill.
void SortByLeadingNumber(HWND list) {
  // SortRowsOfTarget is not passed a list, so SortTarget must be set first.
  SortTarget = list;
  ShowSortArrow(list, 0, true);
  SortRowsOfTarget(0, CompareRowsAsNumbers);
}

}  // namespace

void RunRecoveryStatusAnalysis() {
  // Must come before the dialog, whose opening starts the worker that writes this progress.
  TheWorkerProgress().Reset();
  RunProgressDialog(AnalysisProgressDialogProc);
  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
  SendMessageA(FileTypeList, LVM_DELETEALLITEMS, 0, 0);
  AddGroupRows();
  // False while the rows are filled in, true again before the sorts.
  SetTypeGroupsComplete(false);
  FillDeletedFileList(nullptr);
  SetTypeGroupsComplete(true);
  SortByLeadingNumber(FileTypeList);
  SortByLeadingNumber(DeletedFileList);
}
