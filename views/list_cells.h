#pragma once
// Reading and writing the cell texts of a report list.

#include <windows.h>

#include <cstddef>

#include "name_text.h"

// Copies the text of the cell into buffer (always terminated; empty when the
// cell does not exist).
void ReadCellText(HWND list, int row, int column, char* buffer, size_t size);
// The same in UTF-16, size units: how a name or an extension is read back.
void ReadCellText(HWND list, int row, int column, NameChar* buffer, size_t size);

// The cell's text as a decimal number (atoi): how a row's "TableID" and
// "SubID" name its file.
int ReadCellNumber(HWND list, int row, int column);

void WriteCellText(HWND list, int row, int column, const char* text);

// Appends a row with text in column 0 and an item parameter of 0; returns
// its index.
int AppendRow(HWND list, const char* text);
// The same with a text in UTF-16, kept by the list as it is.
int AppendRow(HWND list, const NameChar* text);

// The row that holds the selection mark, or -1.
int SelectionMark(HWND list);
