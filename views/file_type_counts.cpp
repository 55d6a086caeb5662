/*
 * Keeps the type list's counts in step with the listed rows and turns a click on a type into a
 * filter. The group rows have to be there before counting, since TypeCounts counts each file into
 * row 0. Counting reads the cells back, adds the rows from a given index on and rewrites only what
 * changed. A click refills the deleted-file list with the clicked row's text as filter, then sorts
 * it.
 */
#include <cstdio>

#include "carved_rows.h"
#include "list_cells.h"
#include "list_sorting.h"
#include "views.h"

namespace {

constexpr int TextColumn = 0;
constexpr int CountColumn = 1;

int RowCount() { return static_cast<int>(SendMessageA(FileTypeList, LVM_GETITEMCOUNT, 0, 0)); }

void WriteCount(int row, int32_t count) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
  WriteCellText(FileTypeList, row, CountColumn, text);
}

void ShowOnlyType(const NameChar* text) {
  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
  FillDeletedFileList(text);
  RememberSelectedType(text);
  // SortRowsOfTarget sorts whichever list SortTarget names, and a header click on the type list
  // leaves it pointing there.
  SortTarget = DeletedFileList;
  // Only the names that begin with digits move: every other name is 0.
  ShowSortArrow(DeletedFileList, ColumnFilename, true);
  SortRowsOfTarget(ColumnFilename, CompareRowsAsNumbers);
}

}  // namespace

void AddGroupRows() {
  for (const char* text : FileGroupTexts) {
    const int row = AppendRow(FileTypeList, text);
    WriteCellText(FileTypeList, row, CountColumn, "0");
  }
  // After a search its finds have a group of their own.
  if (FilesInLists().carved.searched) {
    const int row = AppendRow(FileTypeList, CarvedFilesGroupText);
    WriteCellText(FileTypeList, row, CountColumn, "0");
  }
}

void CountTypesOfRows(const FileRows& rows, size_t first) {
  TypeCounts counts;
  const int existing = RowCount();
  NameChar text[1024];
  char count[1024];
  // The cells themselves hold the running totals: a row showing 12 that gains three of the new
  // rows is rewritten as 15.
  for (int row = 0; row < existing; ++row) {
    ReadCellText(FileTypeList, row, TextColumn, text, 1024);
    ReadCellText(FileTypeList, row, CountColumn, count, sizeof count);
    counts.AddExistingRow(text, static_cast<int32_t>(ParseCellNumber(count)));
  }
  const ListedFiles files = FilesInLists();
  for (size_t i = first; i < rows.size(); ++i) {
    // For a carved row entry indexes the finds, otherwise the catalogue, so this test has to come
    // before either lookup.
    if (IsCarvedRow(files, rows[i]))
      counts.CountCarved(files.carved.files[static_cast<size_t>(rows[i].entry)].extension);
    else
      counts.Count(files.scan.catalog, files.scan.catalog.Catalog()[rows[i].entry], rows[i].sub);
  }
  for (size_t row = 0; row < counts.RowCount(); ++row) {
    if (!counts.Changed(row)) continue;
    // Rows were added in list order, so below existing both indices agree; with 5 existing rows,
    // row 5 is the first one appended.
    const int index = static_cast<int>(row) < existing
                          ? static_cast<int>(row)
                          : AppendRow(FileTypeList, counts.TextOf(row).c_str());
    WriteCount(index, counts.CountOf(row));
  }
}

LRESULT OnFileTypeListNotify(HWND, NMHDR* notification) {
  if (notification->code == LVN_COLUMNCLICK) {
    const int column = reinterpret_cast<NMLISTVIEW*>(notification)->iSubItem;
    SortByColumnClick(FileTypeList, column,
                      column == TextColumn ? CompareRowsAsText : CompareRowsAsNumbers);
    return 0;
  }
  if (notification->code == NM_CLICK) {
    const int row = SelectionMark(FileTypeList);
    if (row < 0) return 1;
    NameChar text[1024];
    ReadCellText(FileTypeList, row, TextColumn, text, 1024);
    ShowOnlyType(text);
    return 1;
  }
  return 0;
}
