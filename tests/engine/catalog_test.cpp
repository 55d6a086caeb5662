#include "catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

bool AllZero(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

TEST(CatalogTest, ClearEmptiesEverySlotUsedAndLeavesTheDirectoryTable) {
  auto entry = std::make_unique<CatalogEntry>();
  std::strcpy(entry->subEntries[0].name, "x.txt");
  entry->subEntryCount = 1;
  entry->isResident = 1;
  ClearCatalog();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AppendCatalogEntry(*entry));
  ClearCatalog();
  ASSERT_TRUE(AppendCatalogEntry(*entry));  // a later scan fills fewer slots
  DirectoryCount = 1;
  std::strcpy(DirectoryTable[0].name, "kept");

  ClearCatalog();
  EXPECT_EQ(CatalogCount, 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(AllZero(&Catalog[i], sizeof(CatalogEntry))) << i;
  EXPECT_EQ(DirectoryCount, 1);
  EXPECT_STREQ(DirectoryTable[0].name, "kept");
  DirectoryCount = 0;
}

TEST(CatalogTest, DirectoryRecordsKeepLongNamesWholeAndStopWhenFull) {
  SubEntry sub{};
  const std::string longest(255, 'n');
  std::strcpy(sub.name, longest.c_str());
  sub.parentRecord = 0x1234;
  sub.ownRecord = 77;
  DirectoryCount = DirectoryCapacity - 1;
  std::memset(&DirectoryTable[DirectoryCount], 0x5A, sizeof(DirectoryRecord));
  ASSERT_TRUE(AppendDirectoryRecord(sub));
  const DirectoryRecord& record = DirectoryTable[DirectoryCapacity - 1];
  EXPECT_EQ(std::string(record.name), longest);
  EXPECT_TRUE(AllZero(record.name + 255, sizeof(record.name) - 255));
  EXPECT_EQ(record.parentRecordLow, 0x1234u);
  EXPECT_EQ(record.parentRecordHigh, 0u);
  EXPECT_EQ(record.ownRecord, 77u);
  EXPECT_FALSE(AppendDirectoryRecord(sub));
  EXPECT_EQ(DirectoryCount, DirectoryCapacity);
  DirectoryCount = 0;
}

}  // namespace
