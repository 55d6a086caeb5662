#include "catalog.h"

#include <cstring>

CatalogEntry Catalog[CatalogCapacity];
int32_t CatalogCount = 0;
char ScanDriveLetter = 0;

DirectoryRecord DirectoryTable[DirectoryCapacity];
int32_t DirectoryCount = 0;

namespace {
// Slots at or above this index have never been written since the last clear,
// so they are still zero. Clearing only the used ones keeps the untouched
// pages of the 200 MB table out of memory.
int32_t SlotsWritten = 0;
}  // namespace

void ClearCatalog() {
  std::memset(Catalog, 0, sizeof(CatalogEntry) * static_cast<size_t>(SlotsWritten));
  SlotsWritten = 0;
  CatalogCount = 0;
}

bool AppendCatalogEntry(const CatalogEntry& entry) {
  if (CatalogCount < 0 || CatalogCount >= CatalogCapacity) return false;
  Catalog[CatalogCount] = entry;
  ++CatalogCount;
  if (CatalogCount > SlotsWritten) SlotsWritten = CatalogCount;
  return true;
}

bool AppendDirectoryRecord(const SubEntry& sub) {
  if (DirectoryCount < 0 || DirectoryCount >= DirectoryCapacity) return false;
  DirectoryRecord& record = DirectoryTable[DirectoryCount];
  record.parentRecordLow = static_cast<uint32_t>(sub.parentRecord);
  record.parentRecordHigh = static_cast<uint32_t>(sub.parentRecord >> 32);
  record.ownRecord = static_cast<uint32_t>(sub.ownRecord);
  // At most 259 characters; shorter names are padded with zeros.
  size_t length = strnlen(sub.name, sizeof(record.name));
  std::memset(record.name, 0, sizeof(record.name));
  std::memcpy(record.name, sub.name, length);
  ++DirectoryCount;
  return true;
}
