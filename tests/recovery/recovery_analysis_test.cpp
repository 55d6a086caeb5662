#include "recovery_analysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "synthetic_volume.h"
#include "volume_fault.h"

namespace {

struct Step {
  std::string text;
  int bar;
};

// Keeps every report; asks for the cancel once it has cancelAfter of them.
class Recorder : public OperationProgress {
 public:
  std::vector<Step> reports;
  size_t cancelAfter = 0;  // reports before the cancel is asked for; 0 never

  bool CancelRequested() const override { return cancelled_; }
  void Report(const char* text, int bar) override {
    reports.push_back({text, bar});
    if (reports.size() == cancelAfter) cancelled_ = true;
  }

 private:
  bool cancelled_ = false;
};

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override { TestScan().catalog.ClearCatalog(); }
  void TearDown() override { TestScan().catalog.ClearCatalog(); }

  // Writes header bytes at the start of cluster of the image.
  void PutHeader(uint64_t cluster, const std::string& bytes) {
    std::fstream image(volume_.image(), std::ios::binary | std::ios::in | std::ios::out);
    image.seekp(static_cast<std::streamoff>(cluster * volume_.bytesPerCluster()));
    image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  uint16_t Status(int entry, int sub) const {
    return TestScan().catalog.Catalog()[entry].subEntries[sub].RecoveryStatus;
  }

  ScratchDirectory dir_{"analysis"};
  SyntheticVolume volume_{dir_, 512, 8, 32};
};

TEST_F(AnalysisTest, JudgesAnalysableFilesByTheirFirstCluster) {
  PutHeader(4, "\xFF\xD8\xFF\xE0");
  PutHeader(6, "GIF89a");
  std::vector<uint8_t> resident(MftRecordSize, 0);
  std::memcpy(resident.data(), "%PDF-1.7", 8);

  const int jpgOk = AppendEntry({MakeSubEntry("a.jpg", 9000, {{4, 3}})});
  const int jpgGone = AppendEntry({MakeSubEntry("b.jpg", 9000, {{8, 3}})});
  const int text = AppendEntry({MakeSubEntry("c.txt", 100, {{4, 1}})});
  const int residentPdf = AppendEntry({MakeSubEntry("d.pdf", 8)}, resident, true);
  const int gif = AppendEntry({MakeSubEntry("e.gif", 100, {{6, 1}})});
  // Read after the GIF: no runs, no resident data. Judged on zeros, not on
  // the GIF's bytes.
  const int unreadableGif = AppendEntry({MakeSubEntry("f.gif", 100)});
  const int beyondVolume = AppendEntry({MakeSubEntry("g.gif", 100, {{5000, 1}})});
  const int three = AppendEntry(
      {MakeSubEntry("h.doc", 10, {{8, 1}}), MakeSubEntry("H.DOC", 10), MakeSubEntry("noext", 10)});
  TestScan().catalog.Catalog()[three].subEntries[2].RecoveryStatus =
      StatusIntact;  // from an earlier analysis

  AnalyseRecoveryStatus(TestScan(), nullptr);

  EXPECT_EQ(Status(jpgOk, 0), StatusIntact);
  EXPECT_EQ(Status(jpgGone, 0), StatusDestroyed);
  EXPECT_EQ(Status(text, 0), StatusNotAnalysed);
  EXPECT_EQ(Status(residentPdf, 0), StatusIntact);
  EXPECT_EQ(Status(gif, 0), StatusIntact);
  EXPECT_EQ(Status(unreadableGif, 0), StatusDestroyed);
  EXPECT_EQ(Status(beyondVolume, 0), StatusDestroyed);
  EXPECT_EQ(Status(three, 0), StatusDestroyed);
  EXPECT_EQ(Status(three, 1), StatusDestroyed);
  EXPECT_EQ(Status(three, 2), StatusIntact);
}

// A bad sector at the first cluster says nothing about the file: it stays
// unanalysed; one further on does not keep the first bytes from being judged.
TEST_F(AnalysisTest, FirstBytesThatCannotBeReadLeaveTheFileUnanalysed) {
  PutHeader(4, "\xFF\xD8\xFF\xE0");
  PutHeader(10, "\xFF\xD8\xFF\xE0");
  const int badStart = AppendEntry({MakeSubEntry("a.jpg", 9000, {{4, 3}})});
  const int badLater = AppendEntry({MakeSubEntry("b.jpg", 9000, {{10, 3}})});
  TestScan().catalog.Catalog()[badStart].subEntries[0].RecoveryStatus =
      StatusDestroyed;  // from an earlier analysis
  const uint64_t cluster = volume_.bytesPerCluster();
  SetVolumeReadFaults({{4 * cluster + 512, 4 * cluster + 1024}, {11 * cluster, 12 * cluster}});
  AnalyseRecoveryStatus(TestScan(), nullptr);
  SetVolumeReadFaults({});
  EXPECT_EQ(Status(badStart, 0), StatusNotAnalysed);
  EXPECT_EQ(Status(badLater, 0), StatusIntact);
}

TEST_F(AnalysisTest, ReportsEverySubEntryWithEntryIndexAndBar) {
  for (int i = 0; i < 200; ++i) AppendEntry({MakeSubEntry(i % 2 ? "x.txt" : "x.jpg", 10)});
  AppendEntry({});  // no sub-entries: nothing shown
  AppendEntry({MakeSubEntry("y.txt", 1), MakeSubEntry("z.gif", 1)});
  Recorder recorder;
  AnalyseRecoveryStatus(TestScan(), &recorder);

  ASSERT_EQ(recorder.reports.size(), 202u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(recorder.reports[i].text, "Scanned Files " + std::to_string(i));
    EXPECT_EQ(recorder.reports[i].bar, 100 * i / 202);
  }
  for (int i : {200, 201}) {
    EXPECT_EQ(recorder.reports[i].text, "Scanned Files 201");
    EXPECT_EQ(recorder.reports[i].bar, 99);
  }
}

TEST_F(AnalysisTest, CancelFinishesEntryInHandAndLeavesTheRest) {
  for (int i = 0; i < 4; ++i)
    AppendEntry({MakeSubEntry("a.jpg", 10, {{4, 1}}), MakeSubEntry("b.jpg", 10, {{4, 1}})});
  TestScan().catalog.Catalog()[3].subEntries[0].RecoveryStatus =
      StatusIntact;  // an earlier verdict
  Recorder recorder;
  recorder.cancelAfter = 3;  // during entry 1's first sub-entry
  AnalyseRecoveryStatus(TestScan(), &recorder);

  EXPECT_EQ(recorder.reports.size(), 4u);
  for (int entry : {0, 1})
    for (int sub : {0, 1}) EXPECT_EQ(Status(entry, sub), StatusDestroyed);
  EXPECT_EQ(Status(2, 0), StatusNotAnalysed);
  EXPECT_EQ(Status(3, 0), StatusIntact);

  // Run again: everything analysable is judged afresh.
  PutHeader(4, "\xFF\xD8");
  AnalyseRecoveryStatus(TestScan(), nullptr);
  for (int entry = 0; entry < 4; ++entry) EXPECT_EQ(Status(entry, 1), StatusIntact);
}

// The reads go through the volume from its start: entries are taken by
// their first clusters, whatever their catalogue order; the progress counts
// the entries done and a cancel leaves those further on the volume.
TEST_F(AnalysisTest, EntriesAreJudgedInTheOrderOfTheirFirstClusters) {
  PutHeader(6, "GIF89a");
  const int far = AppendEntry({MakeSubEntry("far.gif", 100, {{20, 1}})});
  const int middle = AppendEntry({MakeSubEntry("mid.gif", 100, {{6, 1}})});
  const int none = AppendEntry({MakeSubEntry("none.gif", 100)});
  const int near = AppendEntry({MakeSubEntry("near.gif", 100, {{4, 1}})});
  Recorder recorder;
  recorder.cancelAfter = 3;  // after the entries without clusters, near and middle
  AnalyseRecoveryStatus(TestScan(), &recorder);
  ASSERT_EQ(recorder.reports.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(recorder.reports[i].text, "Scanned Files " + std::to_string(i));
    EXPECT_EQ(recorder.reports[i].bar, 100 * i / 4);
  }
  EXPECT_EQ(Status(none, 0), StatusDestroyed);
  EXPECT_EQ(Status(near, 0), StatusDestroyed);
  EXPECT_EQ(Status(middle, 0), StatusIntact);
  EXPECT_EQ(Status(far, 0), StatusNotAnalysed) << "judged after the cancel";
}

// Many files, read ahead in stretches on several threads: each gets the
// verdict a read of its own gives, whatever its neighbours, the catalogue's
// order, and bad sectors at a file's first bytes or between two files.
class ManyFilesAnalysisTest : public ::testing::Test {
 protected:
  static constexpr int Files = 1500;
  static constexpr uint32_t Cluster = 1024;
  void SetUp() override { TestScan().catalog.ClearCatalog(); }
  void TearDown() override {
    SetVolumeReadFaults({});
    SetVolumeReadFaultMode(ReadFaultMode::Fail);
    TestScan().catalog.ClearCatalog();
  }
  // File i's first cluster: neighbours 1 to 12 clusters apart, so that some
  // share a stretch and some do not.
  static uint64_t FirstCluster(int i) {
    static const uint64_t steps[] = {1, 2, 3, 9, 10, 12};
    uint64_t cluster = 8;
    for (int k = 0; k < i; ++k) cluster += steps[k % 6];
    return cluster;
  }
  ScratchDirectory dir_{"analysis-many"};
  SyntheticVolume volume_{dir_, 512, 2, FirstCluster(Files) + 16};
};

TEST_F(ManyFilesAnalysisTest, EveryFileIsJudgedAsItsOwnReadWould) {
  {
    std::fstream image(volume_.image(), std::ios::binary | std::ios::in | std::ios::out);
    for (int i = 0; i < Files; i += 3) {
      image.seekp(static_cast<std::streamoff>(FirstCluster(i) * Cluster));
      image.write("GIF89a", 6);
    }
  }
  // The catalogue in an order of its own: volume order only by the sort.
  std::vector<int> entryOf(Files);
  for (int k = 0; k < Files; ++k) {
    const int i = (k * 7) % Files;  // 7 and 1500 have no common factor
    entryOf[i] =
        AppendEntry({MakeSubEntry("f.gif", 5000, {{static_cast<int64_t>(FirstCluster(i)), 5}}),
                     MakeSubEntry("link.gif", 5000)});
  }
  auto position = [](int i) { return FirstCluster(i) * Cluster; };
  // Unreadable: the first sector of file 300; the second half of file 601's
  // first kilobyte; the sector after file 903's first kilobyte, in the
  // stretch it shares with file 904, 9 clusters on (both judged).
  const std::vector<std::pair<uint64_t, uint64_t>> faults = {
      {position(300), position(300) + 512},
      {position(601) + 512, position(601) + 1024},
      {position(903) + 1024, position(903) + 1536}};
  ASSERT_EQ(FirstCluster(904) - FirstCluster(903), 9u);
  for (ReadFaultMode mode : {ReadFaultMode::Fail, ReadFaultMode::ShortThenFail}) {
    SCOPED_TRACE(mode == ReadFaultMode::Fail ? "reads fail" : "short reads, then failures");
    SetVolumeReadFaultMode(mode);
    SetVolumeReadFaults(faults);
    AnalyseRecoveryStatus(TestScan(), nullptr);
    for (int i = 0; i < Files; ++i) {
      SCOPED_TRACE(i);
      const uint16_t expected = i == 300 || i == 601 ? StatusNotAnalysed
                                : i % 3 == 0         ? StatusIntact
                                                     : StatusDestroyed;
      for (int sub : {0, 1})
        ASSERT_EQ(TestScan().catalog.Catalog()[entryOf[i]].subEntries[sub].RecoveryStatus,
                  expected);
    }
  }
}

}  // namespace
