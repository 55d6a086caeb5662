/*
 * Fills two list controls from a catalogue and sorts the file rows, keeping all state in file-wide
 * variables, so there is one pair of lists at a time. CreateLists must run first, because it sets
 * Shown and both handles. FillAfterScan and ClickTypeRow go through Fill, which has AppendFileRow
 * called for the listed sub-entries; Counting decides whether these also raise the numbers in
 * Types. The click functions then set Target and sort it, with TakeSortKeys copying the cells out
 * before the control starts comparing.
 */
#include "baseline_list.h"

#include <commctrl.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalog.h"
#include "directory_paths.h"
#include "file_data.h"
#include "name_order.h"
#include "name_text.h"
#include "report_list.h"
#include "row_rules.h"
#include "text_compare.h"

namespace baseline {
namespace {

HWND Deleted;
HWND Types;
// One direction per column, all false at first. ClickColumn flips the entry before it sorts, so
// the first click on a column sorts it ascending.
bool Ascending[8];
HWND Target;

void ReadCellText(HWND list, int row, int column, char* buffer, size_t size) {
  // Left empty if the control writes nothing. size must be at least 1.
  buffer[0] = '\0';
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = static_cast<int>(size);
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  buffer[size - 1] = '\0';
}

void WriteCellText(HWND list, int row, int column, const char* text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int AppendRow(HWND list, const char* text) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // An index equal to the present count puts the row at the end.
  item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<char*>(text);
  item.lParam = 0;
  return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

int RowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

void IncrementCount(int row) {
  char text[1024];
  ReadCellText(Types, row, 1, text, sizeof text);
  // The count lives only in the cell: "41" is read and "42" written back. Adding unsigned avoids
  // signed overflow, so 2147483647 goes on to -2147483648.
  const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(ParseCellNumber(text)) + 1u);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
  WriteCellText(Types, row, 1, text);
}

// The group's number is used as its row, so the group rows must stay on top of Types in that
// order. Values outside 0 to 4 are not counted.
void CountIntoGroup(FileGroup group) {
  const int row = static_cast<int>(group);
  if (row >= 0 && row < 5) IncrementCount(row);
}

bool CountIntoTypeRow(const char* extension) {
  const int rows = RowCount(Types);
  char text[1024];
  for (int row = 0; row < rows; ++row) {
    ReadCellText(Types, row, 0, text, sizeof text);
    if (EqualIgnoringCase(text, extension)) {
      IncrementCount(row);
      return true;
    }
  }
  return false;
}

// Starts at 1, for the file whose extension had no row yet.
void AppendTypeRow(const char* text) {
  const int row = AppendRow(Types, text);
  WriteCellText(Types, row, 1, "1");
}

// Declared apart from the definition because GCC takes an attribute in this position only on a
// declaration. It lets the compiler check the arguments against format.
void WriteNumberCell(HWND list, int row, int column, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void WriteNumberCell(HWND list, int row, int column, const char* format, ...) {
  // A 64-bit number needs at most 20 characters and the terminator.
  char text[64];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  WriteCellText(list, row, column, text);
}

bool Counting = false;
// The catalogue the old lists show.
const DeletedFileCatalog* Shown = nullptr;

// While Counting is set, one file can raise three counts: all files, the group of its grade and
// its extension. Columns 1 and 2 keep the catalogue indexes, which still identify the file after a
// sort has moved the row.
void AppendFileRow(void*, int entry, int sub) {
  const SubEntry& file = Shown->Catalog()[entry].subEntries[sub];
  if (Counting) CountIntoGroup(FileGroup::AllFiles);
  // The old list held single-byte texts; UTF-8 stands in for them here.
  const int row = AppendRow(Deleted, Utf8Of(Shown->NameText(file)).c_str());
  WriteNumberCell(Deleted, row, 1, "%d", entry);
  WriteNumberCell(Deleted, row, 2, "%d", sub);
  // Size, first cluster and runs are the data's, which a hard link shares.
  const SubEntry& data = DataHolderOf(Shown->Catalog()[entry], sub);
  WriteNumberCell(Deleted, row, 4, "%" PRIu64, data.dataSize);
  WriteNumberCell(Deleted, row, 5, "%" PRId64, FirstClusterOf(*Shown, data));
  WriteNumberCell(Deleted, row, 6, "%" PRId32, data.runCount);
  const RowGrade grade = GradeOfRow(*Shown, Shown->Catalog()[entry], sub);
  WriteCellText(Deleted, row, 3, grade.text);
  if (Counting) CountIntoGroup(grade.group);
  NameString directory;
  WriteCellText(Deleted, row, 7,
                Utf8Of(LookupDirectoryPath(*Shown, file.parentRecord, directory)).c_str());
  NameString scratch;
  const std::string extension = Utf8Of(Shown->Extension(file, scratch));
  if (Counting && !CountIntoTypeRow(extension.c_str())) AppendTypeRow(extension.c_str());
}

void SetRedraw(BOOL redraw) {
  SendMessageA(Deleted, WM_SETREDRAW, redraw, 0);
  SendMessageA(Types, WM_SETREDRAW, redraw, 0);
}

void Fill(const char* filter) {
  SetRedraw(FALSE);
  const NameString name = filter != nullptr ? NameFromUtf8(filter) : NameString();
  VisitListedSubEntries(*Shown, Shown->CatalogCount(), filter != nullptr ? name.c_str() : nullptr,
                        AppendFileRow, nullptr);
  SetRedraw(TRUE);
  // The rows added while redrawing was off still have to be painted.
  InvalidateRect(Deleted, nullptr, TRUE);
  InvalidateRect(Types, nullptr, TRUE);
}

struct SortKey {
  // Longer cells are cut to SortKeyLength characters.
  char text[SortKeyLength + 1];
};
std::vector<SortKey> SortKeys;
// Names sort in the order of today's list, on keys of the whole cell.
std::vector<std::string> NameKeys;
int SortKeyCount;

const char* KeyOf(LPARAM row) {
  return (row >= 0 && row < SortKeyCount) ? SortKeys[static_cast<size_t>(row)].text : "";
}

// row1 and row2 are the lParam values TakeSortKeys stored, not current positions.
int CALLBACK CompareAsText(LPARAM row1, LPARAM row2, LPARAM column) {
  const int order =
      column == 0 && Target == Deleted
          ? NameKeys[static_cast<size_t>(row1)].compare(NameKeys[static_cast<size_t>(row2)])
          : std::strncmp(KeyOf(row1), KeyOf(row2), SortKeyLength);
  // Reduced to -1, 0 or 1 first, since negating the smallest int would overflow.
  const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
  return Ascending[column] ? sign : -sign;
}

int CALLBACK CompareAsNumbers(LPARAM row1, LPARAM row2, LPARAM column) {
  return CompareNumberKeys(ParseCellNumber(KeyOf(row1)), ParseCellNumber(KeyOf(row2)),
                           Ascending[column]);
}

void TakeSortKeys(HWND list, int column) {
  SortKeyCount = RowCount(list);
  SortKeys.resize(static_cast<size_t>(SortKeyCount));
  // Empty for every other sort, which is what the loop below tests.
  NameKeys.assign(list == Deleted && column == 0 ? static_cast<size_t>(SortKeyCount) : 0, {});
  for (int row = 0; row < SortKeyCount; ++row) {
    SortKey& key = SortKeys[static_cast<size_t>(row)];
    ReadCellText(list, row, column, key.text, sizeof key.text);
    if (!NameKeys.empty()) {
      char name[1024];
      ReadCellText(list, row, column, name, sizeof name);
      NameKeys[static_cast<size_t>(row)] = NameSortKey(NameFromUtf8(name).c_str());
    }
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // Renumbered before each sort: a row moved from 3 to 0 still carries 3, while its new key is
    // at 0.
    item.lParam = row;
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
}

void SortRowsOfTarget(int column, PFNLVCOMPARE compare) {
  HWND list = Target;
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  TakeSortKeys(list, column);
  SendMessageA(list, LVM_SORTITEMS, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(compare));
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

}  // namespace

void CreateLists(HINSTANCE instance, HWND parent, const DeletedFileCatalog& catalog) {
  // Only the address is kept, so the catalogue must outlive the lists, but it may be filled later.
  Shown = &catalog;
  Deleted = CreateReportList(instance, parent, 25400, 200, 133, 800, 300);
  const char* const headers[] = {"Filename", "TableID", "SubID",     "Recovery-Status",
                                 "Size",     "Sector",  "Fragments", "Directory"};
  // Width 0 hides the two index columns, while their texts stay readable.
  const int widths[] = {300, 0, 0, 150, 70, 70, 70, 70};
  for (int i = 0; i < 8; ++i) AddListColumn(Deleted, i, headers[i], widths[i]);
  Types = CreateReportList(instance, parent, 25401, 0, 133, 200, 300);
  AddListColumn(Types, 0, "Dateityp", 140);
  AddListColumn(Types, 1, "Anzahl", 50);
}

HWND DeletedList() { return Deleted; }
HWND TypeList() { return Types; }

void FillAfterScan() {
  SendMessageA(Types, LVM_DELETEALLITEMS, 0, 0);
  SendMessageA(Deleted, LVM_DELETEALLITEMS, 0, 0);
  for (const char* text : FileGroupTexts) {
    const int row = AppendRow(Types, text);
    WriteCellText(Types, row, 1, "0");
  }
  Counting = true;
  Fill(nullptr);
  Counting = false;
}

// Counting is off here, so the type counts stay as they were. Ascending[0] is used without being
// flipped: descending until column 0 has been clicked.
void ClickTypeRow(const char* text) {
  SendMessageA(Deleted, LVM_DELETEALLITEMS, 0, 0);
  Fill(text);
  Target = Deleted;
  SortRowsOfTarget(0, CompareAsNumbers);
}

void ClickColumn(int column) {
  // column must be 0 to 7.
  Ascending[column] = !Ascending[column];
  Target = Deleted;
  const bool text = column == 0 || column == 3;
  SortRowsOfTarget(column, text ? CompareAsText : CompareAsNumbers);
}

}  // namespace baseline
