#include "deleted_file_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog.h"
#include "directory_paths.h"

namespace {

struct Row {
  const char* name;
  std::vector<RunEntry> runs;
  uint16_t status;
  uint64_t size;
  uint64_t parent;
};

void AddEntry(const std::vector<Row>& rows) {
  static CatalogEntry entry;
  std::memset(&entry, 0, sizeof(entry));
  for (const Row& row : rows) {
    SubEntry& sub = entry.subEntries[entry.subEntryCount++];
    std::strcpy(sub.name, row.name);
    sub.runCount = static_cast<int32_t>(row.runs.size());
    for (size_t i = 0; i < row.runs.size(); ++i) sub.runs[i] = row.runs[i];
    sub.RecoveryStatus = row.status;
    sub.dataSize = row.size;
    sub.parentRecord = row.parent;
  }
  ASSERT_TRUE(AppendCatalogEntry(entry));
}

std::string Listing() {
  std::string path = testing::TempDir() + "torvellin-cli.listing.txt";
  FILE* out = std::fopen(path.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  WriteDeletedFileList(out);
  std::fclose(out);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DeletedFileRowsTest, WritesTheCellsOfTheList) {
  ClearCatalog();
  DirectoryCount = 2;
  std::memset(DirectoryTable, 0, 2 * sizeof(DirectoryRecord));
  DirectoryTable[1].ownRecord = 40;
  std::strcpy(DirectoryTable[1].name, "Temp");
  BuildDirectoryPaths();

  const std::vector<RunEntry> four{{100, 1}, {5, 1}, {5, 1}, {5, 1}};
  AddEntry({{"resident.txt", {}, 0, 5, 40}});
  AddEntry({{"one.bin", {{100, 8}}, 0, 32768, 40}, {"link.bin", four, 0, 32768, 77}});
  AddEntry({});  // a record without names gives no row
  AddEntry({{"three.bin", {{100, 1}, {5, 1}, {5, 1}}, 0, 3, 40},
            {"at-zero.bin", {{0, 1}, {5, 1}, {5, 1}, {5, 1}}, 0, 4, 40},
            {"high.bin", {{-16, 1}}, 0, 5000000000ull, 40}});
  AddEntry({{"intact.doc", four, StatusIntact, 1, 40}, {"gone.doc", {}, StatusDestroyed, 1, 40}});
  AddEntry({{"tab\there", {}, 0, 0, 40}, {"lines\r\nname", {}, 0, 0, 40}});

  EXPECT_EQ(Listing(),
            "TableID\tSubID\tFilename\tRecovery-Status\tSize\tSector\tFragments\tDirectory\n"
            "0\t0\tresident.txt\tGOOD\t5\t0\t0\t\\Temp\n"
            "1\t0\tone.bin\tPossible\t32768\t100\t1\t\\Temp\n"
            "1\t1\tlink.bin\tDifficulty\t32768\t100\t4\tMFT 77\n"
            "3\t0\tthree.bin\tPossible\t3\t100\t3\t\\Temp\n"
            "3\t1\tat-zero.bin\tGOOD\t4\t0\t4\t\\Temp\n"
            "3\t2\thigh.bin\tPossible\t5000000000\t4294967280\t1\t\\Temp\n"
            "4\t0\tintact.doc\tFile ok\t1\t100\t4\t\\Temp\n"
            "4\t1\tgone.doc\tFile - Destroyed\t1\t0\t0\t\\Temp\n"
            "5\t0\ttab\\there\tGOOD\t0\t0\t0\t\\Temp\n"
            "5\t1\tlines\\r\\nname\tGOOD\t0\t0\t0\t\\Temp\n");
  ClearCatalog();
  DirectoryCount = 0;
}

}  // namespace
