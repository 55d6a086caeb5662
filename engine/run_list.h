#pragma once
// NTFS run lists ("mapping pairs") as the catalogue keeps them.

#include <cstdint>

#include "byte_reader.h"

// One data run. The first run's offset is its absolute first cluster; every
// later offset is the distance from the previous run's first cluster. A
// sparse run has offset 0. Both fields are as wide as NTFS makes them, so
// that clusters past 2^31 keep their true numbers.
struct RunEntry {
  int64_t offset;
  uint64_t length;
};

// The cluster an offset leads to from cluster, and the offset from one
// cluster to another. A damaged list may hold any offsets: the sums wrap as
// 64-bit numbers do rather than overflow.
inline int64_t AddClusterOffset(int64_t cluster, int64_t offset) {
  return static_cast<int64_t>(static_cast<uint64_t>(cluster) + static_cast<uint64_t>(offset));
}
inline int64_t ClusterOffset(int64_t to, int64_t from) {
  return static_cast<int64_t>(static_cast<uint64_t>(to) - static_cast<uint64_t>(from));
}

// Decodes the run list that starts at start inside the record and ends at
// end (the end of its attribute, cut to the record). Fills up to capacity
// slots of runs and returns how many were filled. Never reads outside the
// record.
int32_t DecodeRunList(const ByteReader& record, int64_t start, int64_t end, RunEntry* runs,
                      int32_t capacity);
