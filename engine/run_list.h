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

// Decodes the run list that starts at start inside the record and ends at
// end (the end of its attribute, cut to the record). Fills up to capacity
// slots of runs and returns how many were filled. Never reads outside the
// record.
int32_t DecodeRunList(const ByteReader& record, int64_t start, int64_t end, RunEntry* runs,
                      int32_t capacity);
