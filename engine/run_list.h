#pragma once
// NTFS run lists ("mapping pairs"): the one decoder every reader of a run
// list goes through, and the runs as the catalogue keeps them.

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

// One run as the list states it, with the first cluster it leads to.
struct ListedRun {
  uint64_t clusters;
  int64_t offset;  // from the previous run's first cluster; 0 for a sparse run
  int64_t lcn;     // absolute first cluster; -1 for a sparse run
};

// Walks a run list as NTFS's own readers take it, from start to end (the end
// of its attribute), for an extent of clusters clusters (its highest VCN
// less its lowest, plus 1). The list ends at its 0 byte, and at the first
// run that breaks a rule: a length field of no bytes, a field wider than 8
// bytes, fields that cross end, a length of 0 clusters, more clusters than
// the extent has, or a first cluster below 0. Never reads outside bytes.
class RunListCursor {
 public:
  RunListCursor(const ByteReader& bytes, int64_t start, int64_t end, uint64_t clusters)
      : bytes_(bytes),
        position_(start),
        end_(end < static_cast<int64_t>(bytes.size()) ? end : static_cast<int64_t>(bytes.size())),
        left_(clusters) {}

  bool Next(ListedRun& out) {
    // end_ lies within the bytes: a position from 0 to below it can be read.
    if (position_ < 0 || position_ >= end_) return false;
    const uint8_t header = bytes_.Checked<uint8_t>(position_);
    if (header == 0) return false;
    const int lengthWidth = header & 0x0F;
    const int offsetWidth = header >> 4;
    if (lengthWidth == 0 || lengthWidth > 8 || offsetWidth > 8 ||
        position_ + 1 + lengthWidth + offsetWidth > end_)
      return false;
    // The fields lie inside end, and so inside bytes: checked above.
    const uint64_t clusters = bytes_.CheckedN(position_ + 1, lengthWidth);
    if (clusters == 0 || clusters > left_) return false;
    int64_t offset = 0;
    int64_t lcn = -1;
    if (offsetWidth > 0) {
      // Sign-extended from its top byte by two shifts: the sign of a
      // fragment's offset is anyone's guess, a branch on it often wrong.
      const int unused = 64 - 8 * offsetWidth;
      const uint64_t raw = bytes_.CheckedN(position_ + 1 + lengthWidth, offsetWidth);
      offset = static_cast<int64_t>(raw << unused) >> unused;
      lcn = AddClusterOffset(lcn_, offset);
      if (lcn < 0) return false;
      lcn_ = lcn;
    }
    position_ += 1 + lengthWidth + offsetWidth;
    left_ -= clusters;
    out = {clusters, offset, lcn};
    return true;
  }

 private:
  const ByteReader& bytes_;
  int64_t position_;
  int64_t end_;
  uint64_t left_;
  int64_t lcn_ = 0;
};

// The clusters an extent from lowestVcn to highestVcn maps; 0 when the two
// describe no clusters (an empty attribute's highest VCN is -1).
inline uint64_t ExtentClusterCount(uint64_t lowestVcn, uint64_t highestVcn) {
  if (highestVcn < lowestVcn || highestVcn - lowestVcn == UINT64_MAX) return 0;
  return highestVcn - lowestVcn + 1;
}

// The runs of a run list as the catalogue keeps them, into up to capacity
// slots of runs; returns how many were filled.
int32_t DecodeRunList(const ByteReader& record, int64_t start, int64_t end, uint64_t clusters,
                      RunEntry* runs, int32_t capacity);

// How many runs the list holds, up to most.
inline int32_t CountRuns(const ByteReader& record, int64_t start, int64_t end, uint64_t clusters,
                         int32_t most) {
  RunListCursor cursor(record, start, end, clusters);
  ListedRun run;
  int32_t count = 0;
  while (count < most && cursor.Next(run)) ++count;
  return count;
}
