/*
 * Decides which sub-entries a filter lists, grades them, compares cell texts and numbers, and
 * builds the text of the details pane. A filter is first settled into a FilterKind and then tested
 * against each sub-entry; for a group filter the test is the row's own grade, so list and filter
 * agree. A recorded verdict takes precedence over a computed grade wherever either is shown. No
 * state is kept between calls: results are returned or go into the caller's buffer.
 */
#include "row_rules.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_data.h"
#include "file_grade.h"

const char* const FileGroupTexts[5] = {"All Files", "Good-Files", "Possible-Files",
                                       "Difficult-Files", "Analysed-Files"};

namespace {

// The enum value is the index into FileGroupTexts, so both must keep the same order.
bool IsGroup(const NameChar* filter, FileGroup group) {
  return EqualNameToAsciiIgnoringCase(filter, FileGroupTexts[static_cast<int>(group)]);
}

}  // namespace

namespace {

// What a filter asks for, settled once for a whole fill.
struct FilterKind {
  bool everything;
  bool byGroup;
  FileGroup group;
};

FilterKind KindOf(const NameChar* filter) {
  if (filter == nullptr || IsGroup(filter, FileGroup::AllFiles))
    return {true, false, FileGroup::AllFiles};
  // Groups are tried before extensions, so a filter spelled "good-files" means the group and never
  // an extension of that spelling.
  for (FileGroup group : {FileGroup::GoodFiles, FileGroup::PossibleFiles, FileGroup::DifficultFiles,
                          FileGroup::AnalysedFiles}) {
    if (IsGroup(filter, group)) return {false, true, group};
  }
  // Neither flag set means an extension filter; the group is then a mere filler that Matches does
  // not read.
  return {false, false, FileGroup::AllFiles};
}

// A null filter is settled as everything, so the first test returns before filter is read. The
// caller lends scratch so that one string serves a whole fill.
bool Matches(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub,
             const NameChar* filter, const FilterKind& kind, NameString& scratch) {
  if (kind.everything) return true;
  if (kind.byGroup) return GradeOfRow(catalog, record, sub).group == kind.group;
  return EqualNamesIgnoringCase(filter, catalog.Extension(record.subEntries[sub], scratch));
}

}  // namespace

bool MatchesFilter(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub,
                   const NameChar* filter) {
  NameString scratch;
  return Matches(catalog, record, sub, filter, KindOf(filter), scratch);
}

void VisitListedSubEntries(const DeletedFileCatalog& catalog, int32_t count, const NameChar* filter,
                           ListedSubEntryVisitor visit, void* context) {
  const FilterKind kind = KindOf(filter);
  NameString scratch;
  // count is not compared with the catalogue's size here; the caller must keep it within the
  // entries that exist.
  for (int32_t e = 0; e < count; ++e) {
    const CatalogEntry& entry = catalog.Catalog()[e];
    const int subCount = entry.subEntryCount < 0 ? 0 : entry.subEntryCount;
    for (int s = 0; s < subCount; ++s)
      if (Matches(catalog, entry, s, filter, kind, scratch)) visit(context, e, s);
  }
}

int64_t FirstClusterOf(const DeletedFileCatalog& catalog, const SubEntry& sub) {
  return sub.runCount > 0 ? catalog.Runs(sub)[0].offset : 0;
}

// The verdict is looked at before the grade: a destroyed file that GradeOf would call Good counts
// under AnalysedFiles and so no longer under GoodFiles.
RowGrade GradeOfRow(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub) {
  const uint16_t status = LoadRecoveryStatus(record.subEntries[sub]);
  if (status == StatusIntact) return {"File ok", FileGroup::AnalysedFiles};
  if (status == StatusDestroyed) return {"File - Destroyed", FileGroup::AnalysedFiles};
  switch (GradeOf(catalog, record, sub)) {
    case FileGrade::Good:
      return {"GOOD", FileGroup::GoodFiles};
    case FileGrade::Possible:
      return {"Possible", FileGroup::PossibleFiles};
    case FileGrade::Difficult:
      break;
  }
  return {"Difficulty", FileGroup::DifficultFiles};
}

// Takes its decisions in the same order as GradeOfRow; a new status or grade has to be added to
// both, or list and pane would disagree.
const char* StatusWordOf(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub) {
  const uint16_t status = LoadRecoveryStatus(record.subEntries[sub]);
  if (status == StatusIntact) return "File OK";
  if (status == StatusDestroyed) return "File Destroyed";
  switch (GradeOf(catalog, record, sub)) {
    case FileGrade::Good:
      return "GOOD";
    case FileGrade::Possible:
      return "Possible";
    case FileGrade::Difficult:
      break;
  }
  return "DIFFICULT";
}

ShownTimes TimesOf(const CatalogEntry& record, int sub) {
  if (record.hasStandardTimes)
    return {record.standardCreationTime, record.standardModificationTime,
            record.standardAccessTime};
  // With neither source the times are 0, which FormatFileTimeText prints as 01-01-1601 [00:00:00].
  if (record.nameTimes == nullptr) return {0, 0, 0};
  const NameTimes& name = record.nameTimes[sub];
  return {name.creationTime, name.modificationTime, name.accessTime};
}

int64_t ParseCellNumber(const char* text) {
  // strtoll clamps to its range on every platform, whatever the width of long.
  return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

int64_t ParseCellNumber(const NameChar* text) {
  // Only ASCII takes part in a number; the first other unit ends it.
  char ascii[SortKeyLength * 2 + 1];
  size_t length = 0;
  // One place is kept for the ending 0, so at most 58 units are copied, well above the 19 digits
  // of the largest int64_t.
  for (; length + 1 < sizeof ascii && text[length] != 0 && text[length] < 0x80; ++length)
    ascii[length] = static_cast<char>(text[length]);
  ascii[length] = 0;
  return ParseCellNumber(ascii);
}

size_t SortKeyUnits(const NameChar* text) {
  const size_t length = NameLength(text);
  size_t units = 0;
  // Counts characters but advances by units: 29 plain letters give 29, 29 surrogate pairs give 58,
  // and no pair is cut in half.
  for (int characters = 0; characters < SortKeyLength && units < length; ++characters)
    units += CharacterUnits(text, units, length);
  return units;
}

int CompareTextKeys(const NameChar* first, const NameChar* second, bool ascending) {
  const size_t firstUnits = SortKeyUnits(first), secondUnits = SortKeyUnits(second);
  int sign = 0;
  for (size_t i = 0; sign == 0 && (i < firstUnits || i < secondUnits); ++i) {
    // The shorter key is padded with 0, so a prefix sorts first: "ab" against "abc" compares 0
    // with 'c' at index 2 and gives -1, or +1 when descending.
    const NameChar a = i < firstUnits ? first[i] : 0, b = i < secondUnits ? second[i] : 0;
    sign = a < b ? -1 : (a > b ? 1 : 0);
  }
  return ascending ? sign : -sign;
}

int CompareNumberKeys(int64_t first, int64_t second, bool ascending) {
  // Compared rather than subtracted, because the difference of two 64-bit numbers can overflow.
  const int sign = first < second ? -1 : (first > second ? 1 : 0);
  return ascending ? sign : -sign;
}

namespace {

struct CalendarDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian date of a day count since 1 January 1970.
CalendarDate DateFromDays(int64_t days) {
  // Day 0 becomes 1 March of year 0, so that a leap day is the last day of its year. For 1 January
  // 1970 this gives 719468, hence era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306.
  days += 719468;
  // Division truncates toward zero; the correction rounds down instead, so that -1 falls in era -1
  // as its day 146096.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0. Day 306 gives month index 10, which becomes January, day 1.
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February close the March-based year, so they belong to the next calendar year: 369
  // + 1600 + 1 = 1970.
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr uint64_t TicksPerSecond = 10000000;
constexpr int64_t DaysFrom1601To1970 = 134774;

}  // namespace

char* FormatFileTimeText(uint64_t fileTime, char* buffer, size_t size) {
  if (size == 0) return buffer;
  // The platform's conversion refuses these; so does the details pane.
  if (fileTime >= (uint64_t{1} << 63)) {
    std::snprintf(buffer, size, "----");
    return buffer;
  }
  // For example, 116444736000000000 ticks are 11644473600 seconds, or 134774 days and no rest,
  // which prints as 01-01-1970 [00:00:00].
  const uint64_t seconds = fileTime / TicksPerSecond;
  const int64_t days = static_cast<int64_t>(seconds / 86400);
  const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
  const CalendarDate date = DateFromDays(days - DaysFrom1601To1970);
  std::snprintf(buffer, size, "%02u-%02u-%04u [%02u:%02u:%02u]", date.day, date.month,
                static_cast<unsigned>(date.year), secondOfDay / 3600, secondOfDay / 60 % 60,
                secondOfDay % 60);
  return buffer;
}

NameString BuildFileInfoText(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub,
                             const NameChar* directory) {
  // One buffer for each time, as snprintf reads all three texts in the same call.
  char created[FileTimeTextSize];
  char accessed[FileTimeTextSize];
  char modified[FileTimeTextSize];
  const ShownTimes times = TimesOf(record, sub);
  char middle[512];
  std::snprintf(middle, sizeof middle,
                " \r\n"
                "Size:       %" PRIu64
                " Bytes\r\n"
                "Recovery-Status: %s\r\n"
                "Create: %s\r\n"
                "Access: %s\r\n"
                "Modify: %s\r\n"
                "Directory: ",
                DataHolderOf(record, sub).dataSize, StatusWordOf(catalog, record, sub),
                FormatFileTimeText(times.creation, created, sizeof created),
                FormatFileTimeText(times.access, accessed, sizeof accessed),
                FormatFileTimeText(times.modification, modified, sizeof modified));
  // Name and directory are joined outside middle: their length has no bound here and their
  // characters need not be ASCII.
  return AsciiName("Filename: ") + catalog.NameText(record.subEntries[sub]) + AsciiName(middle) +
         directory + AsciiName(" \r\n");
}
