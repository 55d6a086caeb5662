// Carved files as rows: their cells, which filters list them, and how the
// file-type list counts them.
#include "carved_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog.h"
#include "catalog_builder.h"

namespace {

// What the rows show: a scan made by hand and the finds of a search.
ScanResult Shown;
CarveResult Finds;
ListedFiles Files() { return {Shown, Finds}; }

// Each test sees one catalogue file and two finds. Both stores are globals, so they are filled
// before and emptied after every test.
class CarvedRowsTest : public testing::Test {
 protected:
  void SetUp() override {
    ReserveCatalogFor(Shown.catalog, 8);
    CatalogEntryBuilder entry;
    // No runs are given, which is what puts this file among the Good-Files below.
    entry.AddName("kept.png", 100);
    ASSERT_GE(entry.Append(Shown.catalog), 0);
    Finds = CarveResult{};
    Finds.searched = true;
    // In order: the first sector, which also names the file, the size, the extension, and whether
    // the find is partial.
    Finds.files = {{4701, 126999, "jpg", false}, {5086, 65593, "png", true}};
  }
  void TearDown() override {
    Shown.catalog.ClearCatalog();
    Finds = CarveResult{};
  }
};

TEST_F(CarvedRowsTest, CellsNameTheFindAndItsPlace) {
  // A carved row holds the find's position in place of an entry number, and CarvedSubId marks it;
  // without the mark, 1 would mean catalogue entry 1.
  const FileRow row{1, CarvedSubId};
  CellBuffer buffer;
  const std::pair<int, const char*> cells[] = {
      {ColumnFilename, "f5086.png"}, {ColumnTableId, "1"},
      {ColumnSubId, "-1"},           {ColumnRecoveryStatus, "Carved - Partial"},
      {ColumnSize, "65593"},         {ColumnSector, "5086"},
      {ColumnFragments, "1"},        {ColumnDirectory, "(free space)"}};
  for (const auto& cell : cells)
    EXPECT_EQ(Utf8Of(CellText(Files(), row, cell.first, buffer)), cell.second) << cell.first;
  EXPECT_EQ(Utf8Of(CellText(Files(), {0, CarvedSubId}, ColumnRecoveryStatus, buffer)), "Carved");
  // A TableID past the finds, or a catalogue row, is no carved row.
  EXPECT_FALSE(IsListedRow(Files(), 2, CarvedSubId));
  // This is kept.png: the question is whether a row is in the list, not whether it is carved.
  EXPECT_TRUE(IsListedRow(Files(), 0, 0));
}

TEST_F(CarvedRowsTest, FiltersListThemUnderAllFilesTheirGroupAndTheirExtension) {
  auto listed = [](const char* filter) {
    FileRows rows;
    // Held in a local because the filter is passed on as a pointer; a null filter stays null and
    // lists everything.
    const NameString text = filter != nullptr ? NameFromUtf8(filter) : NameString();
    AppendListedRows(Files(), filter != nullptr ? text.c_str() : nullptr, rows);
    std::string names;
    CellBuffer buffer;
    for (const FileRow& row : rows)
      names += Utf8Of(CellText(Files(), row, ColumnFilename, buffer)) + " ";
    return names;
  };
  // Catalogue rows come first, then the finds in their own order.
  EXPECT_EQ(listed(nullptr), "kept.png f4701.jpg f5086.png ");
  EXPECT_EQ(listed("All Files"), "kept.png f4701.jpg f5086.png ");
  EXPECT_EQ(listed("Carved-Files"), "f4701.jpg f5086.png ");
  EXPECT_EQ(listed("PNG"), "kept.png f5086.png ");
  // Carved files have no recovery grade, so a grade's filter leaves them out.
  EXPECT_EQ(listed("Good-Files"), "kept.png ");
  // A filter in another script lists no carved file.
  EXPECT_EQ(listed("\u0434\u043E\u043A\u0441"), "");
}

TEST_F(CarvedRowsTest, SortByNameTakesTheirNamesFromTheirCells) {
  FileRows rows;
  AppendListedRows(Files(), nullptr, rows);
  // Descending, so f5086 precedes f4701. The finds have no catalogue name to sort by.
  SortRows(Files(), rows, ColumnFilename, SortKind::Text, false);
  std::string names;
  CellBuffer buffer;
  for (const FileRow& row : rows)
    names += Utf8Of(CellText(Files(), row, ColumnFilename, buffer)) + " ";
  EXPECT_EQ(names, "kept.png f5086.png f4701.jpg ");
}

TEST_F(CarvedRowsTest, TypeCountsTakeThemIntoAllFilesTheirGroupAndExtension) {
  TypeCounts counts;
  // The group rows are there before counting, as in the list; extension rows are added behind them
  // as they are first met, hence png before jpg.
  for (const char* text : FileGroupTexts) counts.AddExistingRow(AsciiName(text).c_str(), 0);
  counts.AddExistingRow(AsciiName(CarvedFilesGroupText).c_str(), 0);
  counts.Count(Shown.catalog, Shown.catalog.Catalog()[0], 0);
  counts.CountCarved("jpg");
  counts.CountCarved("png");
  std::string table;
  for (size_t row = 0; row < counts.RowCount(); ++row)
    table += Utf8Of(counts.TextOf(row)) + "=" + std::to_string(counts.CountOf(row)) + " ";
  // All Files is one catalogue file plus two finds, and png is kept.png plus one find.
  EXPECT_EQ(table,
            "All Files=3 Good-Files=1 Possible-Files=0 Difficult-Files=0 Analysed-Files=0 "
            "Carved-Files=2 png=2 jpg=1 ");
}

}  // namespace
