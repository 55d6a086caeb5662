#include "file_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_builder.h"
#include "directory_paths.h"
#include "text_compare.h"

namespace {

struct Name {
  std::string name;
  uint64_t size;
  std::vector<RunEntry> runs;
  uint16_t status;
  uint64_t parent;
};

// A fresh catalogue with one entry per list of names.
class FileRowsTest : public testing::Test {
 protected:
  void SetUp() override {
    ReserveCatalogFor(64);
    SubEntry root{}, documents{};
    root.name = "";
    root.ownRecord = 5;
    documents.name = "Documents";
    documents.ownRecord = 40;
    documents.parentRecord = 5;
    AppendDirectoryRecord(root, 5, true);
    AppendDirectoryRecord(documents, 1, true);
    BuildDirectoryPaths();
  }
  void TearDown() override {
    ClearCatalog();
    ClearDirectoryTable();
  }

  static void Add(const std::vector<Name>& names) {
    CatalogEntryBuilder entry;
    for (const Name& name : names) {
      SubEntry& sub = entry.AddName(name.name, name.size);
      sub.RecoveryStatus = name.status;
      sub.parentRecord = name.parent;
      entry.Runs(name.runs);
    }
    ASSERT_GE(entry.Append(), 0);
  }

  // One single-name entry per name, in this order.
  static FileRows RowsOf(const std::vector<std::string>& names) {
    for (const std::string& name : names) Add({{name, 0, {}, 0, 40}});
    FileRows rows;
    AppendListedRows(nullptr, rows);
    return rows;
  }

  static std::vector<std::string> Names(const FileRows& rows) {
    std::vector<std::string> names;
    for (const FileRow& row : rows) names.push_back(Catalog[row.entry].subEntries[row.sub].name);
    return names;
  }
};

TEST_F(FileRowsTest, CellsAreTheListsTexts) {
  const std::vector<RunEntry> four{{100, 1}, {5, 1}, {5, 1}, {5, 1}};
  Add({{"one.bin", 32768, {{100, 8}}, 0, 40}, {"link.bin", 7, four, 0, 77}});
  Add({{"high.bin", 5000000000ull, {{-16, 1}}, StatusIntact, 40}});
  struct Case {
    FileRow row;
    int column;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0}, ColumnFilename, "one.bin"},
      {{0, 1}, ColumnTableId, "0"},
      {{0, 1}, ColumnSubId, "1"},
      {{0, 0}, ColumnRecoveryStatus, "Possible"},
      {{0, 1}, ColumnRecoveryStatus, "Difficulty"},
      {{1, 0}, ColumnRecoveryStatus, "File ok"},
      {{0, 0}, ColumnSize, "32768"},
      {{1, 0}, ColumnSize, "5000000000"},
      {{0, 0}, ColumnSector, "100"},
      // The first run's offset as an unsigned 32-bit number.
      {{1, 0}, ColumnSector, "4294967280"},
      {{0, 1}, ColumnFragments, "4"},
      {{0, 0}, ColumnDirectory, "\\Documents"},
      {{0, 1}, ColumnDirectory, "MFT 77"},
      {{0, 0}, DeletedFileColumnCount, ""},
  };
  for (const Case& c : cases) {
    CellBuffer buffer;
    EXPECT_STREQ(CellText(c.row, c.column, buffer), c.text)
        << "row " << c.row.entry << "/" << c.row.sub << " column " << c.column;
  }
  EXPECT_TRUE(IsCatalogued(1, 0));
  EXPECT_FALSE(IsCatalogued(1, 1));
  EXPECT_FALSE(IsCatalogued(2, 0));
  EXPECT_FALSE(IsCatalogued(-1, 0));
}

TEST_F(FileRowsTest, AppendedRowsFollowTheRowsAlreadyThere) {
  Add({{"a.jpg", 0, {}, 0, 40}, {"b.txt", 0, {}, 0, 40}});
  Add({{"c.txt", 0, {}, 0, 40}});
  FileRows rows{{7, 7}};
  AppendListedRows("TXT", rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].entry, 7);
  EXPECT_EQ(Names(FileRows(rows.begin() + 1, rows.end())),
            (std::vector<std::string>{"b.txt", "c.txt"}));
}

TEST_F(FileRowsTest, NamesSortAsTextsOnTheirFirst29Characters) {
  const std::string same29(29, 'm');
  FileRows rows = RowsOf({"b", same29 + "2", "B", "\xe9t\xe9", same29 + "1", "a", "ab"});
  std::vector<uint32_t> from;
  SortRows(rows, ColumnFilename, SortKind::Text, true, &from);
  // Capitals first, bytes unsigned; the two long names tie and keep their
  // order.
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"B", "a", "ab", "b", same29 + "2", same29 + "1",
                                                   "\xe9t\xe9"}));
  EXPECT_EQ(from, (std::vector<uint32_t>{2, 5, 6, 0, 1, 4, 3}));
  SortRows(rows, ColumnFilename, SortKind::Text, false);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"\xe9t\xe9", same29 + "2", same29 + "1", "b",
                                                   "ab", "a", "B"}));
}

TEST_F(FileRowsTest, The29thCharacterStillCounts) {
  const std::string same28(28, 'q');
  FileRows rows = RowsOf({same28 + "b", same28 + "a", same28 + "c"});
  SortRows(rows, ColumnFilename, SortKind::Text, true);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{same28 + "a", same28 + "b", same28 + "c"}));
}

TEST_F(FileRowsTest, NamesSortAsNumbersByTheirLeadingDigits) {
  // After a refill the names sort as numbers: only leading digits count,
  // the rest is 0, values clamp to 32 bits, ties keep their order.
  FileRows rows = RowsOf({"x.txt", "12.jpg", " 7 spaces", "-3.log", "007.doc", "99999999999.bin",
                          "2147483647.bin", "y.txt", std::string(29, '0') + "9.txt"});
  SortRows(rows, ColumnFilename, SortKind::Number, true);
  EXPECT_EQ(Names(rows),
            (std::vector<std::string>{"-3.log", "x.txt", "y.txt", std::string(29, '0') + "9.txt",
                                      " 7 spaces", "007.doc", "12.jpg", "99999999999.bin",
                                      "2147483647.bin"}));
  SortRows(rows, ColumnFilename, SortKind::Number, false);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"99999999999.bin", "2147483647.bin", "12.jpg",
                                                   " 7 spaces", "007.doc", "x.txt", "y.txt",
                                                   std::string(29, '0') + "9.txt", "-3.log"}));
}

TEST_F(FileRowsTest, RowsThatCompareEqualKeepTheirOrderInEitherDirection) {
  // Enough rows that a sort which is not stable would move equal ones.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back(std::to_string(i % 3) + "-" + std::to_string(i));
  for (bool ascending : {true, false}) {
    ReserveCatalogFor(names.size());
    FileRows rows = RowsOf(names);
    ASSERT_EQ(rows.size(), names.size());
    SortRows(rows, ColumnFilename, SortKind::Number, ascending);
    for (size_t i = 1; i < rows.size(); ++i) {
      const int before = rows[i - 1].entry % 3, now = rows[i].entry % 3;
      ASSERT_TRUE(ascending ? before <= now : before >= now) << "row " << i;
      if (before == now) {
        ASSERT_LT(rows[i - 1].entry, rows[i].entry) << "row " << i;
      }
    }
  }
}

TEST_F(FileRowsTest, NumberColumnsSortByTheirCellValues) {
  Add({{"big", 3000000000ull, {{50, 1}, {1, 1}}, 0, 40}});
  // "huge" holds runs of its own (a sparse one): it is no hard link of "small".
  Add({{"small", 10, {{900, 1}}, 0, 77}, {"huge", 1ull << 40, {{0, 1}}, 0, 40}});
  Add({{"middle", 2000, {{-1, 1}, {1, 1}, {1, 1}}, 0, 40}});
  FileRows all;
  AppendListedRows(nullptr, all);
  struct Case {
    int column;
    bool ascending;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // Sizes of 2^31 and more compare equal and keep their order.
      {ColumnSize, true, {"small", "middle", "big", "huge"}},
      {ColumnSize, false, {"big", "huge", "middle", "small"}},
      // The cluster 4294967295 clamps to the 32-bit top like the sizes.
      {ColumnSector, true, {"huge", "big", "small", "middle"}},
      {ColumnFragments, false, {"middle", "big", "small", "huge"}},
      {ColumnTableId, false, {"middle", "small", "huge", "big"}},
      {ColumnSubId, false, {"huge", "big", "small", "middle"}},
      // Paths do not begin with digits: all equal, the order stays.
      {ColumnDirectory, true, {"big", "small", "huge", "middle"}},
      {ColumnDirectory, false, {"big", "small", "huge", "middle"}},
      {ColumnRecoveryStatus, true, {"huge", "big", "small", "middle"}},
  };
  for (const Case& c : cases) {
    FileRows rows = all;
    SortRows(rows, c.column, c.column == ColumnRecoveryStatus ? SortKind::Text : SortKind::Number,
             c.ascending);
    EXPECT_EQ(Names(rows), c.names) << "column " << c.column << (c.ascending ? " up" : " down");
  }
}

TEST_F(FileRowsTest, TypedLettersFindTheNextFittingName) {
  const FileRows rows = RowsOf({"Alpha.txt", "beta.txt", "alps.jpg", "Beta.txt", "gamma"});
  struct Case {
    int start;
    const char* text;
    bool wholeName;
    bool wrap;
    int found;
  };
  const Case cases[] = {
      {0, "al", false, true, 0},   {1, "AL", false, true, 2},      {3, "al", false, true, 0},
      {3, "al", false, false, -1}, {2, "beta.txt", true, true, 3}, {4, "beta", true, true, -1},
      {9, "gam", false, false, 4}, {-1, "b", false, false, 1},     {0, "delta", false, true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindRowByName(rows, c.start, c.text, c.wholeName, c.wrap), c.found)
        << c.text << " from " << c.start;
  }
}

TEST(TypeCounts, GroupsAndExtensionsInOnePass) {
  std::vector<std::vector<RunEntry>> runs = {{}, {{100, 1}}, {{100, 1}, {1, 1}, {1, 1}, {1, 1}}};
  auto sub = [&](const char* extension, size_t runList, uint16_t status = StatusNotAnalysed) {
    SubEntry s{};
    s.extension = extension;
    s.runs = runs[runList].data();
    s.runCount = static_cast<int32_t>(runs[runList].size());
    s.RecoveryStatus = status;
    return s;
  };
  TypeCounts counts;
  for (const char* group : FileGroupTexts) counts.AddExistingRow(group, 0);
  counts.AddExistingRow("old", 41);
  const SubEntry listed[] = {
      sub("jpg", 0),
      sub("JPG", 1),
      sub("", 2),
      sub("Jpg", 1, StatusIntact),
      sub("txt", 1),
      sub("", 0),
      // An extension that is a group's text counts into that group's row.
      sub("good-files", 1),
  };
  for (const SubEntry& s : listed) {
    CatalogEntry entry{};
    entry.subEntries = const_cast<SubEntry*>(&s);
    entry.subEntryCount = 1;
    counts.Count(entry, 0);
  }
  struct Row {
    const char* text;
    int32_t count;
    bool changed;
  };
  const Row expected[] = {
      {"All Files", 7, true},
      {"Good-Files", 3, true},
      {"Possible-Files", 3, true},
      {"Difficult-Files", 1, true},
      {"Analysed-Files", 1, true},
      {"old", 41, false},
      {"jpg", 3, true},
      {"", 2, true},
      {"txt", 1, true},
  };
  ASSERT_EQ(counts.RowCount(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < counts.RowCount(); ++i) {
    EXPECT_EQ(counts.TextOf(i), expected[i].text) << "row " << i;
    EXPECT_EQ(counts.CountOf(i), expected[i].count) << "row " << i;
    EXPECT_EQ(counts.Changed(i), expected[i].changed) << "row " << i;
  }
}

TEST(TypeCounts, CountsWrapAt32Bits) {
  TypeCounts counts;
  counts.AddExistingRow("All Files", INT32_MAX);
  SubEntry s{};
  s.extension = "";
  CatalogEntry entry{};
  entry.subEntries = &s;
  entry.subEntryCount = 1;
  counts.Count(entry, 0);
  EXPECT_EQ(counts.CountOf(0), INT32_MIN);
  EXPECT_EQ(counts.RowCount(), 2u);
}

TEST(TextCompare, AsciiLettersOnlyFoldTheirCase) {
  struct Case {
    const char* first;
    const char* second;
    bool equal;
    bool prefix;
  };
  const Case cases[] = {
      {"JPG", "jpg", true, true},     {"jpg", "jpeg", false, false}, {"jp", "jpg", false, false},
      {"jpg", "jp", false, true},     {"", "", true, true},          {"a", "", false, true},
      {"\xc9", "\xe9", false, false}, {"[", "{", false, false},      {"@", "`", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualIgnoringCase(c.first, c.second), c.equal) << c.first << " / " << c.second;
    EXPECT_EQ(StartsWithIgnoringCase(c.first, c.second), c.prefix) << c.first << " / " << c.second;
    if (c.equal) {
      EXPECT_EQ(HashIgnoringCase(c.first), HashIgnoringCase(c.second)) << c.first;
    }
  }
  // A bounded first text: a full fixed field needs no terminator.
  const char field[3] = {'P', 'N', 'G'};
  EXPECT_TRUE(EqualIgnoringCase(field, 3, "png"));
  EXPECT_FALSE(EqualIgnoringCase(field, 2, "png"));
}

}  // namespace
