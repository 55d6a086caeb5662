// Decodes a run list from any start to any end inside (or outside) a
// 1024-byte record, for an extent of any size: the first four input bytes
// give the two positions as signed 16-bit values, the next two the extent's
// clusters, the rest is the record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "catalog.h"
#include "run_list.h"

namespace {
uint8_t Record[MftRecordSize];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  int16_t start = static_cast<int16_t>(data[0] | data[1] << 8);
  int16_t end = static_cast<int16_t>(data[2] | data[3] << 8);
  const uint64_t clusters = static_cast<uint64_t>(data[4] | data[5] << 8) << 8;
  std::memset(Record, 0, sizeof(Record));
  size -= 6;
  std::memcpy(Record, data + 6, size < sizeof(Record) ? size : sizeof(Record));

  // One slot past the capacity, which the decoder must never write.
  constexpr int32_t Capacity = 50;
  RunEntry runs[Capacity + 1];
  runs[Capacity] = {0x5A5A5A5A, 0x5A5A5A5A};
  const ByteReader bytes(Record, sizeof(Record));
  int32_t count = DecodeRunList(bytes, start, end, clusters, runs, Capacity);
  if (count < 0 || count > Capacity) __builtin_trap();
  if (runs[Capacity].offset != 0x5A5A5A5A || runs[Capacity].length != 0x5A5A5A5A) __builtin_trap();
  // Each run takes at least its header byte inside [start, end), has
  // clusters, and together they map no more than the extent.
  if (count > 0 && (start < 0 || end - start < count)) __builtin_trap();
  uint64_t mapped = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (runs[i].length == 0) __builtin_trap();
    mapped += runs[i].length;
  }
  if (mapped > clusters) __builtin_trap();
  if (CountRuns(bytes, start, end, clusters, Capacity) != count) __builtin_trap();
  return 0;
}
