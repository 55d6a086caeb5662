/*
 * Checks the rules that give each row of a deleted-file list its group, wording, sort position and
 * details text. Small builders turn an extension, a run count, a status and a first cluster into a
 * draft name, wrap it in a draft entry and append that to a catalogue, because the functions under
 * test read catalogue entries and not drafts. The drafts hold plain pointers, so the texts, runs,
 * names and times they point to sit in containers that live for the whole run. Tests of single
 * rows share one catalogue, while the listing tests fill their own so that entry indexes start at
 * 0. Comparison, number and time formatting are tested directly on values.
 */
#include "row_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "catalog_builder.h"
#include "name_order.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Texts and runs of hand-made sub-entries, kept for the whole test run.
std::deque<NameString> Texts;
// Drafts point into the buffers of these vectors, so a vector must not grow or shrink once its
// address has been handed out.
std::deque<std::vector<RunEntry>> RunLists;
std::deque<std::vector<NameDraft>> NameLists;

// text is UTF-8.
const NameChar* KeepText(const std::string& text) {
  // A deque leaves its existing elements in place when one is added at the end. That matters
  // because a short string may hold its characters inside the object itself, and moving it would
  // leave earlier drafts with dangling pointers.
  Texts.push_back(NameFromUtf8(text));
  return Texts.back().c_str();
}

// Builds a name "file.<extension>"; an empty extension leaves "file." with nothing after the dot.
// The defaults describe a name that has not been analysed and starts at cluster 100, so the run
// count alone decides its grade.
NameDraft MakeSub(const char* extension, int32_t runCount, uint16_t status = StatusNotAnalysed,
                  int64_t firstCluster = 100) {
  NameDraft sub{};
  sub.name = KeepText(std::string("file.") + extension);
  sub.extensionLength = ExtensionLengthOf(sub.name);
  // A zero or negative count makes an empty run list, while runCount below still stores the number
  // as given.
  RunLists.emplace_back(static_cast<size_t>(runCount > 0 ? runCount : 0), RunEntry{1, 1});
  // Just the first run carries the requested cluster. Without runs firstCluster is ignored, as
  // there is no run to hold it.
  if (runCount > 0) RunLists.back()[0].offset = firstCluster;
  sub.runs = RunLists.back().data();
  sub.runCount = runCount;
  sub.RecoveryStatus = status;
  return sub;
}

// An entry of one name.
std::deque<NameTimes> TimeLists;

// The catalogue the hand-made entries are kept in, for the whole test run.
DeletedFileCatalog Kept;
// Makes the reservation happen once, before the first append, whichever test runs first.
bool KeptReserved = false;

// Returns the entry as the catalogue holds it, found as the last one right after the append.
const CatalogEntry& Keep(const EntryDraft& draft) {
  if (!KeptReserved) ReserveCatalogFor(Kept, 4096);
  KeptReserved = true;
  EXPECT_TRUE(Kept.AppendCatalogEntry(draft));
  return Kept.Catalog()[Kept.CatalogCount() - 1];
}

// An entry of one name, without standard times: its name's are shown.
const CatalogEntry& OneName(const NameDraft& sub, const NameTimes& times = {}) {
  // The draft receives the addresses of the stored list and times, not of the parameters, which
  // are gone when the call returns. hasStandardTimes keeps its zero from the empty braces.
  NameLists.push_back({sub});
  TimeLists.push_back(times);
  EntryDraft entry{};
  entry.subEntryCount = 1;
  entry.subEntries = NameLists.back().data();
  entry.nameTimes = &TimeLists.back();
  return Keep(entry);
}

TEST(MatchesFilter, GroupsExtensionsAndLetterCase) {
  // A null filter lists everything, whereas an empty one is a filter of its own that matches names
  // without an extension. For names not yet analysed the groups split by run count: 0 is good, 1
  // to 3 possible, 4 and up difficult, hence the cases on both sides of 3 and 4.
  struct Case {
    const char* filter;
    NameDraft sub;
    bool listed;
  };
  const Case cases[] = {
      {nullptr, MakeSub("jpg", 7), true},
      {"All Files", MakeSub("jpg", 7), true},
      {"all files", MakeSub("", 0), true},
      {"Good-Files", MakeSub("jpg", 0), true},
      {"good-files", MakeSub("jpg", 0), true},
      {"Good-Files", MakeSub("jpg", 1), false},
      {"Possible-Files", MakeSub("jpg", 0), false},
      {"Possible-Files", MakeSub("jpg", 1), true},
      {"Possible-Files", MakeSub("jpg", 3), true},
      {"Possible-Files", MakeSub("jpg", 4), false},
      {"Difficult-Files", MakeSub("jpg", 3), false},
      {"Difficult-Files", MakeSub("jpg", 4), true},
      {"JPG", MakeSub("jpg", 2), true},
      {"jpg", MakeSub("JPG", 2), true},
      {"jpg", MakeSub("jpeg", 2), false},
      {"", MakeSub("", 2), true},
      {"", MakeSub("txt", 2), false},
      {"Analysed-Files", MakeSub("jpg", 2), false},
      {"Analysed-Files", MakeSub("jpg", 2, StatusIntact), true},
      {"Analysed-Files", MakeSub("jpg", 2, StatusDestroyed), true},
      // An analysed row counts under "Analysed-Files" only, and is listed there only.
      {"Good-Files", MakeSub("jpg", 0, StatusIntact), false},
      {"Possible-Files", MakeSub("jpg", 2, StatusDestroyed), false},
      {"jpg", MakeSub("jpg", 2, StatusDestroyed), true},
      // No first cluster is "GOOD", whatever the run count.
      {"Good-Files", MakeSub("jpg", 2, StatusNotAnalysed, 0), true},
      {"Possible-Files", MakeSub("jpg", 2, StatusNotAnalysed, 0), false},
      // Extensions in any script, letter case ignored as NTFS ignores it.
      {"\u0414\u041E\u041A\u0421", MakeSub("\u0434\u043E\u043A\u0441", 2), true},
      {"\u0434\u043E\u043A\u0441", MakeSub("docx", 2), false},
      {"\u0391\u03A1\u03A7", MakeSub("\u03B1\u03C1\u03C7", 2), true},
      {"\u6587\u6863", MakeSub("\u6587\u6863", 2), true},
      {"\u6587\u6863", MakeSub("\u6587", 2), false},
      {"\u00C9T\u00C9", MakeSub("\u00E9t\u00E9", 2), true},
  };
  for (const Case& c : cases) {
    // The converted text is a named variable so that its c_str() stays valid during the match. For
    // a null filter it is empty and null is passed instead.
    const NameString filter = c.filter ? NameFromUtf8(c.filter) : NameString();
    EXPECT_EQ(MatchesFilter(Kept, OneName(c.sub), 0, c.filter ? filter.c_str() : nullptr), c.listed)
        << "filter " << (c.filter ? c.filter : "(null)") << ", extension "
        << Utf8Of(c.sub.Extension()) << ", runs " << c.sub.runCount;
  }
}

// Collects the visited rows as pairs of entry index and name index, in the order of the visits, so
// comparing with an expected list checks the order too.
std::vector<std::pair<int, int>> Listed(const DeletedFileCatalog& catalog, const char* filter) {
  std::vector<std::pair<int, int>> rows;
  const NameString text = filter ? NameFromUtf8(filter) : NameString();
  VisitListedSubEntries(
      catalog, catalog.CatalogCount(), filter ? text.c_str() : nullptr,
      [](void* context, int entry, int sub) {
        // The lambda captures nothing; the vector reaches it through the context pointer and is
        // cast back to the type passed as &rows.
        static_cast<std::vector<std::pair<int, int>>*>(context)->emplace_back(entry, sub);
      },
      &rows);
  return rows;
}

// Takes any number of names, including none, which gives a count of 0. nameTimes stays null, so
// these entries serve the listing tests and not those that print times.
EntryDraft MakeEntry(std::vector<NameDraft> subs) {
  NameLists.push_back(std::move(subs));
  EntryDraft entry{};
  entry.subEntryCount = static_cast<int32_t>(NameLists.back().size());
  entry.subEntries = NameLists.back().data();
  return entry;
}

void Fill(DeletedFileCatalog& catalog, const std::vector<EntryDraft>& entries) {
  ReserveCatalogFor(catalog, entries.size());
  // ASSERT_TRUE needs a function returning void. On failure it leaves Fill, not the test that
  // called it.
  for (const EntryDraft& entry : entries) ASSERT_TRUE(catalog.AppendCatalogEntry(entry));
}

// A click lists exactly the rows that counted into the clicked row.
TEST(VisitListedSubEntries, ListsExactlyTheMatchingNames) {
  DeletedFileCatalog catalog;
  Fill(catalog,
       {
           MakeEntry({MakeSub("doc", 1), MakeSub("txt", 1)}),                  // first matches
           MakeEntry({MakeSub("txt", 1), MakeSub("doc", 1)}),                  // second matches
           MakeEntry({MakeSub("txt", 1), MakeSub("doc", 1), MakeSub("", 1)}),  // middle matches
           MakeEntry({MakeSub("txt", 1)}),                                     // none matches
           MakeEntry({}),
       });
  // Entry 2 holds txt, doc and an empty extension, so its match is name 1. Entry 3 has no doc and
  // entry 4 no names, so neither appears. The upper-case filter also shows that letter case is
  // ignored here.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {2, 1}};
  EXPECT_EQ(Listed(catalog, "DOC"), expected);

  // Without a filter the names per entry are 2, 2, 3, 1 and 0, which makes eight pairs.
  const std::vector<std::pair<int, int>> everything = {{0, 0}, {0, 1}, {1, 0}, {1, 1},
                                                       {2, 0}, {2, 1}, {2, 2}, {3, 0}};
  EXPECT_EQ(Listed(catalog, nullptr), everything);
}

TEST(VisitListedSubEntries, ANegativeNameCountListsNothing) {
  DeletedFileCatalog catalog;
  Fill(catalog, {MakeEntry({MakeSub("a", 0)}), MakeEntry({MakeSub("b", 0)})});
  // The count is changed after the append, so the visitor itself meets the negative value. Entry 0
  // still gives its one row.
  catalog.Catalog()[1].subEntryCount = -5;
  EXPECT_EQ(Listed(catalog, nullptr).size(), 1u);
}

// The analysis status decides first: 9 runs marked intact are "File ok", not "Difficulty", and 0
// runs marked destroyed are not "GOOD". Next comes a missing first cluster, then the run count.
// List and details agree on the grade but spell it differently, for example "Difficulty" and
// "DIFFICULT", so both texts are pinned.
TEST(Grades, ListAndDetailsShareTheRuleInTheirOwnWords) {
  struct Case {
    NameDraft sub;
    const char* listText;
    FileGroup group;
    const char* detailsWord;
  };
  const Case cases[] = {
      {MakeSub("jpg", 0), "GOOD", FileGroup::GoodFiles, "GOOD"},
      {MakeSub("jpg", 1, StatusNotAnalysed, 0), "GOOD", FileGroup::GoodFiles, "GOOD"},
      {MakeSub("jpg", 1), "Possible", FileGroup::PossibleFiles, "Possible"},
      {MakeSub("jpg", 3), "Possible", FileGroup::PossibleFiles, "Possible"},
      {MakeSub("jpg", 4), "Difficulty", FileGroup::DifficultFiles, "DIFFICULT"},
      {MakeSub("jpg", 9, StatusIntact), "File ok", FileGroup::AnalysedFiles, "File OK"},
      {MakeSub("jpg", 0, StatusDestroyed), "File - Destroyed", FileGroup::AnalysedFiles,
       "File Destroyed"},
      // A first cluster above 2^32 is still a cluster, not "GOOD".
      {MakeSub("jpg", 1, StatusNotAnalysed, int64_t{1} << 32), "Possible", FileGroup::PossibleFiles,
       "Possible"},
  };
  for (const Case& c : cases) {
    const CatalogEntry& entry = OneName(c.sub);
    const RowGrade grade = GradeOfRow(Kept, entry, 0);
    EXPECT_STREQ(grade.text, c.listText) << "runs " << c.sub.runCount;
    EXPECT_EQ(grade.group, c.group) << "runs " << c.sub.runCount;
    EXPECT_STREQ(StatusWordOf(Kept, entry, 0), c.detailsWord) << "runs " << c.sub.runCount;
  }
  // Clusters past 2^31 and 2^32 keep every bit of their number.
  auto first = [](const NameDraft& sub) {
    return FirstClusterOf(Kept, OneName(sub).subEntries[0]);
  };
  // Narrowed to 32 bits, the first value would turn negative as a signed number and the second
  // would shrink to 0x3456789A.
  EXPECT_EQ(first(MakeSub("x", 1, StatusNotAnalysed, 0x80000005)), 0x80000005);
  EXPECT_EQ(first(MakeSub("x", 1, StatusNotAnalysed, 0x123456789A)), 0x123456789A);
  // A name without runs reports cluster 0, the same value that grades as "GOOD".
  EXPECT_EQ(first(MakeSub("x", 0)), 0);
}

// Leading blanks and one sign are accepted, reading stops at the first unit that is not a digit,
// text without leading digits gives 0, and numbers out of range stop at the nearest 64-bit limit.
TEST(ParseCellNumber, ReadsAsThe64BitStrtollDoes) {
  const std::pair<const char*, int64_t> cases[] = {
      {"42", 42},
      {"  42", 42},
      {"+7", 7},
      {"-7", -7},
      {"12abc", 12},
      {"007.jpg", 7},
      {"abc", 0},
      {"", 0},
      {"MFT 5", 0},
      {"2147483647", 2147483647},
      // Sizes past 2 GiB and clusters past 2^31 are numbers like any other.
      {"2147483648", 2147483648},
      {"4294967296", 4294967296},
      {"9223372036854775807", INT64_MAX},
      {"99999999999999999999999", INT64_MAX},
      {"-99999999999999999999999", INT64_MIN},
  };
  for (const auto& [text, value] : cases) {
    // The narrow and the UTF-16 overload must agree on each text.
    EXPECT_EQ(ParseCellNumber(text), value) << text;
    EXPECT_EQ(ParseCellNumber(AsciiName(text).c_str()), value) << text;
  }
  // A unit outside ASCII ends the number.
  EXPECT_EQ(ParseCellNumber(u"12\u0663"), 12);
}

TEST(CompareKeys, TextsAndNumbersInBothDirections) {
  const std::string same29(29, 'a');
  // With 28 letters and an emoji, x and y are the 30th character and do not count. With 27 letters
  // and the emoji they are the 29th character but the 30th unit, so that case would give 0 instead
  // of -1 if units were counted.
  const std::string same28(28, 'a');
  struct TextCase {
    std::string first, second;
    int ascending;
  };
  const TextCase texts[] = {
      {"a", "b", -1},
      {"b", "a", 1},
      {"a", "a", 0},
      {"B", "a", -1},               // case-sensitive: capitals first
      {"z", "\u00E9", -1},          // units compare unsigned
      {"\u00E9", "\u4E00", -1},     // and whole, not by their low bytes
      {"\uFFFD", "\U0001F600", 1},  // unit by unit: a pair's first unit is 0xD83D
      {"ab", "abc", -1},
      {same29 + "x", same29 + "y", 0},  // only 29 characters count
      {same29.substr(1) + "x", same29.substr(1) + "y", -1},
      // 29 characters, not units: a surrogate pair is one of them.
      {same28 + "\U0001F600x", same28 + "\U0001F600y", 0},
      {same28.substr(1) + "\U0001F600x", same28.substr(1) + "\U0001F600y", -1},
  };
  for (const TextCase& c : texts) {
    const NameString first = NameFromUtf8(c.first), second = NameFromUtf8(c.second);
    EXPECT_EQ(CompareTextKeys(first.c_str(), second.c_str(), true), c.ascending)
        << c.first << " / " << c.second;
    // Descending order is the exact negation, so equal keys stay 0 in both directions.
    EXPECT_EQ(CompareTextKeys(first.c_str(), second.c_str(), false), -c.ascending)
        << c.first << " / " << c.second;
  }
  // The pairs rule out shortcuts: subtracting INT64_MAX from INT64_MIN overflows, and 2^32 cut to
  // 32 bits is 0, which would sort below INT32_MAX.
  const std::pair<int64_t, int64_t> numbers[] = {{1, 2},
                                                 {-5, 3},
                                                 {INT32_MIN, INT32_MAX},
                                                 {INT32_MAX, int64_t{1} << 32},
                                                 {INT64_MIN, INT64_MAX}};
  for (const auto& [smaller, greater] : numbers) {
    EXPECT_EQ(CompareNumberKeys(smaller, greater, true), -1);
    EXPECT_EQ(CompareNumberKeys(greater, smaller, true), 1);
    EXPECT_EQ(CompareNumberKeys(smaller, greater, false), 1);
    EXPECT_EQ(CompareNumberKeys(greater, smaller, false), -1);
    EXPECT_EQ(CompareNumberKeys(smaller, smaller, false), 0);
  }
}

TEST(FormatFileTimeText, DayMonthYearInUtc) {
  // Values count 100-nanosecond steps from the start of 1601, so 10,000,000 make a second. The two
  // values ending in 290000000 and 299999999 print the same second because fractions are dropped,
  // not rounded. From 2^63 on, the text is "----".
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "01-01-1601 [00:00:00]"},
      {128752416000000000ull, "01-01-2009 [00:00:00]"},
      {128807356290000000ull, "05-03-2009 [14:07:09]"},
      {128807356299999999ull, "05-03-2009 [14:07:09]"},
      {125963423990000000ull, "29-02-2000 [23:59:59]"},
      {94405824010000000ull, "01-03-1900 [00:00:01]"},
      {0x7fffffffffffffffull, "14-09-30828 [02:48:05]"},
      {0x8000000000000000ull, "----"},
      {0xffffffffffffffffull, "----"},
  };
  for (const auto& [fileTime, text] : cases) {
    // The buffer must hold the five-digit year as well: "14-09-30828 [02:48:05]" is 22 characters
    // plus the terminating zero.
    char buffer[FileTimeTextSize];
    EXPECT_STREQ(FormatFileTimeText(fileTime, buffer, sizeof buffer), text) << fileTime;
  }
}

#ifdef _WIN32
// The details must show what the platform's own conversion gives.
TEST(FormatFileTimeText, AgreesWithFileTimeToSystemTime) {
  // A fixed start value makes the pseudo-random sequence the same on every run; the unsigned
  // multiplication wraps modulo 2^64 by definition.
  uint64_t value = 1;
  for (int step = 0; step < 2000; ++step) {
    value = value * 6364136223846793005ull + 1442695040888963407ull;
    // The shift clears the top bit, since FileTimeToSystemTime rejects values from 2^63 on.
    const uint64_t fileTime = value >> 1;  // below 2^63
    // FILETIME stores the low half first, then the high half.
    FILETIME platformTime{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    SYSTEMTIME fields;
    ASSERT_TRUE(FileTimeToSystemTime(&platformTime, &fields));
    char expected[FileTimeTextSize];
    std::snprintf(expected, sizeof expected, "%02d-%02d-%04d [%02d:%02d:%02d]", fields.wDay,
                  fields.wMonth, fields.wYear, fields.wHour, fields.wMinute, fields.wSecond);
    char actual[FileTimeTextSize];
    ASSERT_STREQ(FormatFileTimeText(fileTime, actual, sizeof actual), expected) << fileTime;
  }
}
#endif

TEST(BuildFileInfoText, SevenLinesWithTheWholeSize) {
  NameDraft sub = MakeSub("iso", 3);
  // Both names used in this test end in a three-letter extension, so the extensionLength set by
  // MakeSub still fits after the name is replaced.
  sub.name = KeepText("disk.iso");
  // The size is 2^32 + 5; cut to 32 bits it would print as 5.
  sub.dataSize = 4294967296ull + 5;
  NameTimes times{};
  times.creationTime = 128752416000000000ull;
  times.accessTime = 128807356290000000ull;
  times.modificationTime = 0x8000000000000000ull;
  EXPECT_EQ(Utf8Of(BuildFileInfoText(Kept, OneName(sub, times), 0, u"\\Users\\x")),
            "Filename: disk.iso \r\n"
            "Size:       4294967301 Bytes\r\n"
            "Recovery-Status: Possible\r\n"
            "Create: 01-01-2009 [00:00:00]\r\n"
            "Access: 05-03-2009 [14:07:09]\r\n"
            "Modify: ----\r\n"
            "Directory: \\Users\\x \r\n");
  // The name and the directory as they are.
  sub.name = KeepText("\u041E\u0442\u0447\u0451\u0442 \U0001F4C4.txt");
  const std::string lines = Utf8Of(BuildFileInfoText(
      Kept, OneName(sub), 0, KeepText("\\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B")));
  // Takes the first line including its line break, so the blank before it is checked too.
  EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
            "Filename: \u041E\u0442\u0447\u0451\u0442 \U0001F4C4.txt \r\n");
  EXPECT_EQ(lines.substr(lines.rfind("Directory")),
            "Directory: \\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B \r\n");
}

// The "Filename" order on every platform: letter case ignored in every
// script, the first 29 characters only (a surrogate pair is one).
TEST(NameSortKey, IgnoresLetterCaseInEveryScriptOnTwentyNineCharacters) {
  // The UTF-16 text is a temporary that lives until the key has been built.
  auto key = [](const std::string& name) { return NameSortKey(NameFromUtf8(name).c_str()); };
  // The middle name of each list starts with a capital. By plain code units it would come first,
  // as 'B' (0x42) is below 'a' (0x61), so the order holds only if the key removes letter case.
  const std::vector<std::string> ascending[] = {
      {"apple.txt", "Banana.txt", "cherry.txt"},
      {"\u0430\u0440\u0431\u0443\u0437", "\u0411\u0430\u043D\u0430\u043D",
       "\u0432\u0438\u0448\u043D\u044F"},
      {"\u03B1\u03BB\u03C6\u03B1", "\u0392\u03B7\u03C4\u03B1", "\u03B3\u03AC\u03BC\u03BC\u03B1"},
  };
  for (const auto& names : ascending) {
    for (size_t i = 0; i + 1 < names.size(); ++i)
      EXPECT_LT(key(names[i]), key(names[i + 1])) << names[i] << " / " << names[i + 1];
  }
  const std::pair<std::string, std::string> same[] = {
      {"\u0414\u041E\u041A\u0423\u041C\u0415\u041D\u0422.txt",
       "\u0434\u043E\u043A\u0443\u043C\u0435\u043D\u0442.txt"},
      {"REPORT.TXT", "report.txt"},
      {std::string(29, 'a') + "X", std::string(29, 'A') + "y"},
      {std::string(28, 'a') + "\U0001F600" + "x", std::string(28, 'a') + "\U0001F600" + "y"},
  };
  for (const auto& [first, second] : same) EXPECT_EQ(key(first), key(second)) << first;
  // Here x and y are the 29th character, after 27 letters and the emoji, and must still tell the
  // keys apart.
  EXPECT_NE(key(std::string(27, 'a') + "\U0001F600" + "x"),
            key(std::string(27, 'a') + "\U0001F600" + "y"));
  // Ignoring letter case must not merge different letters: these two words differ in the middle
  // one.
  EXPECT_NE(key("\u0414\u043E\u043C"), key("\u0414\u044B\u043C"));
}

// Explorer's times are those of $STANDARD_INFORMATION; a record without one
// shows its name's.
TEST(BuildFileInfoText, TimesOfTheStandardInformationFirst) {
  NameDraft sub = MakeSub("txt", 1);
  const uint64_t day = 128752416000000000ull;  // 01-01-2009
  // This is a copy, so the standard times set below do not alter the entry in the shared
  // catalogue.
  CatalogEntry entry = OneName(sub, {day, day, day});
  std::string text = Utf8Of(BuildFileInfoText(Kept, entry, 0, u""));
  EXPECT_NE(text.find("Modify: 01-01-2009 [00:00:00]"), std::string::npos) << text;
  // From here the standard times replace the name's. Creation is the same day in both sets, so it
  // is the Access and Modify lines that prove the switch.
  entry.hasStandardTimes = 1;
  entry.standardCreationTime = 128752416000000000ull;
  entry.standardAccessTime = 128807356290000000ull;  // 05-03-2009 14:07:09
  entry.standardModificationTime = 128807356290000000ull;
  text = Utf8Of(BuildFileInfoText(Kept, entry, 0, u""));
  EXPECT_NE(text.find("Create: 01-01-2009 [00:00:00]\r\n"
                      "Access: 05-03-2009 [14:07:09]\r\n"
                      "Modify: 05-03-2009 [14:07:09]\r\n"),
            std::string::npos)
      << text;
}

}  // namespace
