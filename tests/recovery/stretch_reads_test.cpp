// The stretches the analysis reads ahead: each serves exactly the bytes of
// the volume it holds, through many turns of the readers' slots, and nothing
// it does not hold; a stretch whose read failed serves nothing.
#include "stretch_reads.h"

#include <gtest/gtest.h>

#include <vector>

#include "synthetic_volume.h"
#include "volume_fault.h"

namespace {

constexpr uint32_t Cluster = 1024;
constexpr uint64_t Clusters = 4000;

// Stretch i at cluster 6i + 1, one to five clusters long; the last runs past
// the volume's end, so that its read comes back short.
std::vector<VolumeStretch> PatternStretches() {
  std::vector<VolumeStretch> stretches;
  for (uint64_t i = 0; i < 600; ++i)
    stretches.push_back({(6 * i + 1) * Cluster, static_cast<uint32_t>((i % 5 + 1) * Cluster)});
  stretches.push_back({(Clusters - 2) * Cluster, 8 * Cluster});
  return stretches;
}

bool HoldsPattern(const std::vector<uint8_t>& bytes, uint64_t position) {
  for (size_t k = 0; k < bytes.size(); ++k)
    if (bytes[k] != PatternByte((position + k) / Cluster, (position + k) % Cluster)) return false;
  return true;
}

class StretchReadsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetVolumeReadFaults({}); }
  ScratchDirectory dir_{"stretch"};
  SyntheticVolume volume_{dir_, 512, 2, Clusters};
};

TEST_F(StretchReadsTest, ServesWhatEachStretchHoldsAndNothingElse) {
  const std::vector<VolumeStretch> stretches = PatternStretches();
  const size_t failing = 300;
  SetVolumeReadFaults({{stretches[failing].start + 100, stretches[failing].start + 101}});
  // Two readers: four slots, many times over.
  StretchReads reads(TestScan().volume->Handle(), stretches, 2);
  std::vector<uint8_t> bytes(Cluster);
  reads.Expect(-1);
  EXPECT_FALSE(reads.Serve(stretches[0].start, bytes.data(), 16)) << "no stretch expected";
  for (size_t i = 0; i < stretches.size(); ++i) {
    SCOPED_TRACE(i);
    const VolumeStretch& stretch = stretches[i];
    reads.Expect(static_cast<int32_t>(i));
    const uint64_t held = i + 1 == stretches.size() ? 2 * Cluster : stretch.length;
    const uint64_t last = stretch.start + held - 512;
    if (i == failing) {
      EXPECT_FALSE(reads.Serve(stretch.start, bytes.data(), 512));
      continue;
    }
    bytes.assign(Cluster, 0xEE);
    ASSERT_TRUE(reads.Serve(stretch.start, bytes.data(), Cluster));
    EXPECT_TRUE(HoldsPattern(bytes, stretch.start));
    std::vector<uint8_t> tail(512);
    ASSERT_TRUE(reads.Serve(last, tail.data(), 512));
    EXPECT_TRUE(HoldsPattern(tail, last));
    // Past what it holds, before it, and a neighbour's bytes: not served,
    // the buffer untouched.
    tail.assign(512, 0xEE);
    EXPECT_FALSE(reads.Serve(last + 256, tail.data(), 512));
    EXPECT_FALSE(reads.Serve(stretch.start - 512, tail.data(), 512));
    if (i > 0) {
      EXPECT_FALSE(reads.Serve(stretches[i - 1].start, tail.data(), 512));
    }
    EXPECT_EQ(tail, std::vector<uint8_t>(512, 0xEE));
  }
}

// Left part-way, as a cancelled analysis leaves it: the readers waiting for
// slots stop, and what was served was right.
TEST_F(StretchReadsTest, EndsPartWay) {
  const std::vector<VolumeStretch> stretches = PatternStretches();
  for (int readers : {1, 3, 16}) {
    StretchReads reads(TestScan().volume->Handle(), stretches, readers);
    std::vector<uint8_t> bytes(Cluster);
    for (int32_t i = 0; i < 40; ++i) {
      reads.Expect(i);
      ASSERT_TRUE(reads.Serve(stretches[static_cast<size_t>(i)].start, bytes.data(), Cluster));
      EXPECT_TRUE(HoldsPattern(bytes, stretches[static_cast<size_t>(i)].start));
    }
  }
}

}  // namespace
