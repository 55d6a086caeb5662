#pragma once
// The rows that DeletedFileList shows. The list is virtual: the control
// holds only their number and asks for each cell's text when it needs it.

#include "file_rows.h"

// The rows in display order.
FileRows& ListedRows();

// Gives the list the number of rows there are now and redraws it.
void ShowListedRows();

// Sorts the rows; the selection, the focus and the selection mark stay on
// the files they were on, as they do when a list sorts its own items.
void SortListedRows(int column, SortKind kind, bool ascending);
