#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "app_state.h"
#include "catalog.h"
#include "directory_paths.h"
#include "list_cells.h"
#include "row_rules.h"
#include "views.h"

namespace {

enum Column { Filename, TableId, SubId, RecoveryStatusColumn, Size, Sector, Fragments, Directory };

void WriteNumberCell(HWND list, int row, int column, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void WriteNumberCell(HWND list, int row, int column, const char* format, ...) {
  char text[64];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  WriteCellText(list, row, column, text);
}

void CountIntoExtensionRow(const char* extension) {
  if (!CountIntoTypeRow(extension)) AppendTypeRow(extension);
}

// One listed sub-entry becomes one row, and counts into the type list while
// the group rows are fresh.
void AppendFileRow(void*, int entry, int sub) {
  const SubEntry& file = Catalog[entry].subEntries[sub];
  const bool counting = TypeGroupsComplete == 0;
  if (counting) CountIntoGroup(FileGroup::AllFiles);
  const int row = AppendRow(DeletedFileList, file.name);
  WriteNumberCell(DeletedFileList, row, TableId, "%d", entry);
  WriteNumberCell(DeletedFileList, row, SubId, "%d", sub);
  WriteNumberCell(DeletedFileList, row, Size, "%" PRIu64, file.dataSize);
  WriteNumberCell(DeletedFileList, row, Sector, "%" PRIu32, FirstClusterOf(file));
  WriteNumberCell(DeletedFileList, row, Fragments, "%" PRId32, file.runCount);
  const RowGrade grade = GradeOfRow(file);
  WriteCellText(DeletedFileList, row, RecoveryStatusColumn, grade.text);
  if (counting) CountIntoGroup(grade.group);
  char directory[DirectoryPathSize];
  WriteCellText(DeletedFileList, row, Directory, LookupDirectoryPath(file.parentRecord, directory));
  if (counting) CountIntoExtensionRow(file.extension);
}

void SetRedraw(BOOL redraw) {
  SendMessageA(DeletedFileList, WM_SETREDRAW, redraw, 0);
  SendMessageA(FileTypeList, WM_SETREDRAW, redraw, 0);
}

}  // namespace

void FillDeletedFileList(const char* filter) {
  // Redrawing after every one of up to 198420 rows would take minutes.
  SetRedraw(FALSE);
  const int32_t count = CatalogCount < 0 ? 0 : CatalogCount;
  VisitListedSubEntries(Catalog, count, filter, AppendFileRow, nullptr);
  SetRedraw(TRUE);
  InvalidateRect(DeletedFileList, nullptr, TRUE);
  InvalidateRect(FileTypeList, nullptr, TRUE);
}
