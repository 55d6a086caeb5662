#include "deleted_file_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_builder.h"
#include "directory_paths.h"

namespace {

// What the rows show: a scan made by hand and the finds of a search.
ScanResult Shown;
CarveResult Finds;
ListedFiles Files() { return {Shown, Finds}; }

struct Row {
  const char* name;
  std::vector<RunEntry> runs;
  uint16_t status;
  uint64_t size;
  uint64_t parent;
};

void AddEntry(const std::vector<Row>& rows) {
  CatalogEntryBuilder entry;
  for (const Row& row : rows) {
    SubEntry& sub = entry.AddName(row.name, row.size);
    sub.RecoveryStatus = row.status;
    sub.parentRecord = row.parent;
    entry.Runs(row.runs);
  }
  ASSERT_GE(entry.Append(Shown.catalog), 0);
}

std::string Listing() {
  std::string path = testing::TempDir() + "torvellin-cli.listing.txt";
  FILE* out = std::fopen(path.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  WriteDeletedFileList(out, Files());
  std::fclose(out);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DeletedFileRowsTest, WritesTheCellsOfTheList) {
  ReserveCatalogFor(Shown.catalog, 16);
  SubEntry root{}, temp{};
  root.name = u"";
  root.ownRecord = 5;
  temp.name = u"Temp";
  temp.ownRecord = 40;
  temp.parentRecord = 5;  // a path is known only up to the root
  temp.parentSequence = 5;
  Shown.catalog.AppendDirectoryRecord(root, 5, true);
  Shown.catalog.AppendDirectoryRecord(temp, 1, true);
  BuildDirectoryPaths(Shown.catalog);

  const std::vector<RunEntry> four{{100, 1}, {5, 1}, {5, 1}, {5, 1}};
  AddEntry({{"resident.txt", {}, 0, 5, 40}});
  AddEntry({{"one.bin", {{100, 8}}, 0, 32768, 40}, {"link.bin", four, 0, 32768, 77}});
  AddEntry({});  // a record without names gives no row
  AddEntry({{"three.bin", {{100, 1}, {5, 1}, {5, 1}}, 0, 3, 40},
            {"at-zero.bin", {{0, 1}, {5, 1}, {5, 1}, {5, 1}}, 0, 4, 40},
            {"high.bin", {{0x100000010, 1}}, 0, 5000000000ull, 40}});
  AddEntry({{"intact.doc", four, StatusIntact, 1, 40}, {"gone.doc", {}, StatusDestroyed, 1, 40}});
  AddEntry({{"tab\there", {}, 0, 0, 40}, {"lines\r\nname", {}, 0, 0, 40}});
  // Control characters would act on the terminal; every other character
  // goes out as UTF-8, on every system.
  AddEntry({{"esc\x1b[31mred", {}, 0, 0, 40},
            {"bell\a\x01\x1f", {}, 0, 0, 40},
            {"del\x7f", {}, 0, 0, 40},
            {"caf\u00E9 \u041E\u0442\u0447\u0451\u0442 \u6587\u6863 \U0001F600~", {}, 0, 0, 40}});
  {
    // An unpaired surrogate has no UTF-8: it is written as U+FFFD.
    CatalogEntryBuilder entry;
    entry.AddName(NameString(u"lone") + char16_t(0xD83D) + u".txt").parentRecord = 40;
    ASSERT_GE(entry.Append(Shown.catalog), 0);
  }

  EXPECT_EQ(Listing(),
            "TableID\tSubID\tFilename\tRecovery-Status\tSize\tSector\tFragments\tDirectory\n"
            "0\t0\tresident.txt\tGOOD\t5\t0\t0\t\\Temp\n"
            "1\t0\tone.bin\tPossible\t32768\t100\t1\t\\Temp\n"
            "1\t1\tlink.bin\tDifficulty\t32768\t100\t4\tMFT 77\n"
            "3\t0\tthree.bin\tPossible\t3\t100\t3\t\\Temp\n"
            "3\t1\tat-zero.bin\tGOOD\t4\t0\t4\t\\Temp\n"
            "3\t2\thigh.bin\tPossible\t5000000000\t4294967312\t1\t\\Temp\n"
            "4\t0\tintact.doc\tFile ok\t1\t100\t4\t\\Temp\n"
            // A name without runs of its own shows the runs of the data it shares.
            "4\t1\tgone.doc\tFile - Destroyed\t1\t100\t4\t\\Temp\n"
            "5\t0\ttab\\there\tGOOD\t0\t0\t0\t\\Temp\n"
            "5\t1\tlines\\r\\nname\tGOOD\t0\t0\t0\t\\Temp\n"
            "6\t0\tesc\\x1b[31mred\tGOOD\t0\t0\t0\t\\Temp\n"
            "6\t1\tbell\\x07\\x01\\x1f\tGOOD\t0\t0\t0\t\\Temp\n"
            "6\t2\tdel\\x7f\tGOOD\t0\t0\t0\t\\Temp\n"
            "6\t3\tcaf\u00E9 \u041E\u0442\u0447\u0451\u0442 \u6587\u6863 "
            "\U0001F600~\tGOOD\t0\t0\t0\t\\Temp\n"
            "7\t0\tlone\uFFFD.txt\tGOOD\t0\t0\t0\t\\Temp\n");
  Shown.catalog.ClearCatalog();
  Shown.catalog.ClearDirectoryTable();
}

}  // namespace
