/*
 * Tests how a catalogue of deleted files stores what it is given and hands it back. Room is
 * reserved first; a builder then collects the names, runs and resident bytes of one entry, and its
 * Append copies them in and returns the entry's index, counting from 0. Names and extensions are
 * read through the catalogue rather than from the entry, because the way a name is kept depends on
 * its characters. Entries and directory records sit in separate tables, which are cleared
 * separately.
 */
#include "catalog.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "catalog_builder.h"

namespace {

TEST(CatalogTest, AppendCopiesNamesRunsAndResidentBytesIntoTheCatalogue) {
  DeletedFileCatalog catalog;
  ReserveCatalogFor(catalog, 16);
  std::string changing = "report.final.docx";
  {
    CatalogEntryBuilder entry;
    entry.AddName(changing, 300).parentRecord = 40;
    // Runs belong to the name added last, so these two go to the first name and second-link stays
    // without runs.
    entry.Runs({{100, 2}, {-10, 1}});
    entry.AddName("second-link");
    entry.Resident({1, 2, 3});
    ASSERT_EQ(entry.Append(catalog), 0);
  }  // the builder's storage is gone: the catalogue must hold its own copies
  // Overwriting the string at the same length reuses its storage, so a pointer still held into it
  // would now read a row of x's.
  changing.assign(changing.size(), 'x');
  const CatalogEntry& stored = catalog.Catalog()[0];
  ASSERT_EQ(stored.subEntryCount, 2);
  NameString scratch;
  EXPECT_EQ(Utf8Of(catalog.NameText(stored.subEntries[0])), "report.final.docx");
  EXPECT_EQ(Utf8Of(catalog.Extension(stored.subEntries[0], scratch)), "docx");
  EXPECT_EQ(stored.subEntries[0].parentRecord, 40u);
  ASSERT_EQ(stored.subEntries[0].runCount, 2);
  // The offset comes back as it was given, sign included: appending does not turn 100 and then -10
  // into the absolute cluster 90.
  EXPECT_EQ(catalog.Runs(stored.subEntries[0])[1].offset, -10);
  EXPECT_EQ(Utf8Of(catalog.NameText(stored.subEntries[1])), "second-link");
  EXPECT_EQ(Utf8Of(catalog.Extension(stored.subEntries[1], scratch)), "");
  ASSERT_EQ(stored.residentSize, 3u);
  EXPECT_EQ(catalog.ResidentData(stored)[2], 3);
  EXPECT_EQ(stored.isResident, 1);
}

// Repeats a whole UTF-8 sequence; std::string(n, c) can repeat only a single byte, which is not
// enough for a Cyrillic letter.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(CatalogTest, ExtensionRule) {
  DeletedFileCatalog catalog;
  // The extension is what follows the last dot, even a leading one, and is empty when it is longer
  // than 62 characters. The limit does not count UTF-8 bytes: 62 Cyrillic letters take 124 bytes
  // and are still returned, while 63 give nothing.
  const struct {
    std::string name;
    std::string extension;
  } cases[] = {
      {"report.final.docx", "docx"},
      {"README", ""},
      {"ends-in-dot.", ""},
      {".profile", "profile"},
      {"x." + std::string(62, 'e'), std::string(62, 'e')},
      {"x." + std::string(63, 'e'), ""},
      // Taken from the true name: whatever the script, and in characters.
      {"\u62A5\u544A\u4E00.txt", "txt"},
      {"\u62A5\u544A\u4E00.\u6587\u6863", "\u6587\u6863"},
      {"\u041E\u0442\u0447\u0451\u0442.\u0434\u043E\u043A\u0441", "\u0434\u043E\u043A\u0441"},
      {"photo.\U0001F4F7", "\U0001F4F7"},
      {"x." + Repeat("\u0436", 62), Repeat("\u0436", 62)},
      {"x." + Repeat("\u0436", 63), ""},
  };
  for (const auto& c : cases) {
    const NameString name = NameFromUtf8(c.name);
    EXPECT_EQ(Utf8Of(ExtensionOf(name.c_str())), c.extension) << c.name;
  }
}

// Names of units below 0x100 are kept a byte a unit, two to a store unit;
// every other name as it is. Either way each comes back unit for unit, with
// its extension, between names kept the other way.
TEST(CatalogTest, NamesComeBackUnitForUnitHoweverTheyAreKept) {
  // The names lie around the edges of the two ways of keeping them: odd and even lengths, since
  // two narrow units share one store unit, the values 0xFF and 0x100 on either side of the limit,
  // and long names where a single wide unit at the end decides for the whole name.
  const NameString names[] = {
      u"",
      u"a",
      u"ab",
      u"abc.d",
      u"caf\u00E9.\u00FF\u00FE",
      u"\u0100",
      u"\u00FF\u0100",
      u"report\u0436.txt",
      NameString(u"lone") + char16_t(0xD83D) + u".txt",
      u"\U0001F600.png",
      NameString(255, u'\u00E9'),
      NameString(254, u'x') + u"\u0436",
      NameString(u"tab\tand\x7F") + char16_t(1),
  };
  DeletedFileCatalog catalog;
  ReserveCatalogFor(catalog, std::size(names));
  for (const NameString& name : names) {
    CatalogEntryBuilder entry;
    entry.AddName(name);
    ASSERT_GE(entry.Append(catalog), 0);
  }
  NameString scratch;
  for (size_t i = 0; i < std::size(names); ++i) {
    const SubEntry& sub = catalog.Catalog()[i].subEntries[0];
    EXPECT_EQ(catalog.NameText(sub), names[i]) << i;
    EXPECT_EQ(NameString(catalog.Name(sub, scratch)), names[i]) << i;
    EXPECT_EQ(NameString(catalog.Extension(sub, scratch)),
              NameString(ExtensionOf(names[i].c_str())))
        << i;
  }
}

// Reparse tags are kept beside the entries, for the few that have one.
TEST(CatalogTest, EachEntryKeepsItsOwnReparseTag) {
  // Entries without a tag stand before, between and after the tagged ones, and two neighbours
  // share a value, so a tag credited to the wrong index shows up.
  const uint32_t tags[] = {0, WofReparseTag, 0, 0xA000000Cu, 0xA000000Cu, 0};
  DeletedFileCatalog catalog;
  ReserveCatalogFor(catalog, std::size(tags));
  for (uint32_t tag : tags) {
    CatalogEntryBuilder builder;
    builder.AddName("x");
    EntryDraft entry = builder.Entry();
    entry.reparseTag = tag;
    ASSERT_TRUE(catalog.AppendCatalogEntry(entry));
  }
  for (size_t i = 0; i < std::size(tags); ++i)
    EXPECT_EQ(catalog.ReparseTagOf(static_cast<int32_t>(i)), tags[i]) << i;
  // An index before the first entry or past the last one answers 0, the same as an entry without a
  // tag.
  EXPECT_EQ(catalog.ReparseTagOf(-1), 0u);
  EXPECT_EQ(catalog.ReparseTagOf(static_cast<int32_t>(std::size(tags))), 0u);
  catalog.ClearCatalog();
  CatalogEntryBuilder plain;
  plain.AddName("y");
  ASSERT_EQ(plain.Append(catalog), 0);
  EXPECT_EQ(catalog.ReparseTagOf(0), 0u);
}

TEST(CatalogTest, AnEntryThatDoesNotFitIsCountedAsLeftOutAndTheRestStayWhole) {
  DeletedFileCatalog catalog;
  CatalogLimits limits = CatalogLimitsFor(0);
  // Only two entries may be stored, so the third append is the one left out. Its result is not
  // asserted because it is meant to fail.
  limits.entries = 2;
  ASSERT_TRUE(catalog.Reserve(limits));
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
    CatalogEntryBuilder entry;
    entry.AddName(name);
    entry.Append(catalog);
  }
  EXPECT_EQ(catalog.CatalogCount(), 2);
  EXPECT_EQ(catalog.CatalogLeftOut(), 1);
  EXPECT_EQ(Utf8Of(catalog.NameText(catalog.Catalog()[1].subEntries[0])), "two.txt");
  catalog.ClearCatalog();
  EXPECT_EQ(catalog.CatalogCount(), 0);
  EXPECT_EQ(catalog.CatalogLeftOut(), 0);
}

TEST(CatalogTest, ClearLeavesTheDirectoryTableAndDirectoryRecordsKeepLongNamesWhole) {
  DeletedFileCatalog catalog;
  ReserveCatalogFor(catalog, 16);
  NameDraft sub{};
  const NameString longest(255, u'\u0436');
  sub.name = longest.c_str();
  sub.parentRecord = 0x1234;
  sub.parentSequence = 7;
  sub.ownRecord = 77;
  // This form takes the directory's own record number from the draft (77); the 3 is its own
  // sequence, distinct from the parent's sequence 7.
  ASSERT_TRUE(catalog.AppendDirectoryRecord(sub, 3, true));
  catalog.ClearCatalog();
  ASSERT_EQ(catalog.DirectoryCount(), 1);
  const DirectoryRecord& record = catalog.DirectoryTable()[0];
  EXPECT_EQ(NameString(record.name), longest);
  EXPECT_EQ(record.parentRecord, 0x1234u);
  EXPECT_EQ(record.parentSequence, 7);
  EXPECT_EQ(record.ownRecord, 77u);
  EXPECT_EQ(record.ownSequence, 3);
  EXPECT_EQ(record.inUse, 1);
  catalog.ClearDirectoryTable();
  EXPECT_EQ(catalog.DirectoryCount(), 0);
}

}  // namespace

namespace {

TEST(CatalogTest, AClaimedMftBeyondAnyMemoryIsRefusedNotWrapped) {
  DeletedFileCatalog catalog;
  // Budgets for 2^62 records exceed any vector: they must not wrap to a
  // small size, and the reservation fails without ending the program.
  const CatalogLimits huge = CatalogLimitsFor(uint64_t{1} << 62);
  // The budgets stop at the largest size instead of wrapping: in 64 bits, 2^62 records at 4 units
  // each would come out as 0, and a reservation of nothing would wrongly succeed.
  EXPECT_EQ(huge.nameUnits, SIZE_MAX);
  EXPECT_EQ(huge.residentBytes, SIZE_MAX);
  EXPECT_GT(huge.runs, uint64_t{1} << 62);
  EXPECT_FALSE(catalog.Reserve(huge));
  // A refused reservation must leave the catalogue usable, so a smaller one can follow and entries
  // are numbered from 0.
  ASSERT_TRUE(catalog.ReserveUpTo(100));
  CatalogEntryBuilder entry;
  entry.AddName("still-kept.txt");
  EXPECT_EQ(entry.Append(catalog), 0);
}

}  // namespace
