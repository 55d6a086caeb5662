#pragma once
// Creation helpers shared by the two report lists of the main window.

#include <windows.h>

// A report-style list with the styles both lists share, and extraStyle.
HWND CreateReportList(HINSTANCE instance, HWND parent, int id, int x, int y, int width, int height,
                      DWORD extraStyle = 0);

// Appends a left-aligned column.
void AddListColumn(HWND list, int index, const char* header, int width);
