#pragma once
// The helpers every progress dialog (scan, analysis, Recover All) shares.
// The worker never touches a window of the GUI thread to close it: it posts
// WM_WORKER_FINISHED, and the dialog removes its bar and label and ends.
// The button asks the worker to stop and the dialog stays open until the
// worker has ended it, so the launcher never reads what a worker still
// writes.

#include <windows.h>

#include <atomic>
#include <string>

#include "operation_progress.h"

constexpr UINT WM_WORKER_FINISHED = WM_APP + 105;

// The progress and the cancel of the worker behind the open progress
// dialog. The dialog's button asks for the cancel, the worker polls it and
// reports through it; the scan's timer reads what the scan stored.
class WorkerProgress : public SharedProgress {
 public:
  // The label's text and the bar's position, set from the worker: the first
  // report of an operation at once, then at most one every ShownReportGap
  // milliseconds. Each one shown is two messages sent to the GUI thread,
  // which under Wine cost more than judging a file; an analysis of 300,000
  // files would spend minutes on them.
  void Report(const char* text, int barPosition) override;
  // Before an operation starts: its first report is shown.
  void Reset();

  static constexpr ULONGLONG ShownReportGap = 100;

 private:
  std::atomic<bool> shownAny_{false};
  ULONGLONG lastShown_ = 0;  // tick of the last report shown; the worker's own
};

// The one progress of the one worker that can run at a time.
WorkerProgress& TheWorkerProgress();

// Sets the caption and the group box text (either may be null to keep the
// template's), creates ProgressBar with the range 0 to 100 and stores
// ProgressDialog, ProgressBar and ProgressLabel.
void BeginProgressDialog(HWND dialog, const char* caption, const char* groupText);

// Starts worker on a new thread and keeps its handle in WorkerThread. When
// no thread can be made, the dialog is asked to end at once.
void StartWorker(LPTHREAD_START_ROUTINE worker);

// The worker's last act on its dialog: ask it to remove the bar and label
// and to end with 0.
void FinishWorker();

// The same with an end message (UTF-8), which the dialog shows on the GUI
// thread before it ends: a box made by that thread over the dialog is the
// active window, so Enter answers it, not the Cancel button behind it.
void FinishWorkerWithMessage(const std::string& utf8Text, const char* caption);

// Handles what every progress dialog does alike: the button (cancel request)
// and the worker's closing request. True when the message was one of them.
bool HandleProgressDialogMessage(HWND dialog, UINT message, WPARAM wParam);

// Opens dialog 105 modally with procedure, owned by MainWindow, and returns
// once the dialog has ended and its worker has returned. While it waits for
// the worker, calls that the worker sends to the GUI thread are served.
void RunProgressDialog(DLGPROC procedure);
