// GIF: header and screen descriptor with its colour table, then extension
// and image blocks, each a chain of sub-blocks, to the trailer byte.
#include "carve_formats.h"

namespace {

constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t Trailer = 0x3B;

uint64_t ColourTableBytes(uint8_t packed) {
  return (packed & 0x80) ? 3ull << ((packed & 0x07) + 1) : 0;
}

// Skips a chain of sub-blocks (a size byte, that many bytes) up to and with
// its zero-size terminator; false when the chain leaves the readable bytes.
bool SkipSubBlocks(CarveReader& file, uint64_t& offset) {
  for (;;) {
    uint8_t size = 0;
    if (!file.U8(offset, size)) return false;
    ++offset;
    if (size == 0) return true;
    offset += size;
    if (!file.Within(offset, 0)) return false;
  }
}

}  // namespace

bool WalkGif(CarveReader& file, WalkResult& result) {
  if (!file.Matches(0, "GIF87a", 6) && !file.Matches(0, "GIF89a", 6)) return false;
  uint8_t packed = 0;
  if (!file.U8(10, packed)) return false;
  result.extension = "gif";
  uint64_t offset = 13 + ColourTableBytes(packed);
  if (!file.Within(offset, 0)) return true;
  result.length = offset;
  bool image = false;
  for (;;) {
    uint8_t block = 0;
    if (!file.U8(offset, block)) break;
    if (block == Trailer) {
      result.length = offset + 1;
      result.ended = image;
      break;
    }
    uint64_t next = offset + 1;
    if (block == ExtensionIntroducer) {
      ++next;  // the label
    } else if (block == ImageSeparator) {
      uint8_t local = 0;
      if (!file.U8(offset + 9, local)) break;
      next = offset + 10 + ColourTableBytes(local) + 1;  // and the LZW code size
      image = true;
    } else {
      break;
    }
    if (!SkipSubBlocks(file, next)) break;
    offset = next;
    result.length = offset;
  }
  return true;
}
