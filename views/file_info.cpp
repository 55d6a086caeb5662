#include "file_info.h"

#include <cstdlib>
#include <cstring>

#include "catalog.h"
#include "directory_paths.h"
#include "file_data.h"
#include "list_cells.h"
#include "row_rules.h"
#include "views.h"

namespace {

constexpr int SectorColumn = 5;
constexpr int TableIdColumn = 1;
constexpr int SubIdColumn = 2;

bool IsCatalogued(int entry, int sub) {
  return entry >= 0 && entry < CatalogCount && sub >= 0 && sub < Catalog[entry].subEntryCount;
}

int ReadCellNumber(HWND list, int row, int column) {
  char text[1024];
  ReadCellText(list, row, column, text, sizeof text);
  return std::atoi(text);
}

}  // namespace

std::string FormatFileTime(FILETIME time) {
  const uint64_t value = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  char text[FileTimeTextSize];
  return FormatFileTimeText(value, text, sizeof text);
}

void ShowFileInfo(int entry, int sub) {
  if (!IsCatalogued(entry, sub)) return;
  const SubEntry& file = Catalog[entry].subEntries[sub];
  char directory[DirectoryPathSize];
  LookupDirectoryPath(file.parentRecord, directory);
  char text[2048];
  BuildFileInfoText(file, directory, text, sizeof text);
  SetWindowTextA(InfoPane, text);
}

void ShowFilePreview(int entry, int row) {
  // One more byte than the buffer, so that 1024 non-zero bytes still end.
  uint8_t preview[MftRecordSize + 1] = {};
  if (entry >= 0 && entry < CatalogCount) {
    const CatalogEntry& record = Catalog[entry];
    if (record.isResident) {
      if (record.residentData != nullptr)
        std::memcpy(preview, record.residentData,
                    record.residentSize < MftRecordSize ? record.residentSize : MftRecordSize);
    } else {
      char sector[1024];
      ReadCellText(DeletedFileList, row, SectorColumn, sector, sizeof sector);
      ReadClusterBytes(preview, std::strtoll(sector, nullptr, 10));
    }
  }
  SetWindowTextA(PreviewPane, reinterpret_cast<const char*>(preview));
}

void ShowSelectedFile() {
  const int row = SelectionMark(DeletedFileList);
  if (row < 0) return;
  const int sub = ReadCellNumber(DeletedFileList, row, SubIdColumn);
  const int entry = ReadCellNumber(DeletedFileList, row, TableIdColumn);
  if (!IsCatalogued(entry, sub)) return;
  ShowFilePreview(entry, row);
  ShowFileInfo(entry, sub);
}
