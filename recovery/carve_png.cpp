// PNG: the signature, then chunks (length, type, data, CRC) to IEND. Every
// chunk's CRC is checked, so a chunk that runs into foreign clusters ends
// what checks out at its start.
#include "carve_formats.h"

namespace {

constexpr uint32_t MaxChunkLength = 0x7FFFFFFFu;  // the format's own bound

bool IsChunkType(const uint8_t* type) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = type[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

bool WalkPng(CarveReader& file, WalkResult& result) {
  if (!file.Matches(0, "\x89PNG\r\n\x1A\n", 8)) return false;
  // The first chunk is always a 13-byte IHDR.
  uint32_t first = 0;
  if (!file.U32Be(8, first) || first != 13 || !file.Matches(12, "IHDR", 4)) return false;
  result.extension = "png";
  uint64_t offset = 8;
  result.length = offset;
  for (;;) {
    uint32_t length = 0, stored = 0, crc = 0;
    uint8_t type[4];
    if (!file.U32Be(offset, length) || length > MaxChunkLength ||
        !file.Bytes(offset + 4, type, 4) || !IsChunkType(type))
      break;
    const uint64_t end = offset + 12 + length;
    if (!file.Within(end, 0) || !file.U32Be(offset + 8 + length, stored) ||
        !file.Crc(offset + 4, uint64_t(length) + 4, crc) || crc != stored)
      break;
    offset = end;
    result.length = offset;
    if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D') {
      result.ended = true;
      break;
    }
  }
  return true;
}
