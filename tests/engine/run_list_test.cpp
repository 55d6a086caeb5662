#include "run_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalog.h"
#include "record_builder.h"

namespace {

struct RunListCase {
  const char* what;
  Bytes bytes;
  std::vector<RunEntry> expected;
};

// An extent that no list here outgrows, unless a case says otherwise.
constexpr uint64_t AnyClusters = UINT64_MAX;

std::vector<RunEntry> Decode(const Bytes& list, int64_t start, int64_t end,
                             uint64_t clusters = AnyClusters) {
  Record record{};
  std::copy(list.begin(), list.end(), record.begin());
  constexpr int32_t Capacity = 512;
  RunEntry runs[Capacity + 1] = {};
  runs[Capacity] = {0x5A5A5A5A, 0x5A5A5A5A};  // must never be written
  const ByteReader bytes(record.data(), record.size());
  int32_t count = DecodeRunList(bytes, start, end, clusters, runs, Capacity);
  EXPECT_EQ(runs[Capacity].offset, 0x5A5A5A5A);
  // The count alone agrees with the runs decoded.
  EXPECT_EQ(CountRuns(bytes, start, end, clusters, Capacity), count);
  return std::vector<RunEntry>(runs, runs + count);
}

void ExpectRuns(const std::vector<RunEntry>& got, const std::vector<RunEntry>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].offset, expected[i].offset) << "run " << i;
    EXPECT_EQ(got[i].length, expected[i].length) << "run " << i;
  }
}

TEST(RunListTest, DecodesTheRunsOfAList) {
  const RunListCase cases[] = {
      {"one run", {0x31, 0x20, 0x00, 0x00, 0x10, 0x00}, {{1048576, 32}}},
      {"negative delta",
       {0x31, 0x20, 0x00, 0x00, 0x10, 0x21, 0x08, 0xF0, 0xFF, 0x00},
       {{1048576, 32}, {-16, 8}}},
      {"sparse run", {0x11, 0x05, 0x40, 0x01, 0x10, 0x00}, {{64, 5}, {0, 16}}},
      {"empty list", {0x00, 0x11, 0x05, 0x40}, {}},
      {"3-byte offset is signed",
       {0x31, 0x20, 0x00, 0x00, 0x10, 0x31, 0x01, 0xF0, 0xFF, 0xFF, 0x00},
       {{1048576, 32}, {-16, 1}}},
      {"3-byte positive offset", {0x31, 0x01, 0xF0, 0xFF, 0x7F, 0x00}, {{0x7FFFF0, 1}}},
      {"5-byte offset past 2^32",
       {0x51, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00},
       {{int64_t{1} << 32, 1}}},
      {"4-byte offset past 2^31 is negative",
       {0x51, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00},
       {{int64_t{1} << 32, 1}, {-(int64_t{1} << 31), 1}}},
      {"5-byte offset past 2^31",
       {0x51, 0x01, 0x05, 0x00, 0x00, 0x80, 0x00, 0x00},
       {{0x80000005, 1}}},
      {"negative 5-byte offset",
       {0x11, 0x01, 0x40, 0x51, 0x01, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
       {{64, 1}, {-5, 1}}},
      {"8-byte length",
       {0x18, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00},
       {{7, 0x0000000100000002}}},
      {"length field without offset", {0x01, 0x09, 0x00}, {{0, 9}}},
  };
  for (const RunListCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRuns(Decode(c.bytes, 0, 1024), c.expected);
  }
}

// Runs that NTFS's own readers refuse end the list there: what came before
// them is kept, nothing after.
TEST(RunListTest, EndsAtTheFirstRunNtfsRefuses) {
  const Bytes good{0x11, 0x04, 0x40};
  auto after = [&](Bytes bad) {
    Bytes list = good;
    list.insert(list.end(), bad.begin(), bad.end());
    list.insert(list.end(), {0x11, 0x01, 0x01, 0x00});  // a good run after the bad one
    return list;
  };
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a length field of no bytes", after({0x10, 0x09})},
      {"a length field of 9 bytes", after({0x19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x05})},
      {"an offset field of 9 bytes", after({0x91, 0x01, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"15-byte fields",
       [&] {
         Bytes bad{0xFF};
         for (int i = 0; i < 30; ++i) bad.push_back(i == 0 || i == 15 ? 3 : 0);
         return after(bad);
       }()},
      {"a length of 0 clusters", after({0x11, 0x00, 0x05})},
      {"a first cluster below 0", after({0x11, 0x01, 0x80})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRuns(Decode(c.bytes, 0, 1024), {{64, 4}});
  }
}

TEST(RunListTest, EndsAtTheExtentsLastCluster) {
  // An extent of VCNs 0 to 5 holds 6 clusters: a run that would pass VCN 5
  // is refused, a list that fills the extent exactly is whole.
  const Bytes list{0x11, 0x04, 0x40, 0x11, 0x02, 0x10, 0x11, 0x01, 0x10, 0x00};
  ExpectRuns(Decode(list, 0, 1024, 6), {{64, 4}, {16, 2}});
  ExpectRuns(Decode(list, 0, 1024, 7), {{64, 4}, {16, 2}, {16, 1}});
  ExpectRuns(Decode(list, 0, 1024, 5), {{64, 4}});
  EXPECT_EQ(ExtentClusterCount(0, 5), 6u);
  EXPECT_EQ(ExtentClusterCount(3, 3), 1u);
  // An empty attribute states its highest VCN as -1: it maps nothing.
  EXPECT_EQ(ExtentClusterCount(0, UINT64_MAX), 0u);
  EXPECT_EQ(ExtentClusterCount(4, 2), 0u);
  ExpectRuns(Decode(list, 0, 1024, ExtentClusterCount(0, UINT64_MAX)), {});
}

TEST(RunListTest, StopsAtTheEndOfItsAttribute) {
  Bytes twoRuns{0x11, 0x05, 0x40, 0x11, 0x06, 0x20, 0x00};
  // The second run's fields end at 6; an end of 5 cuts it off.
  ExpectRuns(Decode(twoRuns, 0, 6), {{64, 5}, {32, 6}});
  ExpectRuns(Decode(twoRuns, 0, 5), {{64, 5}});
  ExpectRuns(Decode(twoRuns, 3, 6), {{32, 6}});
  // A list that runs into the record's end without a 0 byte.
  Record record{};
  record[1020] = 0x11, record[1021] = 0x01, record[1022] = 0x02, record[1023] = 0x31;
  const ByteReader bytes(record.data(), record.size());
  RunEntry runs[8];
  ASSERT_EQ(DecodeRunList(bytes, 1020, 1024, AnyClusters, runs, 8), 1);
  EXPECT_EQ(runs[0].offset, 2);
  // An end past the record is held to the record.
  EXPECT_EQ(DecodeRunList(bytes, 1020, 5000, AnyClusters, runs, 8), 1);
  EXPECT_EQ(DecodeRunList(bytes, -4, 1024, AnyClusters, runs, 8), 0);
}

TEST(RunListTest, KeepsEveryRunUpToTheCapacityGiven) {
  Bytes sixty;
  for (int i = 0; i < 60; ++i) {
    sixty.push_back(0x11);
    sixty.push_back(static_cast<uint8_t>(i + 1));
    sixty.push_back(0x02);
  }
  sixty.push_back(0);
  std::vector<RunEntry> runs = Decode(sixty, 0, 1024);
  ASSERT_EQ(runs.size(), 60u);
  EXPECT_EQ(runs[59].length, 60u);

  Record record{};
  std::copy(sixty.begin(), sixty.end(), record.begin());
  RunEntry few[11] = {};
  few[10] = {0x5A5A5A5A, 0x5A5A5A5A};
  EXPECT_EQ(DecodeRunList(ByteReader(record.data(), record.size()), 0, 1024, AnyClusters, few, 10),
            10);
  EXPECT_EQ(few[10].offset, 0x5A5A5A5A) << "a slot past the capacity was written";
}

}  // namespace
