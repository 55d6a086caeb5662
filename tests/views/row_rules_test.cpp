#include "row_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Texts and runs of hand-made sub-entries, kept for the whole test run.
std::deque<std::string> Texts;
std::deque<std::vector<RunEntry>> RunLists;
std::deque<std::vector<SubEntry>> NameLists;

const char* KeepText(const std::string& text) {
  Texts.push_back(text);
  return Texts.back().c_str();
}

SubEntry MakeSub(const char* extension, int32_t runCount, uint16_t status = StatusNotAnalysed,
                 int32_t firstCluster = 100) {
  SubEntry sub{};
  sub.name = KeepText(std::string("file.") + extension);
  sub.extension = KeepText(extension);
  RunLists.emplace_back(static_cast<size_t>(runCount > 0 ? runCount : 0), RunEntry{1, 1});
  if (runCount > 0) RunLists.back()[0].offset = firstCluster;
  sub.runs = RunLists.back().data();
  sub.runCount = runCount;
  sub.RecoveryStatus = status;
  return sub;
}

// An entry of one name.
CatalogEntry OneName(const SubEntry& sub) {
  NameLists.push_back({sub});
  CatalogEntry entry{};
  entry.subEntryCount = 1;
  entry.subEntries = NameLists.back().data();
  return entry;
}

TEST(MatchesFilter, GroupsExtensionsAndLetterCase) {
  struct Case {
    const char* filter;
    SubEntry sub;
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesFilter(OneName(c.sub), 0, c.filter), c.listed)
        << "filter " << (c.filter ? c.filter : "(null)") << ", extension " << c.sub.extension
        << ", runs " << c.sub.runCount;
  }
}

std::vector<std::pair<int, int>> Listed(const std::vector<CatalogEntry>& catalog,
                                        const char* filter) {
  std::vector<std::pair<int, int>> rows;
  VisitListedSubEntries(
      catalog.data(), static_cast<int32_t>(catalog.size()), filter,
      [](void* context, int entry, int sub) {
        static_cast<std::vector<std::pair<int, int>>*>(context)->emplace_back(entry, sub);
      },
      &rows);
  return rows;
}

CatalogEntry MakeEntry(std::vector<SubEntry> subs) {
  NameLists.push_back(std::move(subs));
  CatalogEntry entry{};
  entry.subEntryCount = static_cast<int32_t>(NameLists.back().size());
  entry.subEntries = NameLists.back().data();
  return entry;
}

// A click lists exactly the rows that counted into the clicked row.
TEST(VisitListedSubEntries, ListsExactlyTheMatchingNames) {
  std::vector<CatalogEntry> catalog = {
      MakeEntry({MakeSub("doc", 1), MakeSub("txt", 1)}),                  // first matches
      MakeEntry({MakeSub("txt", 1), MakeSub("doc", 1)}),                  // second matches
      MakeEntry({MakeSub("txt", 1), MakeSub("doc", 1), MakeSub("", 1)}),  // middle matches
      MakeEntry({MakeSub("txt", 1)}),                                     // none matches
      MakeEntry({}),
  };
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {2, 1}};
  EXPECT_EQ(Listed(catalog, "DOC"), expected);

  const std::vector<std::pair<int, int>> everything = {{0, 0}, {0, 1}, {1, 0}, {1, 1},
                                                       {2, 0}, {2, 1}, {2, 2}, {3, 0}};
  EXPECT_EQ(Listed(catalog, nullptr), everything);
}

TEST(VisitListedSubEntries, ANegativeNameCountListsNothing) {
  std::vector<CatalogEntry> catalog = {MakeEntry({MakeSub("a", 0)}), MakeEntry({MakeSub("b", 0)})};
  catalog[1].subEntryCount = -5;
  EXPECT_EQ(Listed(catalog, nullptr).size(), 1u);
}

TEST(Grades, ListAndDetailsShareTheRuleInTheirOwnWords) {
  struct Case {
    SubEntry sub;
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
      // A first cluster above 2^31 is still a cluster, not "GOOD".
      {MakeSub("jpg", 1, StatusNotAnalysed, -5), "Possible", FileGroup::PossibleFiles, "Possible"},
  };
  for (const Case& c : cases) {
    const CatalogEntry entry = OneName(c.sub);
    const RowGrade grade = GradeOfRow(entry, 0);
    EXPECT_STREQ(grade.text, c.listText) << "runs " << c.sub.runCount;
    EXPECT_EQ(grade.group, c.group) << "runs " << c.sub.runCount;
    EXPECT_STREQ(StatusWordOf(entry, 0), c.detailsWord) << "runs " << c.sub.runCount;
  }
  EXPECT_EQ(FirstClusterOf(MakeSub("x", 1, StatusNotAnalysed, -5)), 4294967291u);
  EXPECT_EQ(FirstClusterOf(MakeSub("x", 0)), 0u);
}

TEST(ParseCellNumber, ReadsAsThe32BitStrtolDoes) {
  const std::pair<const char*, int32_t> cases[] = {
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
      {"2147483648", 2147483647},
      {"4294967296", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-2147483649", INT32_MIN},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseCellNumber(text), value) << text;
}

TEST(CompareKeys, TextsAndNumbersInBothDirections) {
  const std::string same29(29, 'a');
  struct TextCase {
    std::string first, second;
    int ascending;
  };
  const TextCase texts[] = {
      {"a", "b", -1},
      {"b", "a", 1},
      {"a", "a", 0},
      {"B", "a", -1},     // case-sensitive: capitals first
      {"z", "\xe9", -1},  // bytes compare unsigned
      {"ab", "abc", -1},
      {same29 + "x", same29 + "y", 0},  // only 29 characters count
      {same29.substr(1) + "x", same29.substr(1) + "y", -1},
  };
  for (const TextCase& c : texts) {
    EXPECT_EQ(CompareTextKeys(c.first.c_str(), c.second.c_str(), true), c.ascending)
        << c.first << " / " << c.second;
    EXPECT_EQ(CompareTextKeys(c.first.c_str(), c.second.c_str(), false), -c.ascending)
        << c.first << " / " << c.second;
  }
  const std::pair<int32_t, int32_t> numbers[] = {{1, 2}, {-5, 3}, {INT32_MIN, INT32_MAX}};
  for (const auto& [smaller, greater] : numbers) {
    EXPECT_EQ(CompareNumberKeys(smaller, greater, true), -1);
    EXPECT_EQ(CompareNumberKeys(greater, smaller, true), 1);
    EXPECT_EQ(CompareNumberKeys(smaller, greater, false), 1);
    EXPECT_EQ(CompareNumberKeys(greater, smaller, false), -1);
    EXPECT_EQ(CompareNumberKeys(smaller, smaller, false), 0);
  }
}

TEST(FormatFileTimeText, DayMonthYearInUtc) {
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
    char buffer[FileTimeTextSize];
    EXPECT_STREQ(FormatFileTimeText(fileTime, buffer, sizeof buffer), text) << fileTime;
  }
}

#ifdef _WIN32
// The details must show what the platform's own conversion gives.
TEST(FormatFileTimeText, AgreesWithFileTimeToSystemTime) {
  uint64_t value = 1;
  for (int step = 0; step < 2000; ++step) {
    value = value * 6364136223846793005ull + 1442695040888963407ull;
    const uint64_t fileTime = value >> 1;  // below 2^63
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
  SubEntry sub = MakeSub("iso", 3);
  sub.name = KeepText("disk.iso");
  sub.dataSize = 4294967296ull + 5;
  sub.creationTime = 128752416000000000ull;
  sub.accessTime = 128807356290000000ull;
  sub.modificationTime = 0x8000000000000000ull;
  char text[2048];
  BuildFileInfoText(OneName(sub), 0, "\\Users\\x", text, sizeof text);
  EXPECT_STREQ(text,
               "Filename: disk.iso \r\n"
               "Size:       4294967301 Bytes\r\n"
               "Recovery-Status: Possible\r\n"
               "Create: 01-01-2009 [00:00:00]\r\n"
               "Access: 05-03-2009 [14:07:09]\r\n"
               "Modify: ----\r\n"
               "Directory: \\Users\\x \r\n");
}

// Explorer's times are those of $STANDARD_INFORMATION; a record without one
// shows its name's.
TEST(BuildFileInfoText, TimesOfTheStandardInformationFirst) {
  SubEntry sub = MakeSub("txt", 1);
  sub.creationTime = 128752416000000000ull;  // 01-01-2009
  sub.modificationTime = 128752416000000000ull;
  sub.accessTime = 128752416000000000ull;
  CatalogEntry entry = OneName(sub);
  char text[2048];
  BuildFileInfoText(entry, 0, "", text, sizeof text);
  EXPECT_NE(std::strstr(text, "Modify: 01-01-2009 [00:00:00]"), nullptr) << text;
  entry.hasStandardTimes = 1;
  entry.standardCreationTime = 128752416000000000ull;
  entry.standardAccessTime = 128807356290000000ull;  // 05-03-2009 14:07:09
  entry.standardModificationTime = 128807356290000000ull;
  BuildFileInfoText(entry, 0, "", text, sizeof text);
  EXPECT_NE(std::strstr(text,
                        "Create: 01-01-2009 [00:00:00]\r\n"
                        "Access: 05-03-2009 [14:07:09]\r\n"
                        "Modify: 05-03-2009 [14:07:09]\r\n"),
            nullptr)
      << text;
}

}  // namespace
