#pragma once
// Reading and writing the cell texts of a report list.

#include <windows.h>

#include <cstddef>

// Copies the text of the cell into buffer (always terminated; empty when the
// cell does not exist).
void ReadCellText(HWND list, int row, int column, char* buffer, size_t size);

// The cell's text as a decimal number (atoi): how a row's "TableID" and
// "SubID" name its file.
int ReadCellNumber(HWND list, int row, int column);

void WriteCellText(HWND list, int row, int column, const char* text);

// Appends a row with text in column 0 and an item parameter of 0; returns
// its index.
int AppendRow(HWND list, const char* text);

// The row that holds the selection mark, or -1.
int SelectionMark(HWND list);
