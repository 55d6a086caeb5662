// One grade per file, read through every place that shows or uses it: the
// list's cells, the details pane, the type-list counts and the rows a click
// on a group lists, Recover All's grade boxes and the console tool's row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bulk_recovery.h"
#include "catalog_builder.h"
#include "deleted_file_rows.h"
#include "file_rows.h"
#include "row_rules.h"

namespace {

// What the rows show: a scan made by hand and the finds of a search.
ScanResult Shown;
CarveResult Finds;
ListedFiles Files() { return {Shown, Finds}; }

struct GradeCase {
  const char* label;
  std::vector<RunEntry> runs;  // of the name that holds the data
  bool hardLink;               // the row is a second name without runs of its own
  const char* listWord;
  const char* paneWord;
  FileGroup group;
};

const GradeCase kCases[] = {
    {"0 runs", {}, false, "GOOD", "GOOD", FileGroup::GoodFiles},
    {"1 run", {{100, 2}}, false, "Possible", "Possible", FileGroup::PossibleFiles},
    {"2 runs", {{100, 2}, {10, 1}}, false, "Possible", "Possible", FileGroup::PossibleFiles},
    {"3 runs",
     {{100, 2}, {10, 1}, {10, 1}},
     false,
     "Possible",
     "Possible",
     FileGroup::PossibleFiles},
    {"4 runs",
     {{100, 2}, {10, 1}, {10, 1}, {10, 1}},
     false,
     "Difficulty",
     "DIFFICULT",
     FileGroup::DifficultFiles},
    {"5 runs",
     {{100, 2}, {10, 1}, {10, 1}, {10, 1}, {10, 1}},
     false,
     "Difficulty",
     "DIFFICULT",
     FileGroup::DifficultFiles},
    {"1 run, first cluster 0", {{0, 2}}, false, "GOOD", "GOOD", FileGroup::GoodFiles},
    {"4 runs, first cluster 0",
     {{0, 2}, {10, 1}, {10, 1}, {10, 1}},
     false,
     "GOOD",
     "GOOD",
     FileGroup::GoodFiles},
    {"hard link of 3 runs",
     {{100, 2}, {10, 1}, {10, 1}},
     true,
     "Possible",
     "Possible",
     FileGroup::PossibleFiles},
    {"hard link of 5 runs",
     {{100, 2}, {10, 1}, {10, 1}, {10, 1}, {10, 1}},
     true,
     "Difficulty",
     "DIFFICULT",
     FileGroup::DifficultFiles},
};

constexpr uint64_t kDataSize = 7777;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> cells;
  size_t from = 0;
  for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
    cells.push_back(line.substr(from, tab - from));
  cells.push_back(line.substr(from, line.find('\n', from) - from));
  return cells;
}

// The console tool's row of (entry, sub), split into its cells.
std::vector<std::string> ConsoleRow(int entry, int sub) {
  char text[4096] = {};
  FILE* out = std::tmpfile();
  WriteDeletedFileRow(out, Files(), entry, sub);
  std::rewind(out);
  const size_t length = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  return Split(std::string(text, length));
}

class GradeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ReserveCatalogFor(Shown.catalog, 64);
    for (const GradeCase& c : kCases) {
      CatalogEntryBuilder builder;
      // A hard link's own name carries the stale size of its $FILE_NAME.
      if (c.hardLink) builder.AddName("link.bin", 0);
      builder.AddName("file.bin", kDataSize);
      builder.Runs(c.runs);
      entries_.push_back(builder.Append(Shown.catalog));
    }
  }
  void TearDown() override { Shown.catalog.ClearCatalog(); }
  std::vector<int> entries_;
};

TEST_F(GradeTable, EveryPlaceShowsAndUsesTheSameGrade) {
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const GradeCase& c = kCases[i];
    SCOPED_TRACE(c.label);
    const int entry = entries_[i];
    const FileRow row{entry, 0};  // the link where there is one
    const std::string sector = c.runs.empty() ? "0" : std::to_string(c.runs[0].offset);
    const std::string fragments = std::to_string(c.runs.size());

    CellBuffer buffer;
    EXPECT_EQ(Utf8Of(CellText(Files(), row, ColumnRecoveryStatus, buffer)), c.listWord);
    EXPECT_EQ(Utf8Of(CellText(Files(), row, ColumnSize, buffer)), std::to_string(kDataSize));
    EXPECT_EQ(Utf8Of(CellText(Files(), row, ColumnSector, buffer)), sector);
    EXPECT_EQ(Utf8Of(CellText(Files(), row, ColumnFragments, buffer)), fragments);
    EXPECT_EQ(GradeOfRow(Shown.catalog, Shown.catalog.Catalog()[entry], 0).group, c.group);

    const std::string pane =
        Utf8Of(BuildFileInfoText(Shown.catalog, Shown.catalog.Catalog()[entry], 0, u""));
    EXPECT_NE(pane.find("Size:       " + std::to_string(kDataSize) + " Bytes"), std::string::npos)
        << pane;
    EXPECT_NE(pane.find(std::string("Recovery-Status: ") + c.paneWord + "\r\n"), std::string::npos)
        << pane;

    const std::vector<std::string> console = ConsoleRow(entry, 0);
    ASSERT_EQ(console.size(), 8u);
    EXPECT_EQ(console[3], c.listWord);
    EXPECT_EQ(console[4], std::to_string(kDataSize));
    EXPECT_EQ(console[5], sector);
    EXPECT_EQ(console[6], fragments);

    // Recover All takes the file under its grade's box and no other.
    const RecoverySelectionValues good{u"", 0, 0, 0, 1, 0, 0, 0},
        possible{u"", 0, 0, 0, 0, 1, 0, 0}, difficult{u"", 0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(IsSelectedForBulkRecovery(Shown.catalog, entry, good),
              c.group == FileGroup::GoodFiles);
    EXPECT_EQ(IsSelectedForBulkRecovery(Shown.catalog, entry, possible),
              c.group == FileGroup::PossibleFiles);
    EXPECT_EQ(IsSelectedForBulkRecovery(Shown.catalog, entry, difficult),
              c.group == FileGroup::DifficultFiles);
  }
}

// A group row counts what its click lists, before and after an analysis.
TEST_F(GradeTable, GroupCountsAndTheRowsTheirClickListsAgree) {
  for (bool analysed : {false, true}) {
    SCOPED_TRACE(analysed ? "after an analysis" : "before an analysis");
    if (analysed) {
      // Verdicts on some rows of every grade.
      for (size_t i = 0; i < entries_.size(); i += 2)
        Shown.catalog.Catalog()[entries_[i]].subEntries[0].RecoveryStatus =
            i % 4 == 0 ? StatusIntact : StatusDestroyed;
    }
    FileRows all;
    AppendListedRows(Files(), nullptr, all);
    TypeCounts counts;
    for (const char* group : FileGroupTexts) counts.AddExistingRow(AsciiName(group).c_str(), 0);
    for (const FileRow& row : all)
      counts.Count(Shown.catalog, Shown.catalog.Catalog()[row.entry], row.sub);
    int32_t grouped = 0;
    for (int group = 0; group < 5; ++group) {
      FileRows listed;
      AppendListedRows(Files(), AsciiName(FileGroupTexts[group]).c_str(), listed);
      EXPECT_EQ(static_cast<int32_t>(listed.size()), counts.CountOf(group))
          << FileGroupTexts[group];
      if (group > 0) grouped += counts.CountOf(group);
    }
    EXPECT_EQ(grouped, counts.CountOf(0)) << "the groups add up to All Files";
    FileRows analysedRows;
    AppendListedRows(Files(), u"Analysed-Files", analysedRows);
    EXPECT_EQ(analysedRows.empty(), !analysed);
  }
}

}  // namespace
