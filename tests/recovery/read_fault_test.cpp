// Copies with sectors that cannot be read: every other byte stays at its own
// offset, the bad sectors become zeros, and the file is kept as incomplete.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_recovery.h"
#include "synthetic_volume.h"
#include "volume_fault.h"

namespace {

struct Geometry {
  uint32_t bytesPerSector;
  uint32_t sectorsPerCluster;
};

struct FileShape {
  const char* label;
  std::vector<RunSpec> runs;
  std::vector<uint64_t> clusters;  // the file's clusters on the volume, in order
};

// A bad stretch of the volume, given by where it lies in the file.
struct FaultCase {
  const char* label;
  int fileCluster;  // -1: the file's last cluster
  uint32_t firstSector;
  uint32_t sectors;
};

class ReadFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { TestScan().catalog.ClearCatalog(); }
  void TearDown() override {
    SetVolumeReadFaults({});
    SetVolumeReadFaultMode(ReadFaultMode::Fail);
    TestScan().catalog.ClearCatalog();
  }
  ScratchDirectory dir_{"fault"};
};

TEST_F(ReadFaultTest, BadSectorsBecomeZerosInPlace) {
  const Geometry geometries[] = {{512, 1}, {512, 8}, {4096, 2}};
  const FileShape shapes[] = {
      {"one run", {{10, 5}}, {10, 11, 12, 13, 14}},
      {"many runs", {{10, 2}, {20, 1}, {-15, 2}, {30, 1}}, {10, 11, 30, 15, 16, 45}},
  };
  const FaultCase faults[] = {
      {"first sector of the first cluster", 0, 0, 1},
      {"a sector in a middle cluster", 2, 1, 1},
      {"first sector of the last cluster", -1, 0, 1},
      {"last sector of the last cluster, partly past the data", -1, ~0u, 1},
      {"the whole first cluster", 0, 0, ~0u},
  };
  // A bad sector fails the read, or (as on a Linux block device) first
  // cuts it short: the copy is the same either way.
  for (const ReadFaultMode mode : {ReadFaultMode::Fail, ReadFaultMode::ShortThenFail}) {
    SetVolumeReadFaultMode(mode);
    for (const Geometry& g : geometries) {
      for (const FileShape& shape : shapes) {
        const uint32_t clusterBytes = g.bytesPerSector * g.sectorsPerCluster;
        // The data ends 100 bytes into the last cluster's last sector.
        const uint64_t dataSize =
            (shape.clusters.size() - 1) * clusterBytes + clusterBytes - g.bytesPerSector + 100;
        for (const FaultCase& fault : faults) {
          SCOPED_TRACE(std::string(mode == ReadFaultMode::Fail ? "failed read, " : "short read, ") +
                       std::to_string(clusterBytes) + " byte clusters, " + shape.label + ", " +
                       fault.label);
          TestScan().catalog.ClearCatalog();
          ScratchDirectory dir("case");
          SyntheticVolume volume(dir, g.bytesPerSector, g.sectorsPerCluster, 64);
          const int entry = AppendEntry({MakeSubEntry("file.bin", dataSize, shape.runs)});
          const std::string clean = dir.File("clean.bin");
          ASSERT_EQ(RecoverFile(TestScan(), entry, 0, OutputPathOf(clean).c_str()).outcome,
                    RecoveryOutcome::Complete);

          const size_t index =
              fault.fileCluster < 0 ? shape.clusters.size() - 1 : fault.fileCluster;
          const uint32_t first = std::min(fault.firstSector, g.sectorsPerCluster - 1);
          const uint32_t count = fault.sectors == ~0u ? g.sectorsPerCluster - first : fault.sectors;
          const uint64_t badInFile = index * clusterBytes + first * g.bytesPerSector;
          const uint64_t badSize = static_cast<uint64_t>(count) * g.bytesPerSector;
          const uint64_t badOnVolume =
              shape.clusters[index] * clusterBytes + first * g.bytesPerSector;
          SetVolumeReadFaults({{badOnVolume, badOnVolume + badSize}});

          const std::string damaged = dir.File("damaged.bin");
          const RecoveryResult result =
              RecoverFile(TestScan(), entry, 0, OutputPathOf(damaged).c_str());
          SetVolumeReadFaults({});
          std::vector<uint8_t> expected = ReadWholeFile(clean);
          ASSERT_EQ(expected.size(), dataSize);
          uint64_t zeroed = 0;
          for (uint64_t i = badInFile; i < badInFile + badSize && i < dataSize; ++i, ++zeroed)
            expected[i] = 0;
          EXPECT_EQ(result.outcome, RecoveryOutcome::Incomplete);
          EXPECT_EQ(result.unreadableBytes, zeroed);
          EXPECT_EQ(ReadWholeFile(damaged), expected);
        }
      }
    }
  }
}

// A bad sector wholly in the last cluster's slack is no byte of the file.
TEST_F(ReadFaultTest, BadSectorPastTheDataLeavesTheCopyComplete) {
  for (const ReadFaultMode mode : {ReadFaultMode::Fail, ReadFaultMode::ShortThenFail}) {
    SCOPED_TRACE(mode == ReadFaultMode::Fail ? "failed read" : "short read");
    TestScan().catalog.ClearCatalog();
    ScratchDirectory dir("slack");
    SyntheticVolume volume(dir, 512, 8, 64);
    const int entry = AppendEntry({MakeSubEntry("file.bin", 4096 + 1000, {{10, 2}})});
    SetVolumeReadFaultMode(mode);
    SetVolumeReadFaults({{11 * 4096 + 1024, 11 * 4096 + 1536}});
    const std::string output = dir.File("out.bin");
    const RecoveryResult result = RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str());
    SetVolumeReadFaults({});
    EXPECT_EQ(result.outcome, RecoveryOutcome::Complete);
    std::vector<uint8_t> expected = volume.Clusters(10, 2);
    expected.resize(4096 + 1000);
    EXPECT_EQ(ReadWholeFile(output), expected);
  }
}

}  // namespace
