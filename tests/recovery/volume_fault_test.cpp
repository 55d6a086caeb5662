// The read-fault seam of the volume layer: reads that touch a fault range
// fail, reads beside it and reads after clearing do not, whether they seek
// first or read at a position.
#include "volume_fault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "synthetic_volume.h"

namespace {

struct ReadCase {
  const char* label;
  uint64_t position;
  uint32_t size;
  bool fails;
};

TEST(VolumeReadFaults, ReadsOverlappingARangeFail) {
  ScratchDirectory dir("fault");
  SyntheticVolume volume(dir, 512, 1, 64);
  SetVolumeReadFaults({{4096, 4096 + 512}, {20000, 20001}});
  // clang-format off
  const ReadCase cases[] = {
      {"ends where the range begins", 3584, 512, false},
      {"begins where the range ends", 4608, 512, false},
      {"covers the range", 2048, 8192, true},
      {"last byte in the range", 3585, 512, true},
      {"inside a one-byte range", 19968, 512, true},
      {"between the ranges", 8192, 1024, false},
  };
  // clang-format on
  VolumeHandle handle;
  ASSERT_TRUE(OpenVolumeFile(volume.image().c_str(), handle));
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> buffer(c.size, 0xEE);
    uint32_t got = 99;
    ASSERT_TRUE(SeekVolume(handle, c.position));
    EXPECT_EQ(ReadVolume(handle, buffer.data(), c.size, got), !c.fails);
    EXPECT_EQ(got, c.fails ? 0u : c.size);
    if (!c.fails) {
      EXPECT_EQ(buffer[0], PatternByte(c.position / 512, c.position % 512));
    }
    // A read at a position meets the same faults.
    std::vector<uint8_t> at(c.size, 0xEE);
    got = 99;
    EXPECT_EQ(ReadVolumeAt(handle, c.position, at.data(), c.size, got), !c.fails);
    EXPECT_EQ(got, c.fails ? 0u : c.size);
    if (!c.fails) {
      EXPECT_EQ(at, buffer);
    }
  }
  // A block device's way: the bytes before a bad range first, then the
  // failure. The read as a whole still fails: a short count is no end.
  SetVolumeReadFaultMode(ReadFaultMode::ShortThenFail);
  const ReadCase shortCases[] = {
      {"ends where the range begins", 3584, 512, false},
      {"covers the range: the bytes before it, then the failure", 2048, 8192, true},
      {"begins inside the range", 4096, 512, true},
  };
  for (const ReadCase& c : shortCases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> buffer(c.size, 0xEE);
    uint32_t got = 99;
    ASSERT_TRUE(SeekVolume(handle, c.position));
    EXPECT_EQ(ReadVolume(handle, buffer.data(), c.size, got), !c.fails);
    const uint32_t before = c.position < 4096 ? static_cast<uint32_t>(4096 - c.position) : 0;
    EXPECT_EQ(got, c.fails ? before : c.size);
    if (got > 0) {
      EXPECT_EQ(buffer[0], PatternByte(c.position / 512, c.position % 512));
    }
    std::vector<uint8_t> at(c.size, 0xEE);
    got = 99;
    EXPECT_EQ(ReadVolumeAt(handle, c.position, at.data(), c.size, got), !c.fails);
    EXPECT_EQ(got, c.fails ? before : c.size);
    EXPECT_TRUE(std::equal(at.begin(), at.begin() + got, buffer.begin()));
  }
  uint32_t deliver = 0;
  EXPECT_TRUE(VolumeReadFaultAllows(2048, 8192, deliver));
  EXPECT_EQ(deliver, 2048u);
  EXPECT_FALSE(VolumeReadFaultAllows(4096, 100, deliver));
  SetVolumeReadFaultMode(ReadFaultMode::Fail);

  SetVolumeReadFaults({});
  uint32_t got = 0;
  std::vector<uint8_t> buffer(8192);
  ASSERT_TRUE(SeekVolume(handle, 2048));
  EXPECT_TRUE(ReadVolume(handle, buffer.data(), 8192, got));
  EXPECT_EQ(got, 8192u);
  CloseVolume(handle);
}

// Reads at a position do not share the handle's position: threads reading
// through one handle at once each get the bytes of their own positions, up
// to the volume's end and no further.
TEST(VolumeReadsAtAPosition, ManyThreadsThroughOneHandle) {
  ScratchDirectory dir("read-at");
  const uint64_t sectors = 256;
  SyntheticVolume volume(dir, 512, 1, sectors);
  VolumeHandle handle;
  ASSERT_TRUE(OpenVolumeFile(volume.image().c_str(), handle));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::vector<uint8_t> buffer(1536);
      for (uint64_t i = 0; i < 400; ++i) {
        const uint64_t sector = (i * 37 + static_cast<uint64_t>(t) * 11) % sectors;
        uint32_t got = 0;
        if (!ReadVolumeAt(handle, sector * 512, buffer.data(), 1536, got)) ++wrong;
        const uint64_t left = (sectors - sector) * 512;
        if (got != (left < 1536 ? left : 1536)) ++wrong;
        for (uint32_t k = 0; k < got; k += 97)
          if (buffer[k] != PatternByte(sector + k / 512, k % 512)) ++wrong;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  uint32_t got = 99;
  std::vector<uint8_t> buffer(512);
  EXPECT_TRUE(ReadVolumeAt(handle, sectors * 512, buffer.data(), 512, got)) << "the end";
  EXPECT_EQ(got, 0u);
  CloseVolume(handle);
}

}  // namespace
