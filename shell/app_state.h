#pragma once
// Process-global state of the Windows program shared between its parts.

#include <windows.h>

#include <cstdint>

extern HINSTANCE AppInstance;
extern HWND MainWindow;

// Progress-dialog pattern shared by the scan, the analysis and Recover All
// (the worker's progress and cancel: TheWorkerProgress, progress_dialog.h).
extern HWND ProgressDialog;
extern HWND ProgressBar;
extern HWND ProgressLabel;
extern HANDLE WorkerThread;

// Asks, in a Yes/No box owned by owner, whether to write into directory when
// it lies on the volume being scanned; true when it does not, or on Yes. The
// narrow form takes the code page's text (an ANSI edit control's).
bool ConfirmTargetOnScannedVolume(HWND owner, const char* directory);
bool ConfirmTargetOnScannedVolume(HWND owner, const wchar_t* directory);

// Commands carried out behind dialogs.
void RunScan();
// Recover All once its selection was accepted: the copy behind the progress
// dialog, then the end message.
void RunRecoverAll();
// Recover on the file of the marked row (entry, sub; name as listed): the
// save dialog, the copy behind the progress dialog, the end message.
void RecoverMarkedFile(int entry, int sub, const char16_t* name);
// Where the next save dialog opens.
void RememberRecoveryFolder(const wchar_t* folder);
void RunRecoveryStatusAnalysis();
// Search Free Space: enabled once a scan has listed its finds.
void RunFreeSpaceSearch();
void EnableFreeSpaceSearch(bool enabled);
// "Found-Deleted-Files: N", with "(+M carved)" after a search.
void ShowFoundCountInStatusBar();
INT_PTR CALLBACK RecoverAllDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RecoverAllProgressDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam);
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
