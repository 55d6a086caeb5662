#pragma once
// The Scan command's pieces that other files may name.

#include <windows.h>

#include <cstdint>

constexpr UINT_PTR ScanTimerEvent = 23442;
constexpr UINT ScanTimerInterval = 250;  // milliseconds

extern UINT_PTR ScanTimerId;
extern volatile uint8_t ScanRunning;
extern char SelectedDriveText[1024];

INT_PTR CALLBACK SelectDriveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ScanProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK ScanTimerProc(HWND window, UINT message, UINT_PTR event, DWORD time);
DWORD WINAPI ScanWorker(LPVOID);
