/*
 * Computes CRC-32 from eight lookup tables built on first use, eight bytes a step and the
 * remainder singly; inverting on entry and exit lets one call's result continue in the next.
 */
#include "crc32.h"

namespace {

struct Crc32Table {
  uint32_t entries[8][256];
  Crc32Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[0][i] = c;
    }
    // Row t holds the effect of a byte followed by t zero bytes, so each row builds on the one
    // before.
    for (uint32_t i = 0; i < 256; ++i)
      for (int t = 1; t < 8; ++t)
        entries[t][i] = (entries[t - 1][i] >> 8) ^ entries[0][entries[t - 1][i] & 0xFF];
  }
};

const Crc32Table& Table() {
  static const Crc32Table table;
  return table;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = Table().entries;
  crc = ~crc;
  // Eight bytes a step: the checksums of big carved files are read at memory speed.
  while (size >= 8) {
    // Assembled by shifts, so the result doesn't depend on the machine's byte order.
    const uint32_t low = crc ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                                uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    data += 8;
    size -= 8;
  }
  while (size-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
