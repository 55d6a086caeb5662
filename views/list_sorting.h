#pragma once
// Sorting the rows of either list by one column.

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

// Sorts the rows of SortTarget by column with compare (CompareRowsAsText or
// CompareRowsAsNumbers). The deleted-file list sorts its own rows; the
// file-type list is sorted by the control, on keys read before the sort,
// since the control hands its comparator positions that need not match the
// rows while it sorts (under Wine they do not).
void SortRowsOfTarget(int column, PFNLVCOMPARE compare);

// A click on the header of column: flips its direction, shows the arrow and
// sorts list with compare.
void SortByColumnClick(HWND list, int column, PFNLVCOMPARE compare);

// Names and grades sort as texts, every other column as numbers.
PFNLVCOMPARE ComparisonForDeletedFileColumn(int column);
