#pragma once
// Sorting the rows of either list by one column.

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

// Sorts the rows of SortTarget by column with compare (CompareRowsAsText or
// CompareRowsAsNumbers). The cells are read before the sort and the
// comparisons run on those keys: the list control hands its comparator
// positions that need not match the rows while it sorts (under Wine they
// do not).
void SortRowsOfTarget(int column, PFNLVCOMPARE compare);

// A click on the header of column: flips its direction, shows the arrow and
// sorts list with compare.
void SortByColumnClick(HWND list, int column, PFNLVCOMPARE compare);
