#include "mft_extents.h"

#include <gtest/gtest.h>

#include <vector>

#include "record_builder.h"

namespace {

std::vector<std::pair<uint64_t, uint64_t>> ExtentsOf(const Record& record, uint32_t cluster) {
  MftExtentCursor cursor;
  std::vector<std::pair<uint64_t, uint64_t>> extents;
  if (!cursor.Begin(record.data(), cluster)) return extents;
  ByteExtent extent;
  while (cursor.Next(extent)) extents.emplace_back(extent.offset, extent.length);
  return extents;
}

using Extents = std::vector<std::pair<uint64_t, uint64_t>>;

// A filler attribute of the given total length, which the walk passes over.
Bytes Filler(size_t length) {
  Bytes filler(length, 0);
  PutLe(filler, 0, 0x40, 4);
  PutLe(filler, 4, length, 4);
  PutLe(filler, 16, length - 24, 4);
  PutLe(filler, 20, 24, 2);
  return filler;
}

TEST(MftExtentsTest, FollowsTheRunsOfTheUnnamedData) {
  // Runs: 8 clusters at 16, 5 sparse, 4 clusters 8 below, 2 at 8 + 0x10000.
  const Bytes runs{0x11, 0x08, 0x10, 0x01, 0x05, 0x11, 0x04, 0xF8, 0x31, 0x02, 0x00, 0x00, 0x01};
  struct Case {
    const char* what;
    Record record;
    Extents extents;
  };
  Record notRecord{};
  const Case cases[] = {
      {"runs in order, sparse left out",
       RecordBuilder(0, 1).FileName(NameOf("$MFT")).NonResidentData(runs, 14336).Build(),
       {{16 * 4096, 8 * 4096}, {8 * 4096, 4 * 4096}, {0x10008ull * 4096, 2 * 4096}}},
      // Placed so that the run list spans the end of the first sector, whose
      // last two bytes the update sequence holds.
      {"run list across the sector end",
       RecordBuilder(0, 1)
           .RawAttribute(Filler(384))
           .NonResidentData({0x11, 0x30, 0x10, 0x21, 0x40, 0x00, 0x01}, 1)
           .Build(),
       {{16 * 4096, 0x30 * 4096}, {0x110ull * 4096, 0x40 * 4096}}},
      {"named data only", RecordBuilder(0, 1).NonResidentData(runs, 1, u"$Bad").Build(), {}},
      {"resident data", RecordBuilder(0, 1).ResidentData({1, 2}).Build(), {}},
      {"no record", notRecord, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExtentsOf(c.record, 4096), c.extents);
  }
}

TEST(MftExtentsTest, StopsAtRunsNoVolumeCanHold) {
  // A first cluster below 0, and a length beyond any volume.
  const Bytes negative{0x11, 0x01, 0xF0};
  const Bytes huge{0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01};
  for (const Bytes& runs : {negative, huge}) {
    Record record = RecordBuilder(0, 1).NonResidentData(runs, 1).Build();
    EXPECT_TRUE(ExtentsOf(record, 4096).empty());
  }
}

}  // namespace
