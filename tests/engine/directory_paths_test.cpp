/*
 * Tests how full directory paths are put together from a flat table of directory records, each
 * naming its parent by record number and sequence. A test fills the shared catalogue through
 * FillTable, calls BuildDirectoryPaths and then reads paths through Lookup. Building also marks
 * those catalogued names whose parent record has since gone to another directory. Where a chain of
 * parents cannot be followed to the root, the expected answer is MFT and the record number, not a
 * partial path.
 */
#include "directory_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_builder.h"
#include "scan_pipeline.h"

namespace {

// The catalogue and directory table the tests fill.
DeletedFileCatalog Tables;

constexpr int DirectoryNameSize = 260;

// First slot from 0 upward whose own record number equals record; copies its
// name into name (at least DirectoryNameSize units) when found.
bool FindDirectoryByRecord(uint64_t record, int32_t& slot, NameChar* name) {
  // The search runs upward and stops at the first match, so of two slots with the same number the
  // lower one is found.
  for (int32_t i = 0; i < Tables.DirectoryCount(); ++i) {
    if (Tables.DirectoryTable()[i].ownRecord != record) continue;
    slot = i;
    const NameChar* from = Tables.DirectoryTable()[i].name;
    size_t length = 0;
    // The bound keeps one unit free for the terminator: at most 259 units are copied into a buffer
    // of 260, and a longer name is cut.
    for (; length + 1 < DirectoryNameSize && from[length] != 0; ++length)
      name[length] = from[length];
    name[length] = 0;
    return true;
  }
  return false;
}

// With both sequences 1 by default, slots that don't mention them match each other as parent and
// child. Slots directly under the root also keep 1 although Root carries 5, and the tests still
// expect their paths.
struct Slot {
  const char* name;  // UTF-8
  uint64_t own;
  uint64_t parent;
  uint16_t parentSequence = 1;  // of the reference to the parent
  uint16_t ownSequence = 1;
  bool inUse = true;
};

void FillTable(const std::vector<Slot>& slots, size_t entries = 1024) {
  // Nothing here clears the shared tables, yet the tests expect slots and entries to count from 0
  // after each fill, so they rely on this reservation to start them empty.
  ReserveCatalogFor(Tables, slots.size() > entries ? slots.size() : entries);
  // A deque leaves its elements in place as it grows, so the c_str() of a name stays valid until
  // the function returns; in a vector, growth could move the characters.
  std::deque<NameString> names;
  for (const Slot& slot : slots) {
    NameDraft sub{};
    names.push_back(NameFromUtf8(slot.name));
    sub.name = names.back().c_str();
    sub.parentRecord = slot.parent;
    sub.parentSequence = slot.parentSequence;
    Tables.AppendDirectoryRecord(sub, slot.own, slot.ownSequence, slot.inUse);
  }
}

// The text is converted to UTF-8 while path, which the lookup may use for its result, is still
// alive.
std::string Lookup(uint64_t record) {
  NameString path;
  return Utf8Of(LookupDirectoryPath(Tables, record, path));
}

const Slot Root{"", 5, 5, 5, 5};

TEST(DirectoryPathsTest, BuildsPathsByFullReferenceFromTheRootDown) {
  struct Case {
    const char* what;
    std::vector<Slot> slots;
    // Lookups of own record numbers: the path, or the fallback text.
    std::vector<std::pair<uint64_t, std::string>> lookups;
  };
  // A parent counts only when number and sequence both fit. A freed NTFS record has its sequence
  // raised by one, so a directory no longer in use with sequence 8 is the parent of a reference
  // that says 7 (Kept), while one that says 8 (Lost) stays unknown.
  const Case cases[] = {
      {"ordinary tree",
       {Root, {"Temp", 40, 5}, {"Users", 89, 5}, {"Projects", 567, 89}, {"Reports", 1234, 567}},
       {{40, "\\Temp"},
        {89, "\\Users"},
        {567, "\\Users\\Projects"},
        {1234, "\\Users\\Projects\\Reports"}}},
      {"the first directory after the root is a parent like any other",
       {Root, {"Users", 89, 5}, {"Projects", 567, 89}},
       {{89, "\\Users"}, {567, "\\Users\\Projects"}}},
      {"a missing parent leaves the path unknown, never cut short",
       {Root, {"Temp", 40, 5}, {"Deep", 700, 650}, {"Deeper", 701, 700}},
       {{40, "\\Temp"}, {700, "MFT 700"}, {701, "MFT 701"}}},
      {"a parent record that now holds another directory is no parent",
       {Root, {"New", 40, 5}, {"Child", 41, 40, 3}},
       {{40, "\\New"}, {41, "MFT 41"}}},
      {"a deleted parent is matched by the sequence before its own",
       {Root, {"Gone", 40, 5, 5, 8, false}, {"Kept", 41, 40, 7}, {"Lost", 42, 40, 8}},
       {{40, "\\Gone"}, {41, "\\Gone\\Kept"}, {42, "MFT 42"}}},
      {"parent numbers of 48 bits",
       {Root, {"Far", uint64_t{1} << 40, 5}, {"Below", 41, uint64_t{1} << 40}},
       {{41, "\\Far\\Below"}}},
      {"an unnamed parent is shown by its parent's number",
       {Root, {"Temp", 40, 5}, {"", 88, 40}, {"Child", 89, 88}},
       {{88, "\\Temp\\MFT 40"}, {89, "\\Temp\\MFT 40\\Child"}}},
      {"a self parent or a loop leaves the path unknown",
       {Root, {"Self", 50, 50}, {"A", 60, 61}, {"B", 61, 60}},
       {{50, "MFT 50"}, {60, "MFT 60"}, {61, "MFT 61"}}},
      {"two slots with one number: the lower one wins",
       {Root, {"Temp", 40, 5}, {"First", 60, 40}, {"Second", 60, 40}, {"Child", 61, 60}},
       {{60, "\\Temp\\First"}, {61, "\\Temp\\First\\Child"}}},
      {"names as they are",
       {Root,
        {"\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B", 40, 5},
        {"\u6587\u4EF6\U0001F4C1", 41, 40}},
       {{41, "\\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B\\\u6587\u4EF6\U0001F4C1"}}},
      {"the root answers for itself, in the table or not",
       {{"Temp", 40, 5}, {"Users", 89, 5}},
       {{5, "\\"}, {89, "\\Users"}, {4711, "MFT 4711"}}},
      {"the first slot is a directory like any other, even without the root",
       {{"Users", 89, 5}, {"Projects", 567, 89}},
       {{89, "\\Users"}, {567, "\\Users\\Projects"}}},
      {"a slot naming its own number as parent (an index root's entry) yields to one that "
       "names the directory itself",
       {Root, {"Child", 40, 40}, {"Docs", 40, 5}, {"Inner", 41, 40}},
       {{40, "\\Docs"}, {41, "\\Docs\\Inner"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillTable(c.slots);
    BuildDirectoryPaths(Tables);
    for (const auto& [record, text] : c.lookups) EXPECT_EQ(Lookup(record), text) << record;
  }
}

TEST(DirectoryPathsTest, MarksNamesWhoseDirectoryRecordWentToAnotherDirectory) {
  // Docs is in use with sequence 2, so only references with 2 fit it; Old is deleted with sequence
  // 9, so references with 8 fit it and those with 7 are stale.
  FillTable({Root, {"Docs", 40, 5, 5, 2}, {"Old", 41, 5, 5, 9, false}});
  CatalogEntryBuilder entry;
  const struct {
    const char* name;
    uint64_t parent;
    uint16_t sequence;
    const char* directory;
  } names[] = {
      {"kept.txt", 40, 2, "\\Docs"},      {"moved-on.txt", 40, 1, "MFT 40"},
      {"in-deleted.txt", 41, 8, "\\Old"}, {"older.txt", 41, 7, "MFT 41"},
      {"root.txt", 5, 5, "\\"},           {"unknown.txt", 77, 1, "MFT 77"},
  };
  for (const auto& n : names) {
    NameDraft& sub = entry.AddName(n.name);
    sub.parentRecord = n.parent;
    sub.parentSequence = n.sequence;
  }
  ASSERT_EQ(entry.Append(Tables), 0);
  for (int pass = 0; pass < 2; ++pass) {  // building twice changes nothing
    BuildDirectoryPaths(Tables);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(names[i].name);
      const SubEntry& sub = Tables.Catalog()[0].subEntries[i];
      // The stale mark is a bit inside parentRecord itself, so it must be masked off before
      // comparing record numbers. The lookup below gets the value with the mark, which is what
      // makes it answer MFT 40 for moved-on.txt although record 40 has a path.
      EXPECT_EQ(sub.parentRecord & ~ParentReferenceStale, names[i].parent);
      EXPECT_EQ(Lookup(sub.parentRecord), names[i].directory);
    }
  }
}

TEST(DirectoryPathsTest, MarksTheNamesOfEveryEntryWhateverTheThreadCount) {
  // Enough entries for the marking to be shared among threads; each entry's
  // reference is stale or not by its number, and its neighbours differ.
  constexpr int Entries = 70001;
  for (int threads : {3, 4}) {
    SCOPED_TRACE(threads);
    SetScanThreads(threads);
    FillTable({Root, {"Docs", 40, 5, 5, 2}}, Entries);
    for (int e = 0; e < Entries; ++e) {
      CatalogEntryBuilder entry;
      NameDraft& sub = entry.AddName("f");
      sub.parentRecord = 40;
      // Docs has sequence 2, so entries 0, 3, 6 and so on are stale and the two after each of them
      // are not.
      sub.parentSequence = e % 3 == 0 ? 1 : 2;
      ASSERT_EQ(entry.Append(Tables), e);
    }
    BuildDirectoryPaths(Tables);
    int wrong = 0;
    for (int e = 0; e < Entries; ++e) {
      const bool stale =
          (Tables.Catalog()[e].subEntries[0].parentRecord & ParentReferenceStale) != 0;
      if (stale != (e % 3 == 0)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
  // The thread count is a setting that outlives the test, so it is put back to the default for the
  // tests that follow.
  SetScanThreads(0);
}

TEST(DirectoryPathsTest, LooksUpByRecordNumberAndFindsTheFirstSlot) {
  FillTable({Root, {"Users", 89, 5}, {"Projects", 567, 89}, {"Again", 567, 5}});
  BuildDirectoryPaths(Tables);
  int32_t slot = -1;
  NameChar name[DirectoryNameSize];
  ASSERT_TRUE(FindDirectoryByRecord(567, slot, name));
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(Utf8Of(name), "Projects");
  ASSERT_TRUE(FindDirectoryByRecord(5, slot, name));  // slot 0 is searched like every other
  EXPECT_EQ(slot, 0);
}

TEST(DirectoryPathsTest, TellsRecordNumbersApartPastThirtyTwoBits) {
  // A damaged map can number records past 32 bits; one whose low half is
  // another directory's number must not take its place, nor it this one's.
  const uint64_t far = (uint64_t{1} << 32) + 40;
  FillTable({Root, {"Docs", 40, 5}, {"Far", far, 5}, {"Below", 41, far}, {"Deeper", far + 1, 41}});
  BuildDirectoryPaths(Tables);
  const struct {
    uint64_t record;
    const char* path;
  } cases[] = {
      {40, "\\Docs"},      {far, "\\Far"}, {41, "\\Far\\Below"}, {far + 1, "\\Far\\Below\\Deeper"},
      {far + 2, "MFT 42"},  // the fallback shows the number as 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(Lookup(c.record), c.path);
  }
}

TEST(DirectoryPathsTest, SmallTablesGetTheirPathsToo) {
  FillTable({});
  BuildDirectoryPaths(Tables);
  EXPECT_EQ(Lookup(40), "MFT 40");
  FillTable({{"Temp", 40, 5}});
  BuildDirectoryPaths(Tables);
  EXPECT_EQ(Lookup(40), "\\Temp");
}

TEST(DirectoryPathsTest, ShowsDeepPathsWhole) {
  // A chain of 255-character names, and one of names with surrogate pairs:
  // the path is whole, far past the 519 units of the old field, so no pair
  // is ever cut.
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back(std::string(255, static_cast<char>('a' + i)));
  for (int i = 0; i < 200; ++i) names.push_back("abcde\U0001F600\U0001F600");
  std::vector<Slot> chain{Root};
  // The names are complete before any c_str() is taken, because a growing vector can move the
  // characters of short strings. Directory i has number 200 + i and the one before it as parent;
  // the first hangs under the root.
  for (size_t i = 0; i < names.size(); ++i)
    chain.push_back({names[i].c_str(), 200u + i, i == 0 ? 5u : 199u + i});
  FillTable(chain);
  BuildDirectoryPaths(Tables);
  std::string expected;
  for (const std::string& name : names) expected += "\\" + name;
  EXPECT_EQ(Lookup(200 + names.size() - 1), expected);
  EXPECT_EQ(Lookup(200), "\\" + names[0]);
}

TEST(DirectoryPathsTest, KeepsEachDirectoryOnceHoweverDeep) {
  // 20,000 levels: every directory's path is there, built when asked for.
  constexpr uint64_t Depth = 20000;
  std::vector<Slot> chain{Root};
  for (uint64_t i = 0; i < Depth; ++i) chain.push_back({"d", 100 + i, i == 0 ? 5 : 99 + i});
  FillTable(chain);
  BuildDirectoryPaths(Tables);
  // Each level adds two characters, a backslash and d, so the deepest path has 40,000. Record 100
  // + 10,000 is level 10,001 and gives 20,002, which is Depth + 2. Storing every path whole would
  // take about 400 million characters.
  EXPECT_EQ(Lookup(100 + Depth - 1).size(), 2 * Depth);
  EXPECT_EQ(Lookup(100 + Depth / 2).size(), Depth + 2);
}

}  // namespace
