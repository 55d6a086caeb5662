// BMP: no end marker; the file header's size is the file's, once the rest of
// the header shows it is a bitmap of that size.
#include "carve_formats.h"

namespace {

// The size tells the layouts apart: 12 has 16-bit dimensions, and WalkBmp reads the other sizes
// alike, with 32-bit ones.
bool KnownInfoHeaderSize(uint32_t size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
         size == 124;
}

bool KnownBitCount(uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

bool WalkBmp(CarveReader& file, WalkResult& result) {
  uint32_t size = 0, reserved = 0, pixels = 0, info = 0;
  if (!file.Matches(0, "BM", 2) || !file.U32Le(2, size) || !file.U32Le(6, reserved) ||
      !file.U32Le(10, pixels) || !file.U32Le(14, info))
    return false;
  // The info size is vetted first, so 14 + info cannot wrap; with info 40, pixel data may start at
  // 54 at the earliest. Requiring size above pixels keeps the later subtraction from wrapping.
  if (reserved != 0 || !KnownInfoHeaderSize(info) || pixels < 14 + info || size <= pixels)
    return false;
  uint16_t planes = 0, bits = 0;
  int32_t width = 0, height = 0;
  if (info == 12) {
    uint16_t w = 0, h = 0;
    if (!file.U16Le(18, w) || !file.U16Le(20, h) || !file.U16Le(22, planes) ||
        !file.U16Le(24, bits))
      return false;
    width = w;
    height = h;
  } else {
    uint32_t w = 0, h = 0, compression = 0;
    if (!file.U32Le(18, w) || !file.U32Le(22, h) || !file.U16Le(26, planes) ||
        !file.U16Le(28, bits) || !file.U32Le(30, compression))
      return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    // Uncompressed rows must fit the size the header gives.
    if (compression == 0 || compression == 3) {
      // A negative height marks rows stored top-down; widening before negating keeps the lowest
      // int32_t value valid.
      const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t(height) : height);
      // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12.
      const uint64_t rowBytes = (uint64_t(bits) * static_cast<uint64_t>(width) + 31) / 32 * 4;
      if (width <= 0 || rowBytes * rows > uint64_t(size) - pixels) return false;
    }
  }
  if (planes != 1 || !KnownBitCount(bits) || width <= 0 || height == 0) return false;
  result.extension = "bmp";
  if (file.Within(0, size)) {
    result.length = size;
    result.ended = true;
  } else {
    // The claimed size passes the readable range, so ended stays false.
    result.length = file.limit();
  }
  return true;
}
