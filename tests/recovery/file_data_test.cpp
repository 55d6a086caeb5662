/*
 * Checks how the first bytes of a file are fetched, either straight from a cluster or through a
 * catalog entry. Each test puts a small volume or image behind the shared TestScan(), adds entries
 * where it needs them, and compares the whole header buffer with bytes it works out itself.
 * Buffers are often filled with 0xEE beforehand, so that bytes left alone can be told from zeros
 * that were written.
 */
#include "file_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "file_signatures.h"
#include "synthetic_volume.h"

namespace {

class FileDataTest : public ::testing::Test {
 protected:
  // The catalog belongs to the shared TestScan() and outlives a test, so it is emptied on both
  // sides to keep entries from leaking into the next one.
  void SetUp() override { TestScan().catalog.ClearCatalog(); }
  void TearDown() override { TestScan().catalog.ClearCatalog(); }
  ScratchDirectory dir_{"data"};
};

TEST_F(FileDataTest, ReadClusterBytesReadsAtClusterPosition) {
  struct Case {
    uint32_t bytesPerSector, sectorsPerCluster;
    int64_t cluster;
  } cases[] = {{512, 8, 1}, {512, 8, 5}, {512, 2, 7}, {4096, 1, 3}, {2048, 2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesPerSector * 100 + c.cluster);
    ScratchDirectory dir("cluster");
    SyntheticVolume volume(dir, c.bytesPerSector, c.sectorsPerCluster, 8);
    const int64_t cluster = c.cluster;
    std::vector<uint8_t> buffer(HeaderBufferSize, 0xEE);
    ReadClusterBytes(*TestScan().volume, buffer.data(), cluster);
    std::vector<uint8_t> expected = volume.Clusters(cluster, 1);
    expected.resize(HeaderBufferSize);
    EXPECT_EQ(buffer, expected);
  }
}

TEST_F(FileDataTest, ReadClusterBytesLeavesBufferWhereNothingWasRead) {
  SyntheticVolume volume(dir_, 512, 1, 16);  // 8 KiB volume
  // Clusters 0 and below are refused even though the volume has bytes at 0. Cluster 15 is the
  // last, so 512 bytes arrive and the rest of the buffer keeps its 0xEE.
  struct Case {
    int64_t cluster;
    size_t filled;  // bytes the volume still holds from that cluster
  } cases[] = {{0, 0}, {-3, 0}, {15, 512}, {16, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cluster);
    std::vector<uint8_t> buffer(HeaderBufferSize, 0xEE);
    ReadClusterBytes(*TestScan().volume, buffer.data(), c.cluster);
    std::vector<uint8_t> expected(HeaderBufferSize, 0xEE);
    for (size_t i = 0; i < c.filled; ++i) expected[i] = PatternByte(c.cluster, i);
    EXPECT_EQ(buffer, expected);
  }
}

TEST_F(FileDataTest, ReadClusterBytesReachesPositionsBeyond4GiB) {
  // A sparse image: 4 GiB + 8 KiB, with known bytes only in its last cluster.
  const std::string image = dir_.File("big.img");
  // This is cluster 1048577, at byte 4 GiB + 4096. An offset cut to 32 bits would wrap to 4096,
  // inside the hole, and read zeros instead of the pattern.
  const uint64_t cluster = (4ULL << 30) / 4096 + 1;
  {
    std::ofstream out(image, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(cluster * 4096));
    std::vector<char> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(PatternByte(cluster, i));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  ASSERT_TRUE(OpenTestVolume(image, 512, 4096));
  std::vector<uint8_t> buffer(HeaderBufferSize, 0);
  ReadClusterBytes(*TestScan().volume, buffer.data(), static_cast<int64_t>(cluster));
  // Closed before the comparison, because a failing ASSERT returns at once and would leave the
  // image open.
  TestScan().volume.reset();
  for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], PatternByte(cluster, i)) << i;
}

TEST_F(FileDataTest, ReadFirstBytesTakesResidentDataOnlyWithoutFirstCluster) {
  SyntheticVolume volume(dir_, 512, 8, 8);
  std::vector<uint8_t> resident(MftRecordSize, 0);
  std::memcpy(resident.data(), "%PDF-1.4", 8);
  const int residentFile = AppendEntry({MakeSubEntry("a.pdf", 8)}, resident, true);
  const int noData = AppendEntry({MakeSubEntry("b.pdf", 4000)});
  // This entry has both resident bytes and a run, and the run must win.
  const int residentWithRun = AppendEntry({MakeSubEntry("c.pdf", 8, {{3, 1}})}, resident, true);

  std::vector<uint8_t> buffer(HeaderBufferSize, 0xEE);
  ReadFirstBytes(TestScan(), buffer.data(), residentFile, 0);
  EXPECT_EQ(buffer, resident) << "all 1024 resident bytes, zeros past the value";

  std::fill(buffer.begin(), buffer.end(), 0xEE);
  ReadFirstBytes(TestScan(), buffer.data(), noData, 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(HeaderBufferSize, 0xEE));

  // The cluster's bytes up to the data size; past it NTFS reads nothing.
  ReadFirstBytes(TestScan(), buffer.data(), residentWithRun, 0);
  std::vector<uint8_t> expected = volume.Clusters(3, 1);
  // The first resize cuts the cluster to the 8 bytes of data, the second adds the zeros. The
  // buffer held 0xEE before the call, so those zeros must have been written by it.
  expected.resize(8);
  expected.resize(HeaderBufferSize, 0);
  EXPECT_EQ(buffer, expected);
}

// A hard link is judged on the record's data, not on an empty buffer.
TEST_F(FileDataTest, ReadFirstBytesOfANameWithoutRunsReadsTheRecordsData) {
  SyntheticVolume volume(dir_, 512, 8, 8);
  const int entry =
      AppendEntry({MakeSubEntry("one.jpg", 0), MakeSubEntry("two.jpg", 4096, {{5, 1}})});
  std::vector<uint8_t> buffer(HeaderBufferSize, 0);
  ReadFirstBytes(TestScan(), buffer.data(), entry, 0);
  std::vector<uint8_t> expected = volume.Clusters(5, 1);
  expected.resize(HeaderBufferSize);
  EXPECT_EQ(buffer, expected);
}

}  // namespace
