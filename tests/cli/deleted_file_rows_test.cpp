#include "deleted_file_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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
    NameDraft& sub = entry.AddName(row.name, row.size);
    sub.RecoveryStatus = row.status;
    sub.parentRecord = row.parent;
    sub.parentSequence = 1;  // the sequence of the directories below
    entry.Runs(row.runs);
  }
  ASSERT_GE(entry.Append(Shown.catalog), 0);
}

// threads 0: as the console tool writes it (streamed, at the scan's count
// of threads); otherwise in chunks of perChunk entries made on threads.
std::string Listing(int threads = 0, int perChunk = 0) {
  std::string path = testing::TempDir() + "torvellin-cli.listing.txt";
  FILE* out = std::fopen(path.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  if (threads == 0)
    WriteDeletedFileList(out, Files());
  else
    WriteDeletedFileList(out, Files(), threads, perChunk);
  std::fclose(out);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DeletedFileRowsTest, WritesTheCellsOfTheList) {
  ReserveCatalogFor(Shown.catalog, 16);
  NameDraft root{}, temp{}, odd{}, moved{};
  root.name = u"";
  root.ownRecord = 5;
  temp.name = u"Temp";
  temp.ownRecord = 40;
  temp.parentRecord = 5;  // a path is known only up to the root
  temp.parentSequence = 5;
  // A directory name goes out as a file name does: escaped, in UTF-8.
  odd.name = u"tab\tdir \u00E9\U0001F600";
  odd.ownRecord = 41;
  odd.parentRecord = 40;
  odd.parentSequence = 1;
  moved.name = u"Moved";
  moved.ownRecord = 42;
  moved.parentRecord = 5;
  moved.parentSequence = 5;
  Shown.catalog.AppendDirectoryRecord(root, 5, true);
  Shown.catalog.AppendDirectoryRecord(temp, 1, true);
  Shown.catalog.AppendDirectoryRecord(odd, 1, true);
  Shown.catalog.AppendDirectoryRecord(moved, 3, true);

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
    NameDraft& sub = entry.AddName(NameString(u"lone") + char16_t(0xD83D) + u".txt");
    sub.parentRecord = 40;
    sub.parentSequence = 1;
    ASSERT_GE(entry.Append(Shown.catalog), 0);
  }
  // The same directories again, between others: each row shows its own.
  AddEntry({{"deep.txt", {}, 0, 0, 41}, {"top.txt", {}, 0, 0, 5}, {"again.txt", {}, 0, 0, 40}});
  AddEntry({{"deeper.txt", {}, 0, 0, 41}, {"gone-dir.txt", {}, 0, 0, 99}});
  {
    // Record 42 is another directory now (sequence 3, not 2): the name keeps
    // the number, not that directory's path.
    CatalogEntryBuilder entry;
    for (const auto& [name, sequence] : {std::pair<const char*, uint16_t>{"stale.txt", 2},
                                         std::pair<const char*, uint16_t>{"fresh.txt", 3}}) {
      NameDraft& sub = entry.AddName(name, 0);
      sub.parentRecord = 42;
      sub.parentSequence = sequence;
    }
    ASSERT_GE(entry.Append(Shown.catalog), 0);
  }
  BuildDirectoryPaths(Shown.catalog);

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
            "7\t0\tlone\uFFFD.txt\tGOOD\t0\t0\t0\t\\Temp\n"
            "8\t0\tdeep.txt\tGOOD\t0\t0\t0\t\\Temp\\tab\\tdir \u00E9\U0001F600\n"
            "8\t1\ttop.txt\tGOOD\t0\t0\t0\t\\\n"
            "8\t2\tagain.txt\tGOOD\t0\t0\t0\t\\Temp\n"
            "9\t0\tdeeper.txt\tGOOD\t0\t0\t0\t\\Temp\\tab\\tdir \u00E9\U0001F600\n"
            "9\t1\tgone-dir.txt\tGOOD\t0\t0\t0\tMFT 99\n"
            "10\t0\tstale.txt\tGOOD\t0\t0\t0\tMFT 42\n"
            "10\t1\tfresh.txt\tGOOD\t0\t0\t0\t\\Moved\n");
  // Made in chunks on threads, the rows are the same bytes, whatever the
  // chunks' size and the threads' count.
  const std::string whole = Listing();
  for (int threads : {2, 3, 8})
    for (int perChunk : {1, 2, 5, 64})
      EXPECT_EQ(Listing(threads, perChunk), whole) << threads << " threads, " << perChunk;
  Shown.catalog.ClearCatalog();
  Shown.catalog.ClearDirectoryTable();
}

}  // namespace
