#include "lznt1.h"

#include <cstring>

namespace {

constexpr size_t ChunkDataSize = 4096;
constexpr uint16_t ChunkSizeMask = 0x0FFF;
constexpr uint16_t ChunkCompressed = 0x8000;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Decodes one compressed chunk's body into out (room for ChunkDataSize bytes
// at most, limit of them usable). False on a malformed token.
bool DecodeChunk(const uint8_t* in, size_t inSize, uint8_t* out, size_t limit) {
  size_t p = 0, written = 0;
  while (p < inSize && written < limit) {
    const uint8_t flags = in[p++];
    for (int bit = 0; bit < 8 && p < inSize && written < limit; ++bit) {
      if ((flags & (1u << bit)) == 0) {
        out[written++] = in[p++];
        continue;
      }
      // A back reference needs two token bytes and something to refer to.
      if (p + 2 > inSize || written == 0) return false;
      const uint16_t token = Le16(in + p);
      p += 2;
      // The split between distance and length bits moves with the position
      // in the chunk: the further in, the longer the distances can be.
      unsigned lengthBits = 12;
      for (size_t i = written - 1; i >= 0x10; i >>= 1) --lengthBits;
      const size_t distance = (token >> lengthBits) + 1u;
      size_t length = (token & ((1u << lengthBits) - 1u)) + 3u;
      if (distance > written) return false;
      if (length > limit - written) length = limit - written;
      // Byte by byte: a copy may overlap what it is writing (runs of a byte).
      for (size_t k = 0; k < length; ++k, ++written) out[written] = out[written - distance];
    }
  }
  return true;
}

}  // namespace

bool DecompressLznt1(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize) {
  std::memset(output, 0, outputSize);
  size_t in = 0, out = 0;
  while (in + 2 <= inputSize && out < outputSize) {
    const uint16_t header = Le16(input + in);
    if (header == 0) break;  // no more chunks: the rest of the unit is zeros
    const size_t bodySize = (header & ChunkSizeMask) + 1u;
    if (in + 2 + bodySize > inputSize) {
      std::memset(output + out, 0, outputSize - out);
      return false;
    }
    const size_t room = outputSize - out < ChunkDataSize ? outputSize - out : ChunkDataSize;
    const uint8_t* body = input + in + 2;
    if ((header & ChunkCompressed) == 0) {
      // A chunk that did not compress holds its 4096 bytes as they are.
      std::memcpy(output + out, body, bodySize < room ? bodySize : room);
    } else if (!DecodeChunk(body, bodySize, output + out, room)) {
      std::memset(output + out, 0, outputSize - out);
      return false;
    }
    in += 2 + bodySize;
    out += room;
  }
  return true;
}
