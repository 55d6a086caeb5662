#include "run_list.h"

namespace {

// Low 32 bits of a little-endian field of width bytes. Bytes past the fourth
// only widen the value, so they are not read.
uint32_t LowWordOf(const ByteReader& bytes, int64_t pos, int width) {
  uint64_t value = 0;
  bytes.UnsignedN(pos, width < 4 ? width : 4, value);
  return static_cast<uint32_t>(value);
}

// Low 32 bits of a signed (two's complement) field of width bytes.
int32_t SignedLowWordOf(const ByteReader& bytes, int64_t pos, int width) {
  uint32_t value = LowWordOf(bytes, pos, width);
  if (width > 0 && width < 4) {
    uint32_t signBit = 1u << (8 * width - 1);
    if (value & signBit) value |= ~((signBit << 1) - 1);
  }
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t DecodeRunList(const ByteReader& bytes, int64_t start, int64_t end, RunEntry* runs,
                      int32_t capacity) {
  if (end > static_cast<int64_t>(bytes.size())) end = static_cast<int64_t>(bytes.size());
  int32_t count = 0;
  int64_t p = start;
  while (count < capacity && p < end) {
    uint8_t header;
    if (!bytes.U8(p, header) || header == 0) break;
    int lengthWidth = header & 0x0F;
    int offsetWidth = header >> 4;
    // A run whose fields would cross the attribute's end is not taken.
    if (p + 1 + lengthWidth + offsetWidth > end) break;
    runs[count].length = LowWordOf(bytes, p + 1, lengthWidth);
    runs[count].offset = SignedLowWordOf(bytes, p + 1 + lengthWidth, offsetWidth);
    ++count;
    p += 1 + lengthWidth + offsetWidth;
  }
  return count;
}
