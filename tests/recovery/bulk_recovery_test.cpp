/*
 * Checks bulk recovery from start to end: which catalogue entries a selection takes, what the
 * copies are called, what lands in the target directory, and what the progress reports and the
 * closing message say. The tests that copy files share one path: entries go into the shared
 * catalogue, Select fills the shared job, RunInto computes the total and copies, and a Recorder
 * collects reports and problems to hold against the returned outcome. Catalogue and job outlive a
 * single test, so the fixture empties the one and resets the selection of the other before each of
 * its tests. Within a test, entries and selection must be in place before RunInto, as the total
 * and the copying both draw on them.
 */
#include "bulk_recovery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "synthetic_volume.h"
#include "target_volume.h"
#include "volume_fault.h"

namespace {

// The run the tests set up and carry out.
BulkRecoveryJob& TestJob() {
  // Built at the first call and kept until the program ends, so what one test leaves in the job,
  // such as the target directory and the totals, is still there for the next until RunInto sets it
  // again.
  static BulkRecoveryJob job;
  return job;
}

// Filled by position in the tables and calls below, so the order of the flags matters: {0, 0, 0,
// 1, 1, 0, ""} asks for the good and the possible files and leaves the extension, analysed and
// difficult boxes unchecked.
struct Selection {
  bool byExtension, analysedOnly, withDestroyed, good, possible, difficult;
  const char* extension;
};

// Replaces the job's selection as a whole. The reset comes first because copy() writes no
// terminator: the zero that ends the extension is the one the reset left behind it. Without it,
// "doc" written over a longer text would keep that text's tail. The extension must be shorter than
// the field, so that this zero has room.
void Select(const Selection& s) {
  TestJob().RecoverySelection = {};
  const NameString extension = NameFromUtf8(s.extension);
  extension.copy(TestJob().RecoverySelection.extension, extension.size());
  TestJob().RecoverySelection.byExtension = s.byExtension;
  TestJob().RecoverySelection.analysedOnly = s.analysedOnly;
  TestJob().RecoverySelection.withDestroyedHeaders = s.withDestroyed;
  TestJob().RecoverySelection.good = s.good;
  TestJob().RecoverySelection.possible = s.possible;
  TestJob().RecoverySelection.difficult = s.difficult;
}

// Builds a 10-byte name with runCount runs of one cluster each; a count of 0 gives an empty run
// list. The number of runs decides the grade in the selection test, and status marks the name as
// untouched (0), intact (1) or destroyed (2).
NameDraft WithRuns(const char* name, int runCount, uint16_t status) {
  std::vector<RunSpec> runs;
  for (int i = 0; i < runCount; ++i) runs.push_back({i == 0 ? 5 : 1, 1});
  NameDraft sub = MakeSubEntry(name, 10, runs);
  sub.RecoveryStatus = status;
  return sub;
}

// One progress report: the text shown and the bar's position in percent.
struct Step {
  std::string text;
  int bar;
};

// What RecordProblem was told about one file. The path is held as a string of its own, so it can
// still be compared once the run is over.
struct Problem {
  int entry;
  std::string path;
  RecoveryOutcome outcome;
  RecoveryFailure failure;
};

// Keeps every report and problem; with cancelOnReport it asks for the
// cancel at the first report.
class Recorder : public OperationProgress {
 public:
  // In the order of arrival, so an index stands for the n-th report, and likewise for the problems
  // below.
  std::vector<Step> reports;
  std::vector<Problem> problems;
  // Has to be set before the run starts, since the first report is what triggers it.
  bool cancelOnReport = false;

  bool CancelRequested() const override { return cancelled_; }
  // The report is stored before the cancel is raised, so the report that caused the cancel is
  // counted too. The flag is not lowered again: a Recorder that has asked for a cancel would stop
  // a second run as well.
  void Report(const char* text, int bar) override {
    reports.push_back({text, bar});
    if (cancelOnReport) cancelled_ = true;
  }

 private:
  bool cancelled_ = false;
};

// The callback is a plain function, so the Recorder travels through context. RunInto passes a
// Recorder*, and the cast back must name exactly that type, not the OperationProgress base.
void RecordProblem(void* context, int entry, const PathChar* path, const RecoveryResult& result) {
  static_cast<Recorder*>(context)->problems.push_back(
      {entry, PathForDisplay(path), result.outcome, result.failure});
}

// Carries out one run with the current selection and catalogue. The same Recorder serves twice, as
// the progress sink and as the context of RecordProblem.
BulkRecoveryOutcome RunInto(const std::filesystem::path& target, Recorder& recorder) {
  // Cut to the size of the field and terminated if the path is too long for it, so a test's target
  // must fit or the files would go to a shortened path.
  std::snprintf(TestJob().RecoveryTargetDirectory, sizeof(TestJob().RecoveryTargetDirectory), "%s",
                target.string().c_str());
  // Has to come before the copying: the reports show the bytes done against this total, and one
  // left from an earlier test would give wrong texts and bar positions.
  ComputeRecoverAllTotal(TestScan().catalog, TestJob());
  return RecoverSelectedFiles(TestScan(), TestJob(), &recorder, RecordProblem, &recorder);
}

// The names as the system holds them, as UTF-8: on Windows read with the
// wide calls, whatever the code page.
std::set<std::string> NamesIn(const std::filesystem::path& directory) {
  // A set, since directories are listed in no fixed order. Comparing it as a whole also reveals
  // files that should not be there, which looking up each expected name would miss.
  std::set<std::string> names;
#ifdef _WIN32
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((directory.wstring() + L"\\*").c_str(), &found);
  // A directory that cannot be searched gives an empty set here, whereas the iterator in the other
  // branch throws. An empty result on Windows can thus also mean that the directory is missing.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // The search reports the entries for the directory itself and its parent too;
    // std::filesystem's iterator leaves them out, so they are dropped here to give the same set on
    // both systems.
    const std::string name = Utf8Of(NameOfWide(found.cFileName));
    if (name != "." && name != "..") names.insert(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
#else
  // Lists entries under their own names without following them, so a dangling link or a directory
  // counts as one name like a file does.
  for (const auto& item : std::filesystem::directory_iterator(directory))
    names.insert(item.path().filename().string());
#endif
  return names;
}

// A name given in UTF-8 inside directory.
std::filesystem::path InDirectory(const std::filesystem::path& directory, const std::string& name) {
  // u8path is needed on Windows, where a path built from a plain char string is read in the code
  // page and names outside it would be changed or lost.
  return directory / std::filesystem::u8path(name);
}

// For tests that use the catalogue. The table tests that need neither catalogue nor job use plain
// TEST instead.
class BulkRecoveryTest : public ::testing::Test {
 protected:
  // Entry numbers are indexes into the catalogue, so a leftover entry would shift the numbers a
  // test expects and could be selected along with its own.
  void SetUp() override {
    TestScan().catalog.ClearCatalog();
    TestJob().RecoverySelection = {};
  }
  void TearDown() override { TestScan().catalog.ClearCatalog(); }
};

// Runs one small catalogue through the ways of selecting. Grades go by the run count of sub-entry
// 0: none is good, 1 to 3 possible, more is difficult. The analysed choices go by its status
// instead, and add to a checked grade rather than narrowing it: "analysed" with "good" gives the
// intact entry 3 and the good entry 0. An extension does narrow: "jpg" with the three grades
// checked still gives just 0 and 1.
TEST_F(BulkRecoveryTest, SelectionLooksAtFirstSubEntryOnly) {
  // Entries: runs / status / extension of sub-entry 0.
  AppendEntry({WithRuns("a.jpg", 0, 0)});                           // 0: good
  AppendEntry({WithRuns("b.JPG", 2, 0)});                           // 1: possible
  AppendEntry({WithRuns("c.doc", 3, 0)});                           // 2: possible, as listed
  AppendEntry({WithRuns("d.gif", 1, 1)});                           // 3: intact
  AppendEntry({WithRuns("e.gif", 5, 2)});                           // 4: destroyed
  // Sub-entry 1 alone would be good, intact and a jpg, so this entry would turn up in those three
  // cases if the selection looked past sub-entry 0. It is possible through its single run, and is
  // the one match for an empty extension.
  AppendEntry({WithRuns("noext", 1, 0), WithRuns("f.jpg", 0, 1)});  // 5: only sub 1 fits
  // With no name there is nothing to grade or compare, so this entry stays out even of "all three
  // grades" and of "empty extension".
  AppendEntry({});                                                  // 6: no name
  struct Case {
    const char* label;
    Selection selection;
    std::set<int> selected;
  } cases[] = {
      {"nothing checked", {0, 0, 0, 0, 0, 0, ""}, {}},
      {"good", {0, 0, 0, 1, 0, 0, ""}, {0}},
      {"good and possible", {0, 0, 0, 1, 1, 0, ""}, {0, 1, 2, 3, 5}},
      // The list's grades: "Possible" is 1 to 3 runs, a file without runs is "GOOD" only.
      {"possible", {0, 0, 0, 0, 1, 0, ""}, {1, 2, 3, 5}},
      {"difficult", {0, 0, 0, 0, 0, 1, ""}, {4}},
      {"analysed only", {0, 1, 0, 0, 0, 0, ""}, {3}},
      {"analysed with destroyed", {0, 1, 1, 0, 0, 0, ""}, {3, 4}},
      {"analysed plus a grade left checked", {0, 1, 0, 1, 0, 0, ""}, {0, 3}},
      {"extension, case ignored", {1, 0, 0, 1, 1, 1, "jpg"}, {0, 1}},
      {"empty extension", {1, 0, 0, 0, 0, 0, ""}, {5}},
      {"group row text", {1, 0, 0, 0, 0, 0, "Good-Files"}, {}},
      {"all three grades", {0, 0, 0, 1, 1, 1, ""}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Select(c.selection);
    std::set<int> selected;
    // Starts one before the first entry and ends one past the last: both numbers must be answered
    // with "not selected" rather than read outside the catalogue.
    for (int entry = -1; entry <= TestScan().catalog.CatalogCount(); ++entry)
      if (IsSelectedForBulkRecovery(TestScan().catalog, entry, TestJob().RecoverySelection))
        selected.insert(entry);
    EXPECT_EQ(selected, c.selected);
  }
}

TEST_F(BulkRecoveryTest, NameWithoutRunsTakesGradeAndSizeOfItsData) {
  // The decoder hands a record's runs and size to one name; the first name,
  // the one bulk recovery writes, reads its data through that one.
  std::vector<NameDraft> names = {MakeSubEntry("link.doc", 0),
                                  MakeSubEntry("data.doc", 5000, {{5, 1}, {1, 1}, {1, 1}, {1, 1}})};
  // Entry 0 has a first name without size or runs and a second one holding 5000 bytes in four
  // runs. Judged by itself the first name would be good with 0 bytes; judged by its data it is
  // difficult with 5000. The "good" case, which expects no selection and a total of 0, tells the
  // two apart.
  AppendEntry(names);
  // One run makes this entry possible, so it adds its 700 bytes in that case and in the one by
  // extension, where 5000 + 700 = 5700.
  AppendEntry({MakeSubEntry("plain.doc", 700, {{9, 1}})});
  struct Case {
    const char* label;
    Selection selection;
    bool linkSelected;
    uint64_t total;
  } cases[] = {
      {"difficult", {0, 0, 0, 0, 0, 1, ""}, true, 5000},
      {"good", {0, 0, 0, 1, 0, 0, ""}, false, 0},
      {"possible", {0, 0, 0, 0, 1, 0, ""}, false, 700},
      {"by extension", {1, 0, 0, 0, 0, 0, "doc"}, true, 5700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Select(c.selection);
    EXPECT_EQ(IsSelectedForBulkRecovery(TestScan().catalog, 0, TestJob().RecoverySelection),
              c.linkSelected);
    // Computed after Select, as the total covers only what the job's current selection takes. It
    // must count the same size for the link as the selection grades it by, or the bar would not
    // match the files copied.
    ComputeRecoverAllTotal(TestScan().catalog, TestJob());
    EXPECT_EQ(TestJob().RecoverAllTotalBytes, c.total);
  }
}

// The total alone picks the unit and the bytes done are shown in it too, so both figures of a line
// compare directly. A unit changes only once the total exceeds 1024 of the smaller one: 1024 stays
// in bytes, 1025 becomes 1.00 KB, and exactly 1 << 30 still reads 1024.00 MB. GB is the largest: 1
// << 62 divided by 1 << 30 gives 4294967296.00.
TEST(SizeUnit, ChosenFromTotalAndFormatted) {
  struct Case {
    uint64_t done, total;
    const char* text;
  } cases[] = {
      {0, 0, "Recovered Filesize 0 from 0 (bytes)"},
      {300, 700, "Recovered Filesize 300 from 700 (bytes)"},
      {512, 1024, "Recovered Filesize 512 from 1024 (bytes)"},
      {512, 1025, "Recovered Filesize 0.50 from 1.00 (KB)"},
      {1536, 1048576, "Recovered Filesize 1.50 from 1024.00 (KB)"},
      {524288, 1048577, "Recovered Filesize 0.50 from 1.00 (MB)"},
      {1ULL << 30, 1ULL << 30, "Recovered Filesize 1024.00 from 1024.00 (MB)"},
      {3ULL << 29, (5ULL << 30) + 1, "Recovered Filesize 1.50 from 5.00 (GB)"},
      {1ULL << 62, 1ULL << 62, "Recovered Filesize 4294967296.00 from 4294967296.00 (GB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    char text[1024];
    FormatRecoveredSize(text, sizeof(text), ChooseSizeUnit(c.total), c.done, c.total);
    EXPECT_STREQ(text, c.text);
  }
}

// The superscript digits one, two and three.
#define SUP1 "\u00B9"
// As macros the digits join the literals beside them, so "COM" SUP1 ".log" is one string.
#define SUP2 "\u00B2"
#define SUP3 "\u00B3"

// Three rules meet here. Separators, control characters and those Windows forbids turn into one
// underscore each. A tail of dots and blanks turns into a single underscore, so "name. . " gives
// "name_", while a leading blank stays. A device name gets an underscore in front; it is what
// precedes the first dot, less its trailing blanks and in any case, so "lpt9 .log" is one and
// "COM10" is not. The tail is settled before the device check: "aux." has become "aux_" by then
// and needs no prefix.
TEST(MakeSafeFileName, KeepsNamesInsideTargetDirectoryAndAsWindowsWouldKeepThem) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"report.doc", "report.doc"},
      {"", "_"},
      {".", "_"},
      {"..", "_"},
      {"...", "_"},
      {"   ", "_"},
      {" lead", " lead"},
      {"name.", "name_"},
      {"name. . ", "name_"},
      {"name .txt", "name .txt"},
      {"..\\..\\boot.ini", ".._.._boot.ini"},
      {"../etc/passwd", ".._etc_passwd"},
      {"file.txt:hidden", "file.txt_hidden"},
      {"C:evil", "C_evil"},
      {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
      {"tab\there\x01\x1F", "tab_here__"},
      {"\x7F\u00E9t\u00E9.txt", "\x7F\u00E9t\u00E9.txt"},
      // True names stay as they are: no unit stands for its low byte.
      {"\u015C\u013A.txt", "\u015C\u013A.txt"},
      {"\u041E\u0442\u0447\u0451\u0442 (38) \u0421\u0422\u0410\u0420\u042B\u0419.txt",
       "\u041E\u0442\u0447\u0451\u0442 (38) \u0421\u0422\u0410\u0420\u042B\u0419.txt"},
      {"\u62A5\u544A\u4E00:\U0001F600?.txt", "\u62A5\u544A\u4E00_\U0001F600_.txt"},
      {"\u0421\u041E\u041C1", "\u0421\u041E\u041C1"},  // Cyrillic letters: no device
      {"\u062A\u0642\u0631\u064A\u0631. ", "\u062A\u0642\u0631\u064A\u0631_"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"Com1.tar.gz", "_Com1.tar.gz"},
      {"lpt9 .log", "_lpt9 .log"},
      {"conin$", "_conin$"},
      {"CONOUT$.txt", "_CONOUT$.txt"},
      {"CONIN$ .a.b", "_CONIN$ .a.b"},
      {"COM" SUP1, "_COM" SUP1},
      {"com" SUP2 ".txt", "_com" SUP2 ".txt"},
      {"LPT" SUP3, "_LPT" SUP3},
      {"lpt" SUP1 " .dat", "_lpt" SUP1 " .dat"},
      {"aux.", "aux_"},  // no longer a device once its dot is kept
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"CONIN", "CONIN"},
      {"conin$$", "conin$$"},
      {"com0", "com0"},
      {"COM10", "COM10"},
      {"xCON", "xCON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8Of(MakeSafeFileName(NameFromUtf8(c.name).c_str())), c.safe);
  }
  // An unpaired surrogate is a character like any other.
  const NameString lone = NameString(u"a") + char16_t(0xDC00) + u".txt";
  // Compared in UTF-16, because an unpaired surrogate has no valid UTF-8 form and the round trip
  // used for the table could not show that it was kept.
  EXPECT_EQ(MakeSafeFileName(lone.c_str()), lone);
}

// Repeats a whole string, which the fill constructor of std::string cannot do for characters of
// several bytes. A count of 0 gives "".
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Number 1 means the plain name; from 2 on " (n)" goes in front of the extension. Suffix and
// extension are kept whole and the stem gives way: for number 10, " (10)" and ".txt" take 9 of
// 255, which leaves 246. A dot at the very start begins no extension, so ".bashrc" is numbered at
// its end.
TEST(CandidateFileName, NumbersAndShortensBeforeTheExtension) {
  const std::string n255(255, 'n');
  const std::string n300(300, 'n');
  // The limit counts UTF-16 units on Windows and UTF-8 bytes elsewhere; a
  // cut never splits a character (two bytes or a surrogate pair).
  const std::string zhe = "\u0436", grin = "\U0001F600";
#ifdef _WIN32
  // With ".txt" set aside 251 units remain. The 200 Cyrillic letters take one each and fit uncut;
  // an emoji takes two, so 125 fit and the odd unit stays unused.
  const std::string zheKept = Repeat(zhe, 200), grinKept = Repeat(grin, 125);
#else
  // Of the 251 bytes left beside ".txt", letters of two bytes fill 250 with 125 of them, and emoji
  // of four bytes fill 248 with 62. The remaining bytes stay unused rather than hold part of a
  // character.
  const std::string zheKept = Repeat(zhe, 125), grinKept = Repeat(grin, 62);
#endif
  struct Case {
    std::string name;
    unsigned number;
    std::string expected;
  } cases[] = {
      {"a.txt", 1, "a.txt"},
      {"a.txt", 2, "a (2).txt"},
      {"a.b.txt", 12, "a.b (12).txt"},
      {".bashrc", 3, ".bashrc (3)"},
      {"noext", 2, "noext (2)"},
      {n255, 1, n255},
      {n255, 2, std::string(251, 'n') + " (2)"},
      {n300 + ".txt", 1, std::string(251, 'n') + ".txt"},
      {n300 + ".txt", 10, std::string(246, 'n') + " (10).txt"},
      {"_CON" + n300 + ".txt", 1, "_CON" + std::string(247, 'n') + ".txt"},
      {Repeat(zhe, 200) + ".txt", 1, zheKept + ".txt"},
      {Repeat(grin, 130) + ".txt", 1, grinKept + ".txt"},
      // A tail too long for an extension is cut like the rest.
      {"a." + n300, 1, "a." + std::string(253, 'n')},
      {"a." + n300, 2, "a." + std::string(249, 'n') + " (2)"},
      // A cut that ends in a blank or a dot keeps no blank or dot at the end.
      {std::string(254, 'a') + "  b", 1, std::string(254, 'a') + "_"},
      {std::string(250, 'a') + "....." +
           "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
       1, std::string(250, 'a') + "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20) + "... #" + std::to_string(c.number));
    NameString out;
    // Asserted, since the checks below read out, which holds the name only after success.
    ASSERT_TRUE(CandidateFileName(NameFromUtf8(c.name), c.number, MaxOutputNameLength, out));
    EXPECT_EQ(Utf8Of(out), c.expected);
    // Measured in the unit the system counts in, so the bound is checked for the non-Latin names
    // as well, whose character count says little about it.
    EXPECT_LE(OutputNameLength(out.data(), out.size()), MaxOutputNameLength);
  }
  // A small limit: the name shrinks before its extension, down to one
  // character of its own.
  NameString out;
  // " (2)" takes 4 and ".docx" 5, so a limit of 11 leaves two characters of the stem and 10 leaves
  // one. At 9 none would be left, and the call reports failure instead of giving a name made of
  // suffix and extension alone.
  ASSERT_TRUE(CandidateFileName(u"report.docx", 2, 11, out));
  EXPECT_EQ(Utf8Of(out), "re (2).docx");
  ASSERT_TRUE(CandidateFileName(u"report.docx", 2, 10, out));
  EXPECT_EQ(Utf8Of(out), "r (2).docx");
  EXPECT_FALSE(CandidateFileName(u"report.docx", 2, 9, out));
}

// On Windows directory, separator and name together may take 259 characters, MAX_PATH less the
// terminator, and the name at most 255. "c:\out" leaves 259 - 6 - 1 = 252, and a directory of 258
// leaves 0, meaning that no name fits. "c:\" already ends in its separator, so the cap of 255
// applies there. Elsewhere the directory's length does not lower the limit for a name.
TEST(OutputNameLimit, KeepsTheWholePathWithinWhatTheSystemTakes) {
  struct Case {
    std::string directory;
    size_t windows, elsewhere;
  } cases[] = {
      {"c:\\", 255, 255},
      {"c:\\out", 252, 255},
      {"c:\\" + std::string(197, 'd'), 58, 255},
      {"c:\\" + std::string(254, 'd'), 1, 255},
      {"c:\\" + std::string(255, 'd'), 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory.size());
#ifdef _WIN32
    EXPECT_EQ(OutputNameLimit(c.directory.c_str()), c.windows);
#else
    EXPECT_EQ(OutputNameLimit(c.directory.c_str()), c.elsewhere);
#endif
  }
}

TEST_F(BulkRecoveryTest, CopiesSelectionIntoTargetWithoutClashes) {
  ScratchDirectory dir("bulk");
  // Sectors of 512 bytes, 8 to a cluster, make clusters of 4096 bytes, the size the files below
  // are given so that each fills exactly one.
  SyntheticVolume volume(dir, 512, 8, 32);
  const std::filesystem::path target = dir.path() / "target";
  std::filesystem::create_directories(target);
  // Taking "noext (2)" beforehand leaves a gap in the numbering: the first "noext" is free, the
  // second must skip the taken number and become "noext (3)".
  for (const char* existing : {"same.txt", "noext (2)"}) {
    std::ofstream old((target / existing).string(), std::ios::binary);
    old << "already here";
  }
  // Names the MFT may carry that Windows takes otherwise or not at all.
  const char* names[] = {"same.txt",  "same.txt", "..",    "a\\b.bin",
                         "x.txt:ads", "noext",    "noext", "CON"};
  // Entry i gets cluster i + 1 for itself, so a file's content tells which entry it came from. Two
  // files written under each other's names would be noticed.
  for (int i = 0; i < 8; ++i) AppendEntry({MakeSubEntry(names[i], 4096, {{i + 1, 1}})});
  // Four runs grade it difficult, which the selection below leaves out. It must be missing from
  // the counts, from the total and from the target.
  AppendEntry({MakeSubEntry("difficult.bin", 4096, {{20, 1}, {1, 1}, {1, 1}, {1, 1}})});
  Select({0, 0, 0, 1, 1, 0, ""});

  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(target, recorder);
  EXPECT_EQ(TestJob().RecoverAllTotalBytes, 8u * 4096);
  EXPECT_EQ(outcome.selected, 8);
  EXPECT_EQ(outcome.complete, 8);
  EXPECT_TRUE(recorder.problems.empty());
  EXPECT_EQ(DescribeBulkOutcome(TestScan().catalog, outcome).text, "All Selected Files Recovered");

  const struct {
    const char* file;
    int cluster;
  } expected[] = {{"same (2).txt", 1}, {"same (3).txt", 2}, {"_", 3},         {"a_b.bin", 4},
                  {"x.txt_ads", 5},    {"noext", 6},        {"noext (3)", 7}, {"_CON", 8}};
  // Starts with the two files that were there before; the recovered ones join them in the loop.
  // The comparison then fails on a missing file as well as on an extra one.
  std::set<std::string> wanted = {"same.txt", "noext (2)"};
  for (const auto& e : expected) {
    wanted.insert(e.file);
    EXPECT_EQ(ReadWholeFile((target / e.file).string()), volume.Clusters(e.cluster, 1)) << e.file;
  }
  EXPECT_EQ(NamesIn(target), wanted);
  // "already here" is 12 bytes long, while a recovered file would have 4096, so the size is enough
  // to show that the older file was not overwritten.
  EXPECT_EQ(ReadWholeFile((target / "same.txt").string()).size(), 12u);
  EXPECT_EQ(ReadWholeFile((target / "noext (2)").string()).size(), 12u);
  // Nothing beside the target directory but the volume image.
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"target", "volume.img"}));

  // One report follows each file. After the first, 4096 of 32768 bytes are 12.5 percent, which the
  // bar shows rounded down as 12.
  ASSERT_EQ(recorder.reports.size(), 8u);
  EXPECT_EQ(recorder.reports[0].text, "Recovered Filesize 4.00 from 32.00 (KB)");
  EXPECT_EQ(recorder.reports[0].bar, 12);
  EXPECT_EQ(recorder.reports[7].text, "Recovered Filesize 32.00 from 32.00 (KB)");
  EXPECT_EQ(recorder.reports[7].bar, 100);
}

TEST_F(BulkRecoveryTest, TrueNamesAreWrittenAndOnlyTheSameNameIsNumbered) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  const std::filesystem::path target = dir.path() / "t";
  std::filesystem::create_directories(target);
  // Names whose units share their low bytes (narrowed they were all alike),
  // in Cyrillic, Greek, CJK, Arabic, emoji and Latin-1, and one name twice.
  const char* names[] = {"\u0414\u043E\u043C.txt",
                         "\u0414\u044B\u043C.txt",
                         "\u0394\u03BF\u03BC.txt",
                         "\u6587\u6863.txt",
                         "\u6587\u4EF6.txt",
                         "\u062A\u0642\u0631\u064A\u0631.txt",
                         "\U0001F600.txt",
                         "\U0001F601.txt",
                         "\u015C.txt",
                         "\u00E9t\u00E9.txt",
                         "\u041E\u0442\u0447\u0451\u0442.txt",
                         "\u041E\u0442\u0447\u0451\u0442.txt"};
  const int count = static_cast<int>(std::size(names));
  for (int i = 0; i < count; ++i) AppendEntry({MakeSubEntry(names[i], 4096, {{i + 1, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(target, recorder);
  EXPECT_EQ(outcome.complete, count);
  // Takes the names but the last, which repeats the one before it and must come out numbered. As
  // the numbered form is put in the last place, written[i] still belongs to cluster i + 1 in the
  // loop below.
  std::vector<std::string> written(names, names + count - 1);
  written.push_back("\u041E\u0442\u0447\u0451\u0442 (2).txt");
  EXPECT_EQ(NamesIn(target), std::set<std::string>(written.begin(), written.end()));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(ReadWholeFile(InDirectory(target, written[i])), volume.Clusters(i + 1, 1))
        << written[i];
}

#ifndef _WIN32
// Each name to be recovered is already in use by something else. The dangling link is the hard
// case: a check that follows links finds no file there, yet opening the name for writing would
// create one in the other directory.
TEST_F(BulkRecoveryTest, NeverWritesThroughWhatAlreadyLiesInTarget) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  const std::filesystem::path target = dir.path() / "out";
  const std::filesystem::path elsewhere = dir.path() / "elsewhere";
  std::filesystem::create_directories(target);
  std::filesystem::create_directories(elsewhere);
  // A dangling link, a link to a directory outside, a directory and a file.
  std::filesystem::create_symlink("../elsewhere/planted.txt", target / "hello.txt");
  // The target of a link is resolved from the directory that holds the link, so "../elsewhere"
  // leads out of "out" to its sibling.
  std::filesystem::create_directory_symlink("../elsewhere", target / "docs");
  std::filesystem::create_directories(target / "photo.jpg");
  {
    std::ofstream old((target / "kept.bin").string(), std::ios::binary);
    old << "older file";
  }
  const char* names[] = {"hello.txt", "docs", "photo.jpg", "kept.bin"};
  for (int i = 0; i < 4; ++i) AppendEntry({MakeSubEntry(names[i], 4096, {{i + 1, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});

  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(target, recorder);
  EXPECT_EQ(outcome.complete, 4);
  EXPECT_TRUE(NamesIn(elsewhere).empty()) << "written through a link";
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted.txt"));
  // "older file" is 10 bytes long; any other size would mean that the recovery wrote to it.
  EXPECT_EQ(ReadWholeFile((target / "kept.bin").string()).size(), 10u);
  EXPECT_TRUE(std::filesystem::is_symlink(target / "hello.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(target / "photo.jpg"));
  const struct {
    const char* file;
    int cluster;
  } expected[] = {{"hello (2).txt", 1}, {"docs (2)", 2}, {"photo (2).jpg", 3}, {"kept (2).bin", 4}};
  for (const auto& e : expected)
    EXPECT_EQ(ReadWholeFile((target / e.file).string()), volume.Clusters(e.cluster, 1)) << e.file;
  // Four things that were there and four numbered copies beside them.
  EXPECT_EQ(NamesIn(target).size(), 8u);
}
#endif

TEST_F(BulkRecoveryTest, LongNamesAreShortenedAndNumberedWhenTheyClash) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  const std::filesystem::path target = dir.path() / "t";
  std::filesystem::create_directories(target);
  // Two names that differ only past the limit, and the same again numbered.
  const std::string stem(300, 'L');
  // The first two names differ at character 301 and become equal only by the cut, so a clash has
  // to be looked for after shortening, not before. The third repeats the first outright.
  const std::string names[] = {stem + "1.txt", stem + "2.txt", stem + "1.txt"};
  for (int i = 0; i < 3; ++i) AppendEntry({MakeSubEntry(names[i].c_str(), 100, {{i + 1, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(target, recorder);
  EXPECT_EQ(outcome.complete, 3);
  // In catalogue order: the first keeps the name, the clashes are numbered.
  // On Windows the limit may be lower, to keep the path within MAX_PATH.
  const size_t limit = OutputNameLimit(target.string().c_str());
  // Keeps the unsigned subtractions below from wrapping round, the largest being limit - 9.
  ASSERT_GT(limit, 20u);
  // The stem shrinks by what follows it, so that each name is exactly as long as the limit: with
  // 255 there are 251 letters before ".txt" and 247 before " (2).txt".
  const std::string written[] = {std::string(limit - 4, 'L') + ".txt",
                                 std::string(limit - 8, 'L') + " (2).txt",
                                 std::string(limit - 8, 'L') + " (3).txt"};
  EXPECT_EQ(NamesIn(target), std::set<std::string>(std::begin(written), std::end(written)));
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> bytes = volume.Clusters(i + 1, 1);
    // The file ends after 100 bytes, so the rest of the cluster must not appear in it.
    bytes.resize(100);
    EXPECT_EQ(ReadWholeFile((target / written[i]).string()), bytes) << written[i].substr(limit - 9);
  }
}

TEST_F(BulkRecoveryTest, FailuresAreCountedNamedAndLeaveNothing) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  AppendEntry({MakeSubEntry(std::string(200, 'n').c_str(), 100, {{2, 1}})});
  // One cluster holds 4096 of the 50000 bytes the name claims, so the copy cannot be completed.
  AppendEntry({MakeSubEntry("lost.bin", 50000, {{3, 1}})});  // runs too short
  AppendEntry({MakeSubEntry("kept.bin", 100, {{4, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  // The directory alone leaves room for "kept.bin" but not for the long name.
  std::filesystem::path targetPath = dir.path();
  while (targetPath.string().size() < 700) targetPath /= std::string(200, 'd');
  // The loop adds steps of 201 characters and ends between 700 and 900, so the subtraction cannot
  // fall below zero as long as the scratch directory itself is shorter than 700. With its
  // separator the last part brings the path to 901 characters. "kept.bin" then makes 910, the name
  // of 200 letters 1102. No single part exceeds 200 characters, which keeps each within the limit
  // for one name.
  const std::string target =
      (targetPath / std::string(900 - targetPath.string().size(), 'd')).string();
#ifndef _WIN32
  std::filesystem::create_directories(target);
#endif
  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(target, recorder);

  // 100 + 50000 + 100: a file that fails counts with its full size as well. Otherwise the bar
  // would stop short of 100 at the end of a run with failures.
  EXPECT_EQ(TestJob().RecoverAllDoneBytes, 50200u);
  ASSERT_EQ(recorder.reports.size(), 3u);
  EXPECT_EQ(recorder.reports[2].bar, 100);
  EXPECT_EQ(outcome.selected, 3);
  EXPECT_EQ(outcome.reached, 3);
#ifdef _WIN32
  // The directory is past the system's path limit: kept.bin fails there too.
  const int problems = 3;
#else
  const int problems = 2;
#endif
  // Summed because lost.bin may end as failed or as incomplete; the sum is the same in both cases.
  EXPECT_EQ(outcome.failed + outcome.incomplete, problems);
  ASSERT_EQ(recorder.problems.size(), static_cast<size_t>(problems));
  EXPECT_EQ(recorder.problems[0].entry, 0);
  EXPECT_EQ(recorder.problems[0].failure, RecoveryFailure::PathTooLong);
  EXPECT_EQ(recorder.problems[1].entry, 1);
  EXPECT_NE(recorder.problems[1].outcome, RecoveryOutcome::Complete);
  // The callback receives the path the file was meant to have, even though the copy did not
  // succeed.
  EXPECT_EQ(recorder.problems[1].path, target + OutputPathSeparator() + "lost.bin");
  // Asserted before problems[1] is read: named says how many places of the outcome's list are
  // filled.
  ASSERT_EQ(outcome.named, problems);
  EXPECT_EQ(outcome.problems[1].entry, 1);
#ifndef _WIN32
  // Kept only when the copy calls it incomplete; a failure leaves nothing.
  std::set<std::string> wanted = {"kept.bin"};
  if (recorder.problems[1].outcome == RecoveryOutcome::Incomplete) wanted.insert("lost.bin");
  EXPECT_EQ(NamesIn(target), wanted);
#endif
  const BulkRecoveryMessage message = DescribeBulkOutcome(TestScan().catalog, outcome);
  EXPECT_STREQ(message.caption, "Error");
  EXPECT_NE(message.text.find("lost.bin: "), std::string::npos) << message.text;
  // The message names the file as the catalogue has it, without the directory, so even this
  // problem stays readable.
  EXPECT_NE(message.text.find(std::string(200, 'n') + ": the output path is too long"),
            std::string::npos)
      << message.text;
}

TEST_F(BulkRecoveryTest, EncryptedFileIsRefusedWithItsReason) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  CatalogEntryBuilder encrypted;
  encrypted.AddName("secret.txt", 4096);
  encrypted.Runs({{3, 1}});
  EntryDraft entry = encrypted.Entry();
  // The flag is set on the finished draft and is the sole difference to an ordinary file: size and
  // run are sound, so the refusal can come from nothing else.
  entry.dataFlags = DataEncrypted;
  // The entry is appended directly rather than through AppendEntry, so room for it has to be made
  // first.
  EnsureCatalogRoom();
  ASSERT_TRUE(TestScan().catalog.AppendCatalogEntry(entry));
  AppendEntry({MakeSubEntry("plain.txt", 4096, {{4, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  const std::filesystem::path target = dir.path() / "t";
  std::filesystem::create_directories(target);
  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(target, recorder);
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_EQ(outcome.complete, 1);
  ASSERT_EQ(recorder.problems.size(), 1u);
  EXPECT_EQ(recorder.problems[0].failure, RecoveryFailure::Encrypted);
  // The refused file leaves no empty file behind, and the one after it is still recovered.
  EXPECT_EQ(NamesIn(target), std::set<std::string>{"plain.txt"});
  const BulkRecoveryMessage message = DescribeBulkOutcome(TestScan().catalog, outcome);
  EXPECT_STREQ(message.caption, "Error");
  EXPECT_EQ(message.text,
            "1 of 2 selected files could not be recovered.\n\n"
            "secret.txt: the file is encrypted (EFS) and cannot be decrypted");
}

TEST_F(BulkRecoveryTest, IncompleteFileIsKeptCountedAndNamed) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  AppendEntry({MakeSubEntry("whole.bin", 4096, {{2, 1}})});
  AppendEntry({MakeSubEntry("scratched.bin", 8192, {{5, 2}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  // The second sector of cluster 6, the file's second cluster, cannot be read.
  SetVolumeReadFaults({{6 * 4096 + 512, 6 * 4096 + 1024}});
  const std::filesystem::path target = dir.path() / "t";
  std::filesystem::create_directories(target);
  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(target, recorder);
  // Lifted before the checks: the faults belong to no object that would clear them, and an ASSERT
  // that fails leaves the test at once, so the tests that follow would run into them.
  SetVolumeReadFaults({});
  EXPECT_EQ(outcome.complete, 1);
  EXPECT_EQ(outcome.incomplete, 1);
  EXPECT_EQ(outcome.failed, 0);
  ASSERT_EQ(recorder.problems.size(), 1u);
  EXPECT_EQ(recorder.problems[0].entry, 1);
  EXPECT_EQ(recorder.problems[0].outcome, RecoveryOutcome::Incomplete);
  std::vector<uint8_t> expected = volume.Clusters(5, 2);
  // The same sector seen from the file's start. The file begins at cluster 5, so cluster 6 starts
  // at 4096 and the sector covers bytes 4608 to 5119. What follows it must still be the volume's
  // data at its proper place, not moved up by 512 bytes.
  std::fill(expected.begin() + 4096 + 512, expected.begin() + 4096 + 1024, 0);
  EXPECT_EQ(ReadWholeFile((target / "scratched.bin").string()), expected);
  const BulkRecoveryMessage message = DescribeBulkOutcome(TestScan().catalog, outcome);
  EXPECT_STREQ(message.caption, "Error");
  EXPECT_EQ(message.text,
            "1 of 2 selected files are incomplete: bytes that could not be read were written as "
            "zeros.\n\nscratched.bin: 512 bytes could not be read and were written as zeros");
}

// Takes the rules of MakeSafeFileName through to the disk. The last two names, "a." and "a..",
// differ in the catalogue but share the safe form "a_", so the second is numbered: clashes are
// judged by the name to be written.
TEST_F(BulkRecoveryTest, HostileNamesAreWrittenUnderTheirSafeForms) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  const std::pair<const char*, const char*> names[] = {
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"conin$", "_conin$"},
      {"CONOUT$.log", "_CONOUT$.log"},
      {"COM" SUP1 ".log", "_COM" SUP1 ".log"},
      {"lpt" SUP3, "_lpt" SUP3},
      {"trail. ", "trail_"},
      {"   ", "_"},
      {"a.", "a_"},
      {"a..", "a_ (2)"},
  };
  // Counts along with the table, one cluster per name, and is set back to 1 below so that the
  // second loop meets the same pairs of name and cluster.
  int cluster = 1;
  for (const auto& name : names) AppendEntry({MakeSubEntry(name.first, 100, {{cluster++, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  const std::filesystem::path target = dir.path() / "t";
  std::filesystem::create_directories(target);
  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(target, recorder);
  EXPECT_EQ(outcome.complete, static_cast<int>(std::size(names)));
  std::set<std::string> wanted;
  for (const auto& name : names) wanted.insert(name.second);
  EXPECT_EQ(NamesIn(target), wanted);
  cluster = 1;
  for (const auto& name : names) {
    std::vector<uint8_t> bytes = volume.Clusters(cluster++, 1);
    bytes.resize(100);
    EXPECT_EQ(ReadWholeFile(InDirectory(target, name.second)), bytes) << name.second;
  }
}

TEST_F(BulkRecoveryTest, MissingTargetFailsEveryFile) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  // Both entries may share cluster 2, since neither is meant to be written.
  for (const char* name : {"a.bin", "b.bin"}) AppendEntry({MakeSubEntry(name, 100, {{2, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  Recorder recorder;
  const BulkRecoveryOutcome outcome = RunInto(dir.path() / "missing", recorder);
  EXPECT_EQ(outcome.failed, 2);
  EXPECT_EQ(outcome.complete, 0);
  // A missing target is a failure of each file, not a reason to create the directory.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  EXPECT_EQ(recorder.problems.size(), 2u);
  const std::string text = DescribeBulkOutcome(TestScan().catalog, outcome).text;
  // rfind with start 0 can match only at the very beginning, so this asks whether the text starts
  // with that line. The reasons that follow are left open.
  EXPECT_EQ(text.rfind("2 of 2 selected files could not be recovered.\n", 0), 0u) << text;
}

// Works on outcomes put together by hand, so counts and cancel can be combined freely without
// copying anything. The catalogue is needed just for the names: a problem carries an entry number,
// and the message looks up what to call it.
TEST_F(BulkRecoveryTest, EndMessageSaysWhatHappened) {
  for (const char* name : {"one.jpg", "two.doc", "three.txt", "four", "five.png", "six.gif"})
    AppendEntry({MakeSubEntry(name, 10)});
  const RecoveryResult full = RecoveryFailed(RecoveryFailure::NotEnoughSpace);
  // Given by position; the 512 is the number of unreadable bytes that the message repeats.
  const RecoveryResult zeros = {RecoveryOutcome::Incomplete, RecoveryFailure::None, 512, 0};
  // Fills the problem list by using named both as the next free place and as the count, so at the
  // end it matches the list. No more problems may be passed than the outcome has places for; the
  // longest case uses five.
  auto make = [](int selected, int reached, int complete, int incomplete, int failed,
                 bool cancelled, std::vector<BulkRecoveryOutcome::Problem> problems) {
    BulkRecoveryOutcome o;
    o.selected = selected;
    o.reached = reached;
    o.complete = complete;
    o.incomplete = incomplete;
    o.failed = failed;
    o.cancelled = cancelled;
    for (const auto& p : problems) o.problems[o.named++] = p;
    return o;
  };
  // A cancel matters only while files are left: with 2 of 2 reached the text is that of a finished
  // run, with 3 of 9 reached it reports the remaining 6. Failures are counted before incomplete
  // files, and each count has its own line. Where more files failed than the list names, the
  // difference closes the text: 7 - 5 gives "and 2 more".
  struct Case {
    const char* label;
    BulkRecoveryOutcome outcome;
    const char* caption;
    std::string text;
  } cases[] = {
      {"every file whole", make(4, 4, 4, 0, 0, false, {}), "Torvellin",
       "All Selected Files Recovered"},
      {"nothing selected", make(0, 0, 0, 0, 0, false, {}), "Error", "No Files Selected"},
      {"cancel after the last file", make(2, 2, 2, 0, 0, true, {}), "Torvellin",
       "All Selected Files Recovered"},
      {"one failed, one incomplete", make(10, 10, 8, 1, 1, false, {{1, full}, {3, zeros}}), "Error",
       "1 of 10 selected files could not be recovered.\n"
       "1 of 10 selected files are incomplete: bytes that could not be read were written as "
       "zeros.\n\n"
       "two.doc: not enough free space on the target\n"
       "four: 512 bytes could not be read and were written as zeros"},
      {"stopped", make(9, 3, 3, 0, 0, true, {}), "Torvellin",
       "Stopped: 6 of 9 selected files were not recovered."},
      {"more than named",
       make(7, 7, 0, 0, 7, false, {{0, full}, {1, full}, {2, full}, {3, full}, {4, full}}), "Error",
       "7 of 7 selected files could not be recovered.\n\n"
       "one.jpg: not enough free space on the target\n"
       "two.doc: not enough free space on the target\n"
       "three.txt: not enough free space on the target\n"
       "four: not enough free space on the target\n"
       "five.png: not enough free space on the target\n"
       "and 2 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const BulkRecoveryMessage message = DescribeBulkOutcome(TestScan().catalog, c.outcome);
    EXPECT_STREQ(message.caption, c.caption);
    EXPECT_EQ(message.text, c.text);
  }
}

TEST_F(BulkRecoveryTest, CancelStopsAfterFileInHandAndEmptyTotalFillsBar) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  // A size of 0 makes the total 0 as well, while the run still makes each entry possible and so
  // selected.
  for (const char* name : {"one.bin", "two.bin", "three.bin"})
    AppendEntry({MakeSubEntry(name, 0, {{2, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  Recorder recorder;
  recorder.cancelOnReport = true;
  const BulkRecoveryOutcome outcome = RunInto(dir.path(), recorder);
  // Asserted because the bar is checked against it: with a total of 0 there is no percentage to
  // compute, and the bar has to show 100.
  ASSERT_EQ(TestJob().RecoverAllTotalBytes, 0u);

  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].bar, 100);
  EXPECT_EQ(recorder.reports[0].text, "Recovered Filesize 0 from 0 (bytes)");
  // A file of size 0 is still created. The cancel comes with the report that follows it and takes
  // effect before the next file is begun.
  EXPECT_TRUE(std::filesystem::exists(dir.File("one.bin")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("two.bin")));
  EXPECT_TRUE(outcome.cancelled);
  // Selected counts the whole selection even though the run stopped early; the message needs that
  // to tell 3 - 1 = 2 files not recovered.
  EXPECT_EQ(outcome.selected, 3);
  EXPECT_EQ(outcome.reached, 1);
  EXPECT_EQ(DescribeBulkOutcome(TestScan().catalog, outcome).text,
            "Stopped: 2 of 3 selected files were not recovered.");
}

// Without a separator the answer is the current directory, ".". A separator that forms the root is
// kept, since "/" and "d:\" mean something else without it: "d:" alone is the current directory of
// that drive, which is right for "d:x.bin". On Windows both kinds of slash separate.
TEST(DirectoryOfPath, TakesWhatPrecedesTheLastSeparator) {
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {
      {"name.txt", "."},      {"/file", "/"},    {"/a/b/c.txt", "/a/b"},
#ifdef _WIN32
      {"d:\\x.bin", "d:\\"},  {"d:x.bin", "d:"}, {"c:\\out\\sub\\x", "c:\\out\\sub"},
      {"c:/out/x", "c:/out"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Long enough for the directories in the table; the result is written here and the return
    // value tells whether that worked.
    char out[64];
    ASSERT_TRUE(DirectoryOfPath(c.path, out, sizeof(out)));
    EXPECT_STREQ(out, c.directory);
  }
}

#ifndef _WIN32
TEST(IsOnScannedVolume, ImageFileAloneIsNotItsOwnVolume) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 4);
  // Beside the image is the file system that holds it, not the image's own
  // volume; its mounts are what the acceptance tests catch.
  const ScannedVolume& scanned = *TestScan().volume;
  // A directory that does not exist gets the same answer as one that does, so a path that cannot
  // be looked up is not taken for part of the scanned volume.
  EXPECT_FALSE(IsOnScannedVolume(scanned, dir.path().string().c_str()));
  EXPECT_FALSE(IsOnScannedVolume(scanned, (dir.path() / "missing").string().c_str()));
}
#endif

}  // namespace
