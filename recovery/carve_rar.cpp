// RAR: blocks from the signature on, each header checked by its CRC and
// followed by its data, to the end-of-archive block. RAR 1.5 to 4 and RAR 5
// lay their headers out differently; both are walked.
#include "carve_formats.h"

namespace {

constexpr uint8_t Rar4EndBlock = 0x7B;
constexpr uint8_t Rar4FileBlock = 0x74;
constexpr uint16_t Rar4HasAddSize = 0x8000;
constexpr uint16_t Rar4LargeFile = 0x0100;
constexpr uint64_t Rar5EndBlock = 5;
constexpr uint64_t MaxRar5Header = 2u << 20;

// Returns true however the walk stops; result.length holds how far blocks checked out, and WalkRar
// judges by that.
bool WalkRar4(CarveReader& file, WalkResult& result) {
  uint64_t offset = 7;
  result.length = offset;
  for (;;) {
    uint16_t crc = 0, flags = 0, size = 0;
    uint8_t type = 0;
    // The fixed part of a header is CRC (2), type (1), flags (2) and size (2). A size under 7
    // could not cover it, and refusing it also keeps size - 2 below from wrapping and the walk
    // moving forward.
    if (!file.U16Le(offset, crc) || !file.U8(offset + 2, type) || !file.U16Le(offset + 3, flags) ||
        !file.U16Le(offset + 5, size) || size < 7)
      return true;
    uint32_t check = 0;
    // The stored value is the low half of a CRC-32 over the header from its type byte on, leaving
    // out the CRC field itself.
    if (!file.Crc(offset + 2, size - 2u, check) || (check & 0xFFFF) != crc) return true;
    uint64_t data = 0;
    if (flags & Rar4HasAddSize || type == Rar4FileBlock) {
      uint32_t low = 0, high = 0;
      if (!file.U32Le(offset + 7, low)) return true;
      // Large files keep the upper 32 bits of their packed size at offset 32: low 0x10 with high 1
      // gives 0x100000010.
      if (type == Rar4FileBlock && (flags & Rar4LargeFile) && !file.U32Le(offset + 32, high))
        return true;
      data = uint64_t(high) << 32 | low;
    }
    const uint64_t next = offset + size + data;
    // The header checked out but its data runs past the limit, so the file is taken as cut there
    // and not as ended.
    if (!file.Within(next, 0)) {
      result.length = file.limit();
      return true;
    }
    offset = next;
    result.length = offset;
    if (type == Rar4EndBlock) {
      result.ended = true;
      return true;
    }
  }
}

// A RAR 5 variable-length integer: seven bits a byte, low bits first.
bool Vint(CarveReader& file, uint64_t& offset, uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t byte = 0;
    if (!file.U8(offset++, byte)) return false;
    value |= uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

bool WalkRar5(CarveReader& file, WalkResult& result) {
  uint64_t offset = 8;
  result.length = offset;
  for (;;) {
    uint32_t crc = 0, check = 0;
    uint64_t at = offset + 4, size = 0, type = 0, flags = 0, extra = 0, data = 0;
    if (!file.U32Le(offset, crc) || !Vint(file, at, size) || size == 0 || size > MaxRar5Header)
      return true;
    // The size counts from just after its own field, while the CRC also covers that field. With a
    // block at 8 and a one-byte size of 10, at is 13, headerEnd is 23 and the CRC runs over bytes
    // 12 to 22.
    const uint64_t headerEnd = at + size;
    if (!file.Crc(offset + 4, headerEnd - (offset + 4), check) || check != crc) return true;
    if (!Vint(file, at, type) || !Vint(file, at, flags)) return true;
    // The extra area lies inside the header, so its size is read only to reach the data size
    // behind it.
    if ((flags & 1) && !Vint(file, at, extra)) return true;
    if ((flags & 2) && !Vint(file, at, data)) return true;
    const uint64_t next = headerEnd + data;
    // data can be any 64-bit value, so the sum may wrap; a wrapped sum counts as running past the
    // limit.
    if (next < headerEnd || !file.Within(next, 0)) {
      result.length = file.limit();
      return true;
    }
    offset = next;
    result.length = offset;
    if (type == Rar5EndBlock) {
      result.ended = true;
      return true;
    }
  }
}

}  // namespace

bool WalkRar(CarveReader& file, WalkResult& result) {
  if (file.Matches(0, "Rar!\x1A\x07\x01\x00", 8)) {
    result.extension = "rar";
    // A signature without one block that checks out is no archive.
    return WalkRar5(file, result) && result.length > 8;
  }
  if (!file.Matches(0, "Rar!\x1A\x07\x00", 7)) return false;
  result.extension = "rar";
  // As above, with the 7 bytes of this signature: a length still at 7 means no block checked out.
  return WalkRar4(file, result) && result.length > 7;
}
