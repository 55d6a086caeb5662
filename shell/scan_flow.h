#pragma once
// The Scan command's pieces that other files may name.

#include <windows.h>

#include <atomic>
#include <cstdint>

constexpr UINT_PTR ScanTimerEvent = 23442;
constexpr UINT ScanTimerInterval = 250;  // milliseconds

extern UINT_PTR ScanTimerId;
// Set by the scan's worker while it runs, taken by exchange: only one scan
// can own the worker's result at a time.
extern std::atomic<bool> ScanRunning;
extern char SelectedDriveText[1024];

INT_PTR CALLBACK SelectDriveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ScanProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK ScanTimerProc(HWND window, UINT message, UINT_PTR event, DWORD time);
DWORD WINAPI ScanWorker(LPVOID);
