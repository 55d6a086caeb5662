/*
 * Checks the list of deleted files over catalogues built by hand: its cell texts, filtering,
 * sorting, search by typed letters and counts per file type. The fixture's Add puts entries into
 * the shared scan, AppendListedRows turns them into entry and sub-entry pairs, and SortRows
 * reorders those pairs while the catalogue stays as it is. Two tests take SortRowsByCellTexts as
 * the reference and require the faster keys to give the same order. Room must be reserved before
 * entries are appended, and the fixture empties the scan after each test because it outlives them.
 * The counting tests use catalogues of their own.
 */
#include "file_rows.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_builder.h"
#include "directory_paths.h"
#include "text_compare.h"

namespace {

// What the rows show: a scan made by hand and the finds of a search.
ScanResult Shown;
CarveResult Finds;
ListedFiles Files() { return {Shown, Finds}; }

// One name of an entry, with the fields the cells and sort keys depend on. Parent 40 is the
// Documents directory of SetUp; 77 is a record that has no directory there.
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
    ReserveCatalogFor(Shown.catalog, 64);
    NameDraft root{}, documents{};
    root.name = u"";
    root.ownRecord = 5;
    documents.name = u"Documents";
    documents.ownRecord = 40;
    documents.parentRecord = 5;
    Shown.catalog.AppendDirectoryRecord(root, 5, true);
    Shown.catalog.AppendDirectoryRecord(documents, 1, true);
    // Runs after both directories are in, since the path of record 40 is put together through its
    // parent, record 5.
    BuildDirectoryPaths(Shown.catalog);
  }
  // The directory table is cleared separately from the entries; otherwise the next SetUp would
  // append its two records to the old ones.
  void TearDown() override {
    Shown.catalog.ClearCatalog();
    Shown.catalog.ClearDirectoryTable();
  }

  // One call makes one entry, its names becoming sub-entries 0, 1 and so on. It returns void
  // because a fatal assertion needs that; a failure leaves this function, not the test that called
  // it.
  static void Add(const std::vector<Name>& names) {
    CatalogEntryBuilder entry;
    for (const Name& name : names) {
      // The reference is used up before the next AddName, and Runs applies to the name added last,
      // so the order within the loop matters.
      NameDraft& sub = entry.AddName(name.name, name.size);
      sub.RecoveryStatus = name.status;
      sub.parentRecord = name.parent;
      entry.Runs(name.runs);
    }
    ASSERT_GE(entry.Append(Shown.catalog), 0);
  }

  // One single-name entry per name, in this order.
  static FileRows RowsOf(const std::vector<std::string>& names) {
    // Starting from an empty catalogue, name i becomes entry i, which the stability test relies
    // on.
    for (const std::string& name : names) Add({{name, 0, {}, 0, 40}});
    FileRows rows;
    // Lists the whole catalogue, so entries added before the call would come out as well.
    AppendListedRows(Files(), nullptr, rows);
    return rows;
  }

  // Reads the names from the catalogue and not through CellText, so a wrong cell cannot hide a
  // wrong order. The rows must be catalogue rows that exist, as both indexes are used unchecked.
  static std::vector<std::string> Names(const FileRows& rows) {
    std::vector<std::string> names;
    for (const FileRow& row : rows)
      names.push_back(
          Utf8Of(Shown.catalog.NameText(Shown.catalog.Catalog()[row.entry].subEntries[row.sub])));
    return names;
  }
};

TEST_F(FileRowsTest, CellsAreTheListsTexts) {
  const std::vector<RunEntry> four{{100, 1}, {5, 1}, {5, 1}, {5, 1}};
  // One run gives "Possible" and four give "Difficulty" while nothing is analysed. The second name
  // has runs of its own, so its cells show its own size and fragments.
  Add({{"one.bin", 32768, {{100, 8}}, 0, 40}, {"link.bin", 7, four, 0, 77}});
  // Both numbers are past 32 bits and must appear whole: 0x100000010 is 4294967312. The analysed
  // status takes the place of the estimate from the runs.
  Add({{"high.bin", 5000000000ull, {{0x100000010, 1}}, StatusIntact, 40}});
  Add({{"\u041E\u0442\u0447\u0451\u0442 \U0001F4C4.\u0434\u043E\u043A\u0441", 1, {}, 0, 40}});
  struct Case {
    FileRow row;
    int column;
    const char* text;
  };
  // DeletedFileColumnCount is one past the last column and must give an empty text. The directory
  // of record 77 is unknown, so its number is shown.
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
      {{1, 0}, ColumnSector, "4294967312"},
      {{0, 1}, ColumnFragments, "4"},
      {{0, 0}, ColumnDirectory, "\\Documents"},
      {{0, 1}, ColumnDirectory, "MFT 77"},
      {{0, 0}, DeletedFileColumnCount, ""},
      {{2, 0},
       ColumnFilename,
       "\u041E\u0442\u0447\u0451\u0442 \U0001F4C4.\u0434\u043E\u043A\u0441"},
  };
  for (const Case& c : cases) {
    CellBuffer buffer;
    EXPECT_EQ(Utf8Of(CellText(Files(), c.row, c.column, buffer)), c.text)
        << "row " << c.row.entry << "/" << c.row.sub << " column " << c.column;
  }
  // Three entries exist, numbered 0 to 2, and entry 1 has a single name: the false cases are one
  // past each end and a negative number.
  EXPECT_TRUE(IsCatalogued(Files(), 1, 0));
  EXPECT_FALSE(IsCatalogued(Files(), 1, 1));
  EXPECT_FALSE(IsCatalogued(Files(), 3, 0));
  EXPECT_FALSE(IsCatalogued(Files(), -1, 0));
}

TEST_F(FileRowsTest, AppendedRowsFollowTheRowsAlreadyThere) {
  Add({{"a.jpg", 0, {}, 0, 40}, {"b.txt", 0, {}, 0, 40}});
  Add({{"c.txt", 0, {}, 0, 40}});
  // A row that matches no entry: appending must neither drop it nor look it up.
  FileRows rows{{7, 7}};
  AppendListedRows(Files(), u"TXT", rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].entry, 7);
  // The first row is left out because Names would index entry 7.
  EXPECT_EQ(Names(FileRows(rows.begin() + 1, rows.end())),
            (std::vector<std::string>{"b.txt", "c.txt"}));
}

TEST_F(FileRowsTest, NamesSortIgnoringLetterCaseOnTheirFirst29Characters) {
  // With one digit added the names are 30 characters long and differ in the last one alone, which
  // is past the compared part.
  const std::string same29(29, 'm');
  FileRows rows = RowsOf({"b", same29 + "2", "B", same29 + "1", "a", "ab"});
  std::vector<uint32_t> from;
  SortRows(Files(), rows, ColumnFilename, SortKind::Text, true, &from);
  // Letter case ignored: "b" and "B" tie, as do the two long names, and
  // ties keep their order in either direction.
  EXPECT_EQ(Names(rows),
            (std::vector<std::string>{"a", "ab", "b", "B", same29 + "2", same29 + "1"}));
  // Element i is the place the row now at i had before the sort: "a" stood at 4, "ab" at 5, "b" at
  // 0 and "B" at 2.
  EXPECT_EQ(from, (std::vector<uint32_t>{4, 5, 0, 2, 1, 3}));
  // Sorts the rows just sorted. Reversing them would turn the ties round too; "b" must still
  // precede "B".
  SortRows(Files(), rows, ColumnFilename, SortKind::Text, false);
  EXPECT_EQ(Names(rows),
            (std::vector<std::string>{same29 + "2", same29 + "1", "b", "B", "ab", "a"}));
}

TEST_F(FileRowsTest, TrueNamesSortByTheirLettersInEveryScript) {
  // Cyrillic capitals and small letters in alphabet order, whatever their
  // case; Greek likewise.
  FileRows rows = RowsOf({"\u0414\u043E\u043C.txt", "\u0430\u0440\u0431\u0443\u0437.txt",
                          "\u0411\u0430\u043D\u0430\u043D.txt", "\u0434\u043E\u043C.txt",
                          "\u0432\u0438\u0448\u043D\u044F.txt", "\u0392\u03AE\u03C4\u03B1",
                          "\u03B1\u03BB\u03C6\u03B1"});
  // By code unit the capital U+0411 would come before the small U+0430, so a plain comparison puts
  // the second word of the alphabet first. The two spellings of the last word tie and keep their
  // order.
  SortRows(Files(), rows, ColumnFilename, SortKind::Text, true);
  EXPECT_EQ(Names(rows),
            (std::vector<std::string>{"\u03B1\u03BB\u03C6\u03B1", "\u0392\u03AE\u03C4\u03B1",
                                      "\u0430\u0440\u0431\u0443\u0437.txt",
                                      "\u0411\u0430\u043D\u0430\u043D.txt",
                                      "\u0432\u0438\u0448\u043D\u044F.txt",
                                      "\u0414\u043E\u043C.txt", "\u0434\u043E\u043C.txt"}));
}

TEST_F(FileRowsTest, The29thCharacterStillCounts) {
  // With 28 equal characters in front, the next one decides alone.
  const std::string same28(28, 'q');
  // A surrogate pair is one character, the 29th of the last two names, which
  // therefore tie and keep their order.
  FileRows rows = RowsOf(
      {same28 + "b", same28 + "a", same28 + "c", same28 + "\U0001F600b", same28 + "\U0001F600a"});
  SortRows(Files(), rows, ColumnFilename, SortKind::Text, true);
  // Where the emoji sorts beside letters is the system's choice; only the
  // order within each group is fixed.
  std::vector<std::string> letters, emoji;
  // Sizes are in UTF-8 bytes: 28 letters and one more make 29, while the emoji names have 28 + 4 +
  // 1 = 33.
  for (const std::string& name : Names(rows)) (name.size() == 29 ? letters : emoji).push_back(name);
  EXPECT_EQ(letters, (std::vector<std::string>{same28 + "a", same28 + "b", same28 + "c"}));
  EXPECT_EQ(emoji, (std::vector<std::string>{same28 + "\U0001F600b", same28 + "\U0001F600a"}))
      << "the pair counted as two characters";
}

TEST_F(FileRowsTest, NamesSortAsNumbersByTheirLeadingDigits) {
  // After a refill the names sort as numbers: only leading digits count,
  // the rest is 0, values past 32 bits keep their order, ties keep theirs.
  FileRows rows = RowsOf({"x.txt", "12.jpg", " 7 spaces", "-3.log", "007.doc", "99999999999.bin",
                          "2147483647.bin", "y.txt", std::string(29, '0') + "9.txt"});
  SortRows(Files(), rows, ColumnFilename, SortKind::Number, true);
  // x.txt, y.txt and the row of zeros all count as 0, the last because its 9 is the 30th
  // character. A leading space is skipped, so " 7 spaces" ties with "007.doc".
  EXPECT_EQ(Names(rows),
            (std::vector<std::string>{"-3.log", "x.txt", "y.txt", std::string(29, '0') + "9.txt",
                                      " 7 spaces", "007.doc", "12.jpg", "2147483647.bin",
                                      "99999999999.bin"}));
  // The values turn round, but the two sevens and the three zeros stay in the order they had.
  SortRows(Files(), rows, ColumnFilename, SortKind::Number, false);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"99999999999.bin", "2147483647.bin", "12.jpg",
                                                   " 7 spaces", "007.doc", "x.txt", "y.txt",
                                                   std::string(29, '0') + "9.txt", "-3.log"}));
}

TEST_F(FileRowsTest, RowsThatCompareEqualKeepTheirOrderInEitherDirection) {
  // Enough rows that a sort which is not stable would move equal ones.
  std::vector<std::string> names;
  // The number before the dash is the key: 300 rows share the keys 0, 1 and 2, a hundred rows
  // each.
  for (int i = 0; i < 300; ++i) names.push_back(std::to_string(i % 3) + "-" + std::to_string(i));
  for (bool ascending : {true, false}) {
    // Has to leave the catalogue empty: RowsOf lists everything, so entries kept from the first
    // pass would make 600 rows and fail the size check.
    ReserveCatalogFor(Shown.catalog, names.size());
    FileRows rows = RowsOf(names);
    ASSERT_EQ(rows.size(), names.size());
    SortRows(Files(), rows, ColumnFilename, SortKind::Number, ascending);
    for (size_t i = 1; i < rows.size(); ++i) {
      // Entry i was named after i, so its remainder gives the key back without reading the name.
      const int before = rows[i - 1].entry % 3, now = rows[i].entry % 3;
      ASSERT_TRUE(ascending ? before <= now : before >= now) << "row " << i;
      if (before == now) {
        // Within one key the entry numbers rise in both directions; a descending sort made by
        // reversal would fail here.
        ASSERT_LT(rows[i - 1].entry, rows[i].entry) << "row " << i;
      }
    }
  }
}

TEST_F(FileRowsTest, NumberColumnsSortByTheirCellValues) {
  Add({{"big", 3000000000ull, {{50, 1}, {1, 1}}, 0, 40}});
  // "huge" holds runs of its own (a sparse one): it is no hard link of "small".
  Add({{"small", 10, {{900, 1}}, 0, 77}, {"huge", 1ull << 40, {{0, 1}}, 0, 40}});
  // The first cluster is the largest 32-bit value, which would sort as -1 if it were taken as
  // signed.
  Add({{"middle", 2000, {{0xFFFFFFFF, 1}, {1, 1}, {1, 1}}, 0, 40}});
  FileRows all;
  AppendListedRows(Files(), nullptr, all);
  struct Case {
    int column;
    bool ascending;
    std::vector<std::string> names;
  };
  // Ties show in the expected orders: "small" and "huge" have one fragment each and share an entry
  // number, so they stay in list order even when descending.
  const Case cases[] = {
      // Sizes of 2^31 and more sort by their value like any other.
      {ColumnSize, true, {"small", "middle", "big", "huge"}},
      {ColumnSize, false, {"huge", "big", "middle", "small"}},
      // So does the cluster 4294967295.
      {ColumnSector, true, {"huge", "big", "small", "middle"}},
      {ColumnSector, false, {"middle", "small", "big", "huge"}},
      {ColumnFragments, false, {"middle", "big", "small", "huge"}},
      {ColumnTableId, false, {"middle", "small", "huge", "big"}},
      {ColumnSubId, false, {"huge", "big", "small", "middle"}},
      // Paths do not begin with digits: all equal, the order stays.
      {ColumnDirectory, true, {"big", "small", "huge", "middle"}},
      {ColumnDirectory, false, {"big", "small", "huge", "middle"}},
      {ColumnRecoveryStatus, true, {"huge", "big", "small", "middle"}},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, since ties keep the order they find and the last case's result
    // would change them.
    FileRows rows = all;
    SortRows(Files(), rows, c.column,
             c.column == ColumnRecoveryStatus ? SortKind::Text : SortKind::Number, c.ascending);
    EXPECT_EQ(Names(rows), c.names) << "column " << c.column << (c.ascending ? " up" : " down");
  }
}

// The keys taken straight from the catalogue (and the names' places made
// once) must give exactly the order the cells' texts give, for every
// column, both directions and clicks one after the other, hard links,
// statuses, huge and negative numbers and names that begin like numbers
// among them.
TEST_F(FileRowsTest, CatalogueKeysSortAsTheCellTextsDo) {
  // Chosen to collide and to strain number parsing: pairs that differ in case, leading blanks, a
  // tab, signs, and twenty nines, which do not fit in 64 bits.
  const char* const stems[] = {"alpha",
                               "Alpha",
                               "BETA",
                               "beta",
                               "12",
                               "007",
                               " 9 lives",
                               "-3",
                               "+4",
                               "\t5",
                               "x",
                               "\u0434\u043E\u043C",
                               "\u0414\u043E\u043C",
                               "99999999999999999999"};
  const char* const extensions[] = {".jpg", ".JPG", ".txt", "", ".doc"};
  // Values around the limits of signed types: 2^31, 2^63 + 5 and the 64-bit maximum, which turn
  // negative if read as signed numbers of that width.
  const uint64_t sizes[] = {0, 1, 2147483648ull, 9223372036854775813ull, UINT64_MAX, 4096};
  const int64_t clusters[] = {0, 100, 4294967312ll, -5, 7, 100};
  const uint16_t statuses[] = {StatusNotAnalysed, StatusIntact, StatusDestroyed};
  // The same directory with and without the stale mark, the root, and a record that is not in the
  // table.
  const uint64_t parents[] = {5, 40, 77, 40 | ParentReferenceStale};
  ReserveCatalogFor(Shown.catalog, 800);
  for (int e = 0; e < 700; ++e) {
    CatalogEntryBuilder entry;
    // Every seventh entry has three names, so 700 entries make 900.
    const int names = 1 + (e % 7 == 0 ? 2 : 0);
    for (int s = 0; s < names; ++s) {
      // The remainders repeat at different lengths, which mixes stems, digits and extensions. With
      // the 29 letters added, the digits and extension lie past the compared part and such names
      // can tie.
      std::string name = std::string(stems[(e * 5 + s) % 14]) +
                         (e % 11 == 0 ? std::string(29, 'm') : "") + std::to_string(e % 13) +
                         extensions[(e + s) % 5];
      // A hard link: the second name reads its size and runs through the first.
      NameDraft& sub = entry.AddName(name, s == 0 ? sizes[e % 6] : 3);
      sub.RecoveryStatus = statuses[(e / 3) % 3];
      sub.parentRecord = parents[(e + s) % 4];
      if (s == 0) {
        std::vector<RunEntry> runs(static_cast<size_t>(e % 6), RunEntry{1, 1});
        // Entries with a remainder of 0 have no runs, and there is then no first run to move.
        if (!runs.empty()) runs[0].offset = clusters[(e / 2) % 6];
        entry.Runs(runs);
      }
    }
    ASSERT_GE(entry.Append(Shown.catalog), 0);
  }
  BuildDirectoryPaths(Shown.catalog);
  FileRows all;
  AppendListedRows(Files(), nullptr, all);
  // Not in catalogue order: a stable sort must keep whatever order it finds.
  for (size_t i = 0; i < all.size(); ++i) std::swap(all[i], all[(i * 7919) % all.size()]);
  // Handed to every sort below, so the places made for one catalogue serve all columns and
  // directions.
  NameRanks names;
  names.StartMaking(Shown.catalog);
  for (int column = 0; column < DeletedFileColumnCount; ++column) {
    for (SortKind kind : {SortKind::Text, SortKind::Number}) {
      // Both lists start out equal and each is sorted again from its own last result, as repeated
      // clicks do. Up, down, down, up covers a turn each way and the same direction twice.
      FileRows fast = all, cells = all;
      for (bool ascending : {true, false, false, true}) {
        std::vector<uint32_t> fastFrom, cellsFrom;
        SortRows(Files(), fast, column, kind, ascending, &fastFrom, &names);
        SortRowsByCellTexts(Files(), cells, column, kind, ascending, &cellsFrom);
        // Stricter than comparing names: rows with equal texts must also have come from the same
        // places. It also keeps both lists equal for the next round.
        ASSERT_EQ(fastFrom, cellsFrom)
            << "column " << column << (kind == SortKind::Text ? " text" : " number")
            << (ascending ? " up" : " down");
        ASSERT_EQ(Names(fast), Names(cells));
      }
    }
  }
  // Made for another catalogue, the places are made again.
  Shown.catalog.ClearCatalog();
  // The places belong to the entries just cleared. None are started for the new ones, so the sort
  // has to make them itself.
  names.Forget();
  FileRows rows = RowsOf({"b", "a", "C"});
  SortRows(Files(), rows, ColumnFilename, SortKind::Text, true, nullptr, &names);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"a", "b", "C"}));
}

// Enough names that their places are made on several threads, each on its
// share of the entries (some with hard links): the order is the cells'.
TEST_F(FileRowsTest, NamePlacesMadeOnSeveralThreadsSortAsTheCellsDo) {
  ReserveCatalogFor(Shown.catalog, 7000);
  for (int e = 0; e < 6000; ++e) {
    CatalogEntryBuilder entry;
    // Every fifth entry has three names, so 6000 entries make 8400.
    const int names = e % 5 == 0 ? 3 : 1;
    // At most 4001 + 3989 = 7990 different names are possible for 8400, so some are certain to be
    // equal, and ties between the threads' shares get tested too.
    for (int s = 0; s < names; ++s)
      entry.AddName((e * 7 + s) % 3 == 0 ? "Name" + std::to_string((e * 7919 + s) % 4001) + ".txt"
                                         : "name" + std::to_string((e * 104729 + s) % 3989),
                    1);
    ASSERT_GE(entry.Append(Shown.catalog), 0);
  }
  FileRows all;
  AppendListedRows(Files(), nullptr, all);
  // Not started beforehand: the first sort makes the places, and the second direction is given the
  // same object.
  NameRanks names;
  for (bool ascending : {true, false}) {
    FileRows fast = all, cells = all;
    std::vector<uint32_t> fastFrom, cellsFrom;
    SortRows(Files(), fast, ColumnFilename, SortKind::Text, ascending, &fastFrom, &names);
    SortRowsByCellTexts(Files(), cells, ColumnFilename, SortKind::Text, ascending, &cellsFrom);
    ASSERT_EQ(fastFrom, cellsFrom) << (ascending ? "up" : "down");
  }
}

TEST_F(FileRowsTest, TypedLettersFindTheNextFittingName) {
  const FileRows rows =
      RowsOf({"Alpha.txt", "beta.txt", "alps.jpg", "Beta.txt", "gamma", "\u0434\u043E\u043C.txt"});
  // The search includes the start row: from 0, "al" finds row 0 itself.
  struct Case {
    int start;
    const char* text;
    bool wholeName;
    bool wrap;
    int found;
  };
  // A start outside the rows, 9 or -1, searches from the first row even without wrapping. A
  // whole-name search for "beta" fails although two names begin with it.
  const Case cases[] = {
      {0, "al", false, true, 0},      {1, "AL", false, true, 2},
      {3, "al", false, true, 0},      {3, "al", false, false, -1},
      {2, "beta.txt", true, true, 3}, {4, "beta", true, true, -1},
      {9, "gam", false, false, 4},    {-1, "b", false, false, 1},
      {0, "delta", false, true, -1},  {0, "\u0414\u041E", false, false, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        FindRowByName(Files(), rows, c.start, NameFromUtf8(c.text).c_str(), c.wholeName, c.wrap),
        c.found)
        << c.text << " from " << c.start;
  }
}

TEST(TypeCounts, GroupsAndExtensionsInOnePass) {
  // Picked by index below: no runs count as good, one run as possible and four as difficult, as
  // long as the status is not analysed.
  std::vector<std::vector<RunEntry>> runs = {{}, {{100, 1}}, {{100, 1}, {1, 1}, {1, 1}, {1, 1}}};
  // The drafts keep pointers into these strings. A deque leaves its elements in place as it grows,
  // where a vector would move them and the pointers would dangle.
  std::deque<NameString> extensions;
  auto sub = [&](const char* extension, size_t runList, uint16_t status = StatusNotAnalysed) {
    NameDraft s{};
    extensions.push_back(NameFromUtf8(std::string("file.") + extension));
    s.name = extensions.back().c_str();
    s.extensionLength = ExtensionLengthOf(s.name);
    s.runs = runs[runList].data();
    s.runCount = static_cast<int32_t>(runs[runList].size());
    s.RecoveryStatus = status;
    return s;
  };
  TypeCounts counts;
  for (const char* group : FileGroupTexts) counts.AddExistingRow(AsciiName(group).c_str(), 0);
  // A row no listed file belongs to: it must keep its 41 and not be marked as changed.
  counts.AddExistingRow(u"old", 41);
  const NameDraft listed[] = {
      sub("jpg", 0),
      sub("JPG", 1),
      sub("", 2),
      sub("Jpg", 1, StatusIntact),
      sub("txt", 1),
      sub("", 0),
      // An extension that is a group's text counts into that group's row.
      sub("good-files", 1),
      // Extensions in other scripts are rows of their own, letter case
      // ignored in every script.
      sub("\u0434\u043E\u043A\u0441", 1),
      sub("\u0414\u041E\u041A\u0421", 1),
      sub("\u6587\u6863", 1),
      sub("\u6587", 1),
  };
  DeletedFileCatalog catalog;
  ReserveCatalogFor(catalog, std::size(listed));
  for (const NameDraft& s : listed) {
    EntryDraft entry{};
    entry.subEntries = &s;
    entry.subEntryCount = 1;
    ASSERT_TRUE(catalog.AppendCatalogEntry(entry));
    // Counts the entry just appended, one call per name, as the list does in its single pass.
    counts.Count(catalog, catalog.Catalog()[catalog.CatalogCount() - 1], 0);
  }
  struct Row {
    const char* text;
    int32_t count;
    bool changed;
  };
  // Rows given beforehand keep their places, and new extensions follow in the order first met,
  // spelled as first met. Good-Files is 3 from the two files without runs plus the extension
  // "good-files"; the intact file counts under Analysed-Files instead. The four grades without
  // that extension are 2 + 7 + 1 + 1 = 11, the total.
  const Row expected[] = {
      {"All Files", 11, true},
      {"Good-Files", 3, true},
      {"Possible-Files", 7, true},
      {"Difficult-Files", 1, true},
      {"Analysed-Files", 1, true},
      {"old", 41, false},
      {"jpg", 3, true},
      {"", 2, true},
      {"txt", 1, true},
      {"\u0434\u043E\u043A\u0441", 2, true},
      {"\u6587\u6863", 1, true},
      {"\u6587", 1, true},
  };
  ASSERT_EQ(counts.RowCount(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < counts.RowCount(); ++i) {
    EXPECT_EQ(Utf8Of(counts.TextOf(i)), expected[i].text) << "row " << i;
    EXPECT_EQ(counts.CountOf(i), expected[i].count) << "row " << i;
    EXPECT_EQ(counts.Changed(i), expected[i].changed) << "row " << i;
  }
}

TEST(TypeCounts, CountsWrapAt32Bits) {
  TypeCounts counts;
  // The count starts at the largest value, so one more file has to give the smallest one and not
  // undefined signed overflow.
  counts.AddExistingRow(u"All Files", INT32_MAX);
  CatalogEntryBuilder entry;
  entry.AddName("file");
  DeletedFileCatalog catalog;
  ReserveCatalogFor(catalog, 1);
  ASSERT_EQ(entry.Append(catalog), 0);
  counts.Count(catalog, catalog.Catalog()[0], 0);
  EXPECT_EQ(counts.CountOf(0), INT32_MIN);
  // The second row is the empty extension of "file". Groups whose rows were not given are not
  // added.
  EXPECT_EQ(counts.RowCount(), 2u);
}

TEST(TextCompare, AsciiLettersOnlyFoldTheirCase) {
  struct Case {
    const char* first;
    const char* second;
    bool equal;
    bool prefix;
  };
  // "[" and "{", like "@" and "`", differ by 0x20 just as letter cases do, so folding by that bit
  // alone would make them equal. The prefix column asks whether the first text begins with the
  // second, so an empty second text fits.
  const Case cases[] = {
      {"JPG", "jpg", true, true},     {"jpg", "jpeg", false, false}, {"jp", "jpg", false, false},
      {"jpg", "jp", false, true},     {"", "", true, true},          {"a", "", false, true},
      {"\xc9", "\xe9", false, false}, {"[", "{", false, false},      {"@", "`", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualIgnoringCase(c.first, c.second), c.equal) << c.first << " / " << c.second;
    EXPECT_EQ(StartsWithIgnoringCase(c.first, c.second), c.prefix) << c.first << " / " << c.second;
    if (c.equal) {
      // Texts that compare equal must hash equal, or a hash table would keep two rows for one
      // extension.
      EXPECT_EQ(HashIgnoringCase(c.first), HashIgnoringCase(c.second)) << c.first;
    }
  }
  // A bounded first text: a full fixed field needs no terminator.
  const char field[3] = {'P', 'N', 'G'};
  EXPECT_TRUE(EqualIgnoringCase(field, 3, "png"));
  // The length limits the text: two characters are "PN", although the G follows in memory.
  EXPECT_FALSE(EqualIgnoringCase(field, 2, "png"));
}

}  // namespace
