#include "run_list.h"

namespace {

// A field of width bytes, little-endian. Bytes past the eighth could only
// widen the value beyond 64 bits, which no volume holds: they are not read.
uint64_t FieldOf(const ByteReader& bytes, int64_t pos, int width) {
  uint64_t value = 0;
  bytes.UnsignedN(pos, width < 8 ? width : 8, value);
  return value;
}

// A signed (two's complement) field of width bytes.
int64_t SignedFieldOf(const ByteReader& bytes, int64_t pos, int width) {
  uint64_t value = FieldOf(bytes, pos, width);
  if (width > 0 && width < 8 && (value >> (8 * width - 1)) != 0)
    value |= ~uint64_t{0} << (8 * width);
  return static_cast<int64_t>(value);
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
    runs[count].length = FieldOf(bytes, p + 1, lengthWidth);
    runs[count].offset = SignedFieldOf(bytes, p + 1 + lengthWidth, offsetWidth);
    ++count;
    p += 1 + lengthWidth + offsetWidth;
  }
  return count;
}
