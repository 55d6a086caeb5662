// What NTFS reads of a file is what a copy writes: zeros past the initialized
// size (copy, first bytes, analysis), sparse runs left as holes where the
// target can hold them, and a free-space check that counts only the bytes
// that take space. The real volumes of these cases are in
// tests/recovery/verdict_acceptance.py.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_data.h"
#include "file_recovery.h"
#include "file_signatures.h"
#include "recovery_analysis.h"
#include "synthetic_volume.h"

namespace {

// Empties the process-wide test catalogue around each test, so entry numbers start again at 0. The
// volume is a local of each test and goes before TearDown and before the directory that holds its
// image.
class ValidDataTest : public ::testing::Test {
 protected:
  // AppendEntry reserves room only while the catalogue is empty, so the clearing also decides when
  // that happens.
  void SetUp() override { TestScan().catalog.ClearCatalog(); }
  void TearDown() override { TestScan().catalog.ClearCatalog(); }

  // A file whose data attribute says only the first initialized bytes were
  // ever written.
  int AppendFile(const char* name, uint64_t dataSize, uint64_t initialized,
                 const std::vector<RunSpec>& runs) {
    NameDraft sub = MakeSubEntry(name, dataSize, runs);
    sub.initializedSize = initialized;
    // The size counts only together with this flag. The sparse test below leaves both alone and
    // expects its data clusters to be read in full.
    sub.hasInitializedSize = 1;
    return AppendEntry({sub});
  }

  ScratchDirectory dir_{"valid-data"};
};

TEST_F(ValidDataTest, BytesPastTheInitializedSizeAreZerosInCopyAndFirstBytes) {
  SyntheticVolume volume(dir_, 512, 8, 32);  // 4 KiB clusters
  // A run's offset is relative to the start of the run before it: {4, 2}, {10, 3} is clusters 4
  // and 5, then 4 + 10 = 14 to 16. The clusters are listed beside the runs so that the expected
  // bytes do not depend on the decoding under test.
  struct Case {
    const char* label;
    uint64_t dataSize;
    uint64_t initialized;
    std::vector<RunSpec> runs;
    std::vector<uint64_t> clusters;  // the file's clusters in order
  } cases[] = {
      {"initialized size 0", 10000, 0, {{4, 3}}, {4, 5, 6}},
      {"inside a run, inside a sector", 10000, 5000, {{4, 3}}, {4, 5, 6}},
      {"inside the first 1024 bytes", 10000, 600, {{4, 3}}, {4, 5, 6}},
      {"at the end of the first of two runs", 20000, 8192, {{4, 2}, {10, 3}}, {4, 5, 14, 15, 16}},
      {"equal to the data size", 10000, 10000, {{4, 3}}, {4, 5, 6}},
      {"above the data size (damaged): the data size holds", 10000, 99999, {{4, 3}}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int entry = AppendFile("file.bin", c.dataSize, c.initialized, c.runs);
    std::vector<uint8_t> expected;
    for (uint64_t cluster : c.clusters) {
      const std::vector<uint8_t> bytes = volume.Clusters(cluster, 1);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // Whole clusters were added, so the slack goes: three clusters are 12288 bytes, cut to 10000.
    expected.resize(c.dataSize);
    // The smaller of the two sizes keeps the start inside the vector. For 99999 of 10000 it is the
    // end, and nothing is zeroed; for 5000 the zeros begin inside the sector at 4608.
    std::fill(expected.begin() + static_cast<long>(std::min(c.initialized, c.dataSize)),
              expected.end(), 0);

    // Entries pile up over the cases, so the entry number gives each copy a name of its own.
    const std::string output = dir_.File(std::to_string(entry));
    EXPECT_EQ(RecoverFile(TestScan(), entry, 0, output.c_str()).outcome, RecoveryOutcome::Complete);
    EXPECT_EQ(ReadWholeFile(output), expected);

    // The filler is neither zero nor left to chance: a reader that merely stops at the initialized
    // size leaves 0xEE behind and fails.
    std::vector<uint8_t> first(HeaderBufferSize, 0xEE);
    EXPECT_TRUE(ReadFirstBytes(TestScan(), first.data(), entry, 0));
    EXPECT_EQ(first, std::vector<uint8_t>(expected.begin(), expected.begin() + HeaderBufferSize));
  }
}

// A preallocated file over a picture's old clusters is no intact picture.
TEST_F(ValidDataTest, AnalysisJudgesTheZerosOfANeverWrittenFile) {
  SyntheticVolume volume(dir_, 512, 8, 32);
  {
    // Opening for reading as well as writing keeps the image's other bytes. The block closes the
    // stream, which flushes the signatures before the analysis reads them.
    std::fstream image(volume.image(), std::ios::binary | std::ios::in | std::ios::out);
    for (uint64_t cluster : {4, 8}) {
      image.seekp(static_cast<std::streamoff>(cluster * 4096));
      image.write("\xFF\xD8\xFF\xE0", 4);
    }
  }
  // Both files start on a JPEG signature and have equal sizes, so the initialized size alone
  // accounts for the different verdicts.
  const int unwritten = AppendFile("download.jpg", 8000, 0, {{4, 2}});
  const int written = AppendFile("photo.jpg", 8000, 8000, {{8, 2}});
  AnalyseRecoveryStatus(TestScan(), nullptr);
  EXPECT_EQ(TestScan().catalog.Catalog()[unwritten].subEntries[0].RecoveryStatus, StatusDestroyed);
  EXPECT_EQ(TestScan().catalog.Catalog()[written].subEntries[0].RecoveryStatus, StatusIntact);
}

// st_blocks counts units of 512 bytes whatever the file system's block size is, and leaves holes
// out, unlike the file's length.
uint64_t AllocatedBytes(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_blocks) * 512 : 0;
}

TEST_F(ValidDataTest, StretchesSplitDataFromHoles) {
  SyntheticVolume volume(dir_, 512, 8, 32);
  // Runs with offset 0 are sparse. The file's clusters 0-1 and 5-6 are allocated, 2-4 and 7-9 are
  // not, and the initialized size ends 10 bytes into cluster 6.
  const int entry =
      AppendFile("disk.vhd", 10 * 4096 - 100, 6 * 4096 + 10, {{4, 2}, {0, 3}, {6, 2}, {0, 3}});
  FileLayout layout{};
  ASSERT_TRUE(CatalogLayout(TestScan(), entry, 0, layout));
  struct Expected {
    uint64_t offset;
    uint64_t length;
    bool hole;
  } stretches[] = {
      {0, 2 * 4096, false},
      {2 * 4096, 3 * 4096, true},
      {5 * 4096, 4096 + 10, false},  // up to the initialized size, inside a run
      {6 * 4096 + 10, 4 * 4096 - 110, true},
  };
  // The last stretch joins the unwritten rest of a run with the sparse run after it: 40860 - 24586
  // = 16274 bytes, one hole.
  for (const Expected& e : stretches) {
    const FileStretch stretch = StretchAt(layout, e.offset);
    EXPECT_EQ(stretch.length, e.length) << e.offset;
    EXPECT_EQ(stretch.hole, e.hole) << e.offset;
  }
  // 8192 bytes from the first stretch and 4106 from the third.
  EXPECT_EQ(DataBytesOf(layout), 3 * 4096u + 10);
}

// 64 GiB with 4 KiB of data: far more than the target has free, far less
// than it needs to keep.
TEST_F(ValidDataTest, SparseRunsBecomeHolesAndOnlyDataCountsAgainstFreeSpace) {
  SyntheticVolume volume(dir_, 512, 8, 32);
  const uint64_t size = 64ull << 30;
  const uint64_t clusters = size / 4096;
  // The hole does not move the base for the next offset, so the last run is cluster 3 + 2 = 5,
  // which the tail check below relies on.
  const int entry = AppendEntry({MakeSubEntry(
      "vm.vhdx", size,
      {{3, 1}, {0, static_cast<uint32_t>(clusters - 2)}, {2, 1}})});  // data, hole, data
  const std::string output = dir_.File("vm.vhdx");
  const RecoveryResult result = RecoverFile(TestScan(), entry, 0, output.c_str());
  ASSERT_EQ(result.outcome, RecoveryOutcome::Complete) << DescribeRecoveryResult(result);
  EXPECT_EQ(std::filesystem::file_size(output), size);
  // The limit leaves room for the file system's own bookkeeping beyond the two data clusters.
  EXPECT_LE(AllocatedBytes(output), 1u << 20) << "the hole took space";

  std::ifstream in(output, std::ios::binary);
  std::vector<uint8_t> head(4096), middle(4096), tail(4096);
  in.read(reinterpret_cast<char*>(head.data()), 4096);
  // Half of 64 GiB lies deep in the hole, which must read back as zeros.
  in.seekg(static_cast<std::streamoff>(size / 2));
  in.read(reinterpret_cast<char*>(middle.data()), 4096);
  in.seekg(static_cast<std::streamoff>(size - 4096));
  in.read(reinterpret_cast<char*>(tail.data()), 4096);
  EXPECT_EQ(head, volume.Clusters(3, 1));
  EXPECT_EQ(middle, std::vector<uint8_t>(4096, 0));
  EXPECT_EQ(tail, volume.Clusters(5, 1));
}

TEST_F(ValidDataTest, AFileThatEndsInAHoleHasItsWholeLength) {
  SyntheticVolume volume(dir_, 512, 8, 32);
  // One written cluster, then 20473 bytes that are allocated but never written. No data follows
  // the hole, so skipping over it is not enough: the copy's length has to be set explicitly or it
  // would end at 4096.
  const int entry = AppendFile("log.txt", 6 * 4096 - 7, 4096, {{3, 6}});
  const std::string output = dir_.File("log.txt");
  ASSERT_EQ(RecoverFile(TestScan(), entry, 0, output.c_str()).outcome, RecoveryOutcome::Complete);
  std::vector<uint8_t> expected = volume.Clusters(3, 1);
  expected.resize(6 * 4096 - 7, 0);
  EXPECT_EQ(ReadWholeFile(output), expected);
}

}  // namespace
