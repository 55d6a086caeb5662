#include "bulk_recovery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "synthetic_volume.h"

namespace {

struct Selection {
  bool byExtension, analysedOnly, withDestroyed, good, possible, difficult;
  const char* extension;
};

void Select(const Selection& s) {
  RecoverySelection = {};
  std::snprintf(RecoverySelection.extension, sizeof(RecoverySelection.extension), "%s",
                s.extension);
  RecoverySelection.byExtension = s.byExtension;
  RecoverySelection.analysedOnly = s.analysedOnly;
  RecoverySelection.withDestroyedHeaders = s.withDestroyed;
  RecoverySelection.good = s.good;
  RecoverySelection.possible = s.possible;
  RecoverySelection.difficult = s.difficult;
}

SubEntry WithRuns(const char* name, int runCount, uint16_t status) {
  std::vector<RunSpec> runs;
  for (int i = 0; i < runCount; ++i) runs.push_back({i == 0 ? 5 : 1, 1});
  SubEntry sub = MakeSubEntry(name, 10, runs);
  sub.RecoveryStatus = status;
  return sub;
}

struct Report {
  std::string text;
  int bar;
};

struct Recorder {
  std::vector<Report> reports;
  volatile uint8_t* cancel = nullptr;
};

void Record(void* context, const char* text, int bar) {
  auto* recorder = static_cast<Recorder*>(context);
  recorder->reports.push_back({text, bar});
  if (recorder->cancel != nullptr) *recorder->cancel = 1;
}

class BulkRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCatalog();
    RecoverySelection = {};
  }
  void TearDown() override { ClearCatalog(); }
};

TEST_F(BulkRecoveryTest, SelectionLooksAtFirstSubEntryOnly) {
  // Entries: runs / status / extension of sub-entry 0.
  AppendEntry({WithRuns("a.jpg", 0, 0)});                           // 0: good
  AppendEntry({WithRuns("b.JPG", 2, 0)});                           // 1: possible
  AppendEntry({WithRuns("c.doc", 3, 0)});                           // 2: difficult
  AppendEntry({WithRuns("d.gif", 1, 1)});                           // 3: intact
  AppendEntry({WithRuns("e.gif", 5, 2)});                           // 4: destroyed
  AppendEntry({WithRuns("noext", 1, 0), WithRuns("f.jpg", 0, 1)});  // 5: only sub 1 fits
  AppendEntry({});                                                  // 6: no name
  struct Case {
    const char* label;
    Selection selection;
    std::set<int> selected;
  } cases[] = {
      {"nothing checked", {0, 0, 0, 0, 0, 0, ""}, {}},
      {"good", {0, 0, 0, 1, 0, 0, ""}, {0}},
      {"good and possible", {0, 0, 0, 1, 1, 0, ""}, {0, 1, 3, 5}},
      {"difficult", {0, 0, 0, 0, 0, 1, ""}, {2, 4}},
      {"analysed only", {0, 1, 0, 0, 0, 0, ""}, {3}},
      {"analysed with destroyed", {0, 1, 1, 0, 0, 0, ""}, {3, 4}},
      {"analysed plus a grade left checked", {0, 1, 0, 1, 0, 0, ""}, {0, 3}},
      {"extension, case ignored", {1, 0, 0, 1, 1, 1, "jpg"}, {0, 1}},
      {"empty extension", {1, 0, 0, 0, 0, 0, ""}, {5}},
      {"group row text", {1, 0, 0, 0, 0, 0, "Good-Files"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Select(c.selection);
    std::set<int> selected;
    for (int entry = -1; entry <= CatalogCount; ++entry)
      if (IsSelectedForBulkRecovery(entry)) selected.insert(entry);
    EXPECT_EQ(selected, c.selected);
  }
}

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

TEST(MakeSafeFileName, KeepsNamesInsideTargetDirectory) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"report.doc", "report.doc"},
      {"", "_"},
      {".", "_"},
      {"..", "_"},
      {"...", "..."},
      {"..\\..\\boot.ini", ".._.._boot.ini"},
      {"../etc/passwd", ".._etc_passwd"},
      {"file.txt:hidden", "file.txt_hidden"},
      {"C:evil", "C_evil"},
      {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
      {"tab\there\x01\x1F", "tab_here__"},
      {"\x7F\xE9t\xE9.txt", "\x7F\xE9t\xE9.txt"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"Com1.tar.gz", "_Com1.tar.gz"},
      {"lpt9 .log", "_lpt9 .log"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"com0", "com0"},
      {"xCON", "xCON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[260];
    MakeSafeFileName(c.name, out, sizeof(out));
    EXPECT_STREQ(out, c.safe);
  }
}

TEST_F(BulkRecoveryTest, CopiesSelectionIntoTargetWithoutClashes) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  const std::filesystem::path target = dir.path() / "target";
  std::filesystem::create_directories(target);
  for (const char* existing : {"same.txt", "noext (2)"}) {
    std::ofstream old((target / existing).string(), std::ios::binary);
    old << "already here";
  }
  // Names as the MFT may carry them once narrowed (U+015C narrows to "\").
  const char* names[] = {"same.txt",  "same.txt", "..",    "a\\b.bin",
                         "x.txt:ads", "noext",    "noext", "CON"};
  for (int i = 0; i < 8; ++i) AppendEntry({MakeSubEntry(names[i], 4096, {{i + 1, 1}})});
  AppendEntry({MakeSubEntry("difficult.bin", 4096, {{20, 1}, {1, 1}, {1, 1}, {1, 1}})});
  Select({0, 0, 0, 1, 1, 0, ""});
  std::snprintf(RecoveryTargetDirectory, sizeof(RecoveryTargetDirectory), "%s",
                target.string().c_str());
  ComputeRecoverAllTotal();
  EXPECT_EQ(RecoverAllTotalBytes, 8u * 4096);

  Recorder recorder;
  RecoverSelectedFiles(nullptr, Record, &recorder);

  const struct {
    const char* file;
    int cluster;
  } expected[] = {{"same (2).txt", 1}, {"same (3).txt", 2}, {"_", 3},         {"a_b.bin", 4},
                  {"x.txt_ads", 5},    {"noext", 6},        {"noext (3)", 7}, {"_CON", 8}};
  std::set<std::string> written;
  for (const auto& item : std::filesystem::directory_iterator(target))
    written.insert(item.path().filename().string());
  std::set<std::string> wanted = {"same.txt", "noext (2)"};
  for (const auto& e : expected) {
    wanted.insert(e.file);
    EXPECT_EQ(ReadWholeFile((target / e.file).string()), volume.Clusters(e.cluster, 1)) << e.file;
  }
  EXPECT_EQ(written, wanted);
  EXPECT_EQ(ReadWholeFile((target / "same.txt").string()).size(), 12u);
  // Nothing beside the target directory but the volume image.
  std::set<std::string> beside;
  for (const auto& item : std::filesystem::directory_iterator(dir.path()))
    beside.insert(item.path().filename().string());
  EXPECT_EQ(beside, (std::set<std::string>{"target", "volume.img"}));

  ASSERT_EQ(recorder.reports.size(), 8u);
  EXPECT_EQ(recorder.reports[0].text, "Recovered Filesize 4.00 from 32.00 (KB)");
  EXPECT_EQ(recorder.reports[0].bar, 12);
  EXPECT_EQ(recorder.reports[7].text, "Recovered Filesize 32.00 from 32.00 (KB)");
  EXPECT_EQ(recorder.reports[7].bar, 100);
}

TEST_F(BulkRecoveryTest, FailedAndOverlongFilesCountAsDone) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  AppendEntry({MakeSubEntry(std::string(200, 'n').c_str(), 100, {{2, 1}})});
  AppendEntry({MakeSubEntry("lost.bin", 50000, {{3, 1}})});  // runs too short
  AppendEntry({MakeSubEntry("kept.bin", 100, {{4, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  // The directory alone leaves room for "kept.bin" but not for the long name.
  std::filesystem::path targetPath = dir.path();
  while (targetPath.string().size() < 700) targetPath /= std::string(200, 'd');
  const std::string target =
      (targetPath / std::string(900 - targetPath.string().size(), 'd')).string();
  std::snprintf(RecoveryTargetDirectory, sizeof(RecoveryTargetDirectory), "%s", target.c_str());
#ifndef _WIN32
  std::filesystem::create_directories(target);
#endif
  ComputeRecoverAllTotal();
  Recorder recorder;
  RecoverSelectedFiles(nullptr, Record, &recorder);

  EXPECT_EQ(RecoverAllDoneBytes, 50200u);
  ASSERT_EQ(recorder.reports.size(), 3u);
  EXPECT_EQ(recorder.reports[2].bar, 100);
#ifndef _WIN32
  std::set<std::string> written;
  for (const auto& item : std::filesystem::directory_iterator(target))
    written.insert(item.path().filename().string());
  EXPECT_EQ(written, std::set<std::string>{"kept.bin"});
#endif
}

TEST_F(BulkRecoveryTest, CancelStopsAfterFileInHandAndEmptyTotalFillsBar) {
  ScratchDirectory dir("bulk");
  SyntheticVolume volume(dir, 512, 8, 32);
  for (const char* name : {"one.bin", "two.bin", "three.bin"})
    AppendEntry({MakeSubEntry(name, 0, {{2, 1}})});
  Select({0, 0, 0, 0, 1, 0, ""});
  std::snprintf(RecoveryTargetDirectory, sizeof(RecoveryTargetDirectory), "%s",
                dir.path().string().c_str());
  ComputeRecoverAllTotal();
  ASSERT_EQ(RecoverAllTotalBytes, 0u);

  volatile uint8_t cancel = 0;
  Recorder recorder;
  recorder.cancel = &cancel;
  RecoverSelectedFiles(&cancel, Record, &recorder);

  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].bar, 100);
  EXPECT_EQ(recorder.reports[0].text, "Recovered Filesize 0 from 0 (bytes)");
  EXPECT_TRUE(std::filesystem::exists(dir.File("one.bin")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("two.bin")));
}

}  // namespace
