#include <cstdio>
#include <cstring>

#include "bulk_recovery.h"
#include "list_cells.h"
#include "list_sorting.h"
#include "row_rules.h"
#include "views.h"

namespace {

constexpr int TextColumn = 0;
constexpr int CountColumn = 1;
constexpr int GroupCount = 5;

// Counts live only as the texts of column 1: read, add one, write back.
void IncrementCount(int row) {
  char text[1024];
  ReadCellText(FileTypeList, row, CountColumn, text, sizeof text);
  const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(ParseCellNumber(text)) + 1u);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
  WriteCellText(FileTypeList, row, CountColumn, text);
}

int RowCount() { return static_cast<int>(SendMessageA(FileTypeList, LVM_GETITEMCOUNT, 0, 0)); }

void RememberSelectedType(const char* text) {
  std::snprintf(RecoverySelection.extension, sizeof RecoverySelection.extension, "%s", text);
}

void ShowOnlyType(const char* text) {
  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
  FillDeletedFileList(text);
  RememberSelectedType(text);
  SortTarget = DeletedFileList;
  ShowSortArrow(DeletedFileList, 0, true);
  SortRowsOfTarget(0, CompareRowsAsNumbers);
}

}  // namespace

void AddGroupRows() {
  for (const char* text : FileGroupTexts) {
    const int row = AppendRow(FileTypeList, text);
    WriteCellText(FileTypeList, row, CountColumn, "0");
  }
}

void AppendTypeRow(const char* text) {
  const int row = AppendRow(FileTypeList, text);
  WriteCellText(FileTypeList, row, CountColumn, "1");
}

void CountIntoGroup(FileGroup group) {
  const int row = static_cast<int>(group);
  if (row >= 0 && row < GroupCount) IncrementCount(row);
}

bool CountIntoTypeRow(const char* extension) {
  const int rows = RowCount();
  char text[1024];
  for (int row = 0; row < rows; ++row) {
    ReadCellText(FileTypeList, row, TextColumn, text, sizeof text);
    if (EqualIgnoringCase(text, extension)) {
      IncrementCount(row);
      return true;
    }
  }
  return false;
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
    char text[1024];
    ReadCellText(FileTypeList, row, TextColumn, text, sizeof text);
    ShowOnlyType(text);
    return 1;
  }
  return 0;
}
