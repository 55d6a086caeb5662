#include "progress_dialog.h"

#include <commctrl.h>

#include "app_state.h"
#include "resource.h"
#include "wide_message.h"

HWND ProgressDialog;
HWND ProgressBar;
HWND ProgressLabel;
HANDLE WorkerThread;

void BeginProgressDialog(HWND dialog, const char* caption, const char* groupText) {
  if (caption != nullptr) SetWindowTextA(dialog, caption);
  if (groupText != nullptr) SetDlgItemTextA(dialog, IDC_PROGRESS_GROUP, groupText);
  ProgressBar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 30, 50, 300, 12,
                                dialog, nullptr, AppInstance, nullptr);
  SendMessageA(ProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  ProgressDialog = dialog;
  ProgressLabel = GetDlgItem(dialog, IDC_PROGRESS_LABEL);
}

void StartWorker(LPTHREAD_START_ROUTINE worker) {
  // A launcher that did not wait leaves the handle of an ended worker here.
  if (WorkerThread != nullptr) CloseHandle(WorkerThread);
  WorkerThread = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
  // Without a worker nothing would ever end the dialog.
  if (WorkerThread == nullptr) PostMessageA(ProgressDialog, WM_WORKER_FINISHED, 0, 0);
}

namespace {

// Written by the worker before it posts its finish, read by the dialog when
// the finish arrives.
std::string EndText;
const char* EndCaption = "";

}  // namespace

void FinishWorker() { PostMessageA(ProgressDialog, WM_WORKER_FINISHED, 0, 0); }

void FinishWorkerWithMessage(const std::string& utf8Text, const char* caption) {
  EndText = utf8Text;
  EndCaption = caption;
  FinishWorker();
}

namespace {

void CloseProgressDialog(HWND dialog) {
  DestroyWindow(ProgressBar);
  DestroyWindow(ProgressLabel);
  ProgressBar = nullptr;
  ProgressLabel = nullptr;
  EndDialog(dialog, 0);
}

void RequestCancel(HWND dialog) {
  TheWorkerProgress().RequestCancel();
  // The worker ends the dialog once it has stopped; until then a second
  // press has nothing to add.
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
}

// Serves only the messages that other threads send, so that a worker
// finishing its status texts cannot block, and no command can start while it
// runs.
void WaitForWorkerToEnd() {
  if (WorkerThread == nullptr) return;
  for (;;) {
    const DWORD woken =
        MsgWaitForMultipleObjects(1, &WorkerThread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1) break;
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(WorkerThread);
  WorkerThread = nullptr;
}

}  // namespace

bool HandleProgressDialogMessage(HWND dialog, UINT message, WPARAM wParam) {
  if (message == WM_WORKER_FINISHED) {
    if (!EndText.empty()) {
      const std::string text = EndText;
      EndText.clear();
      ShowMessage(dialog, text, EndCaption, MB_OK);
    }
    CloseProgressDialog(dialog);
    return true;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    // The button is "Cancel": Esc and the close box (IDCANCEL) stop as it
    // does. Enter sends IDOK even while the button is disabled: a scan that
    // may not be stopped must not stop any of these ways either.
    if (IsWindowEnabled(GetDlgItem(dialog, IDOK))) RequestCancel(dialog);
    return true;
  }
  return false;
}

void RunProgressDialog(DLGPROC procedure) {
  DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_PROGRESS), MainWindow, procedure, 0);
  WaitForWorkerToEnd();
}

void WorkerProgress::Reset() {
  SharedProgress::Reset();
  shownAny_.store(false);
}

void WorkerProgress::Report(const char* text, int barPosition) {
  const ULONGLONG now = GetTickCount64();
  if (shownAny_.load() && now - lastShown_ < ShownReportGap) return;
  shownAny_.store(true);
  lastShown_ = now;
  SetWindowTextA(ProgressLabel, text);
  SendMessageA(ProgressBar, PBM_SETPOS, static_cast<WPARAM>(barPosition), 0);
}

WorkerProgress& TheWorkerProgress() {
  static WorkerProgress progress;
  return progress;
}
