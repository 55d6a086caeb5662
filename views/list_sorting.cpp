/*
 * Sorts either list by a column, in the direction kept for that column. A header click flips the
 * direction, makes the list the SortTarget and hands over to SortRowsOfTarget. The deleted-file
 * list goes on to SortListedRows; for the other list the cells are first copied into SortKeys, and
 * the control then calls the comparators, which look up those keys by item parameter.
 */
#include "list_sorting.h"

#include <vector>

#include "list_cells.h"
#include "listed_rows.h"
#include "row_rules.h"
#include "views.h"

// Indexed by column number alone, so the lists share directions: a click on column 1 of one flips
// column 1 of the other.
bool ColumnSortAscending[8];
HWND SortTarget;

namespace {

constexpr int ColumnCount = 8;
// Cell texts of the column being sorted, by row position before the sort.
std::vector<NameString> SortKeys;
int SortKeyCount;

const NameChar* KeyOf(LPARAM row) {
  return (row >= 0 && row < SortKeyCount) ? SortKeys[static_cast<size_t>(row)].c_str() : u"";
}

bool AscendingFor(LPARAM column) {
  return column >= 0 && column < ColumnCount && ColumnSortAscending[column];
}

int RowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

// Takes the cell of every row as its key and numbers the rows in their item
// parameters, which is what the sort hands back to the comparator.
void TakeSortKeys(HWND list, int column) {
  SortKeyCount = RowCount(list);
  // A negative count would turn into a huge size in the cast below.
  if (SortKeyCount < 0) SortKeyCount = 0;
  SortKeys.resize(static_cast<size_t>(SortKeyCount));
  for (int row = 0; row < SortKeyCount; ++row) {
    NameChar text[1024];
    ReadCellText(list, row, column, text, 1024);
    SortKeys[static_cast<size_t>(row)].assign(text, SortKeyUnits(text));
    // Renumbered before every sort, because the last sort moved the parameters along with their
    // rows: row 0 may still carry 7.
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = row;
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
}

void SortControlRows(HWND list, int column, PFNLVCOMPARE compare) {
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  TakeSortKeys(list, column);
  SendMessageA(list, LVM_SORTITEMS, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(compare));
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

}  // namespace

PFNLVCOMPARE ComparisonForDeletedFileColumn(int column) {
  return (column == ColumnFilename || column == ColumnRecoveryStatus) ? CompareRowsAsText
                                                                      : CompareRowsAsNumbers;
}

int CALLBACK CompareRowsAsText(LPARAM row1, LPARAM row2, LPARAM column) {
  return CompareTextKeys(KeyOf(row1), KeyOf(row2), AscendingFor(column));
}

int CALLBACK CompareRowsAsNumbers(LPARAM row1, LPARAM row2, LPARAM column) {
  return CompareNumberKeys(ParseCellNumber(KeyOf(row1)), ParseCellNumber(KeyOf(row2)),
                           AscendingFor(column));
}

void SortRowsOfTarget(int column, PFNLVCOMPARE compare) {
  if (SortTarget != DeletedFileList) {
    SortControlRows(SortTarget, column, compare);
    return;
  }
  // Here compare only selects the kind and is not called; anything but CompareRowsAsText means
  // numbers.
  const SortKind kind = compare == CompareRowsAsText ? SortKind::Text : SortKind::Number;
  SortListedRows(column, kind, AscendingFor(column));
}

void SortByColumnClick(HWND list, int column, PFNLVCOMPARE compare) {
  if (column < 0 || column >= ColumnCount) return;
  // Flipped before sorting, since the sort reads the flag: false becomes true, and this click
  // sorts ascending.
  ColumnSortAscending[column] = !ColumnSortAscending[column];
  SortTarget = list;
  ShowSortArrow(list, column, ColumnSortAscending[column]);
  SortRowsOfTarget(column, compare);
}
