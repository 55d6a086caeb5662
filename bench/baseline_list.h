#pragma once
// The deleted-file list as it was before it became virtual: one list item
// per row with every cell text set, the type counts found by a linear
// search of the type rows, and the control's own sort on keys read from the
// cells. Kept as the bench's baseline, on lists of its own.

#include <windows.h>

#include "catalog.h"

namespace baseline {

// Creates the two lists (ids 25400 and 25401) as children of parent.
// The old lists, showing catalog.
void CreateLists(HINSTANCE instance, HWND parent, const DeletedFileCatalog& catalog);
HWND DeletedList();
HWND TypeList();

// The fill that ends a scan: group rows, then every row with counting.
void FillAfterScan();

// A click on the type row with text: refill under it, then the sort by
// column 0 as numbers.
void ClickTypeRow(const char* text);

// A click on the header of column of the deleted-file list.
void ClickColumn(int column);

}  // namespace baseline
