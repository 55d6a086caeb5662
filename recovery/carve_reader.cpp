/*
 * Turns offsets within a candidate file into reads of the underlying source, which start_ shifts
 * to the file's place there. Bytes and Matches need their whole range inside the limit, while View
 * cuts a request short and reports how much it got. The number readers are built on Bytes; the
 * searches and the CRC step through larger ranges with View, piece by piece. Failure is a false or
 * null result, which walkers treat as the end of what can be checked.
 */
#include "carve_reader.h"

#include <algorithm>
#include <cstring>

#include "crc32.h"

// All or nothing: a view shorter than size fails before anything is copied, so out is left
// untouched.
bool CarveReader::Bytes(uint64_t offset, void* out, uint32_t size) {
  if (!Within(offset, size) || size > ByteSource::MaxView) return false;
  uint32_t got = 0;
  const uint8_t* bytes = source_.View(start_ + offset, size, got);
  if (bytes == nullptr || got < size) return false;
  std::memcpy(out, bytes, size);
  return true;
}

const uint8_t* CarveReader::View(uint64_t offset, uint32_t size, uint32_t& got) {
  got = 0;
  if (offset >= limit_) return nullptr;
  const uint64_t room = limit_ - offset;
  // The cast loses nothing, since room is less than a 32-bit size here.
  if (size > room) size = static_cast<uint32_t>(room);
  if (size > ByteSource::MaxView) size = ByteSource::MaxView;
  const uint8_t* bytes = source_.View(start_ + offset, size, got);
  // A non-null result always comes with got above zero; the loops in FindByte and Crc rely on that
  // to move forward.
  if (bytes == nullptr || got == 0) {
    got = 0;
    return nullptr;
  }
  return bytes;
}

template <int Width, bool BigEndian, typename T>
bool CarveReader::Number(uint64_t offset, T& out) {
  uint8_t raw[Width];
  if (!Bytes(offset, raw, Width)) return false;
  uint64_t value = 0;
  // Takes bytes from the most significant down: 34 12 read as little-endian starts with 0x12 and
  // gives 0x1234.
  for (int i = 0; i < Width; ++i) value = value << 8 | raw[BigEndian ? i : Width - 1 - i];
  out = static_cast<T>(value);
  return true;
}

bool CarveReader::U16Le(uint64_t offset, uint16_t& out) { return Number<2, false>(offset, out); }
bool CarveReader::U32Le(uint64_t offset, uint32_t& out) { return Number<4, false>(offset, out); }
bool CarveReader::U64Le(uint64_t offset, uint64_t& out) { return Number<8, false>(offset, out); }
bool CarveReader::U16Be(uint64_t offset, uint16_t& out) { return Number<2, true>(offset, out); }
bool CarveReader::U32Be(uint64_t offset, uint32_t& out) { return Number<4, true>(offset, out); }
bool CarveReader::U64Be(uint64_t offset, uint64_t& out) { return Number<8, true>(offset, out); }

bool CarveReader::Matches(uint64_t offset, const char* text, uint32_t size) {
  uint32_t got = 0;
  if (!Within(offset, size)) return false;
  const uint8_t* bytes = source_.View(start_ + offset, size, got);
  return bytes != nullptr && got >= size && std::memcmp(bytes, text, size) == 0;
}

bool CarveReader::FindByte(uint64_t from, uint64_t to, uint8_t byte, uint64_t& at) {
  to = std::min(to, limit_);
  while (from < to) {
    uint32_t got = 0;
    const uint64_t want = std::min<uint64_t>(to - from, ByteSource::MaxView);
    const uint8_t* bytes = View(from, static_cast<uint32_t>(want), got);
    if (bytes == nullptr) return false;
    const void* hit = std::memchr(bytes, byte, got);
    if (hit != nullptr) {
      at = from + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - bytes);
      return true;
    }
    // The view may be shorter than asked for, so the step is what was got, not what was wanted.
    from += got;
  }
  return false;
}

bool CarveReader::Find(uint64_t from, uint64_t to, const char* pattern, uint32_t size,
                       uint64_t& at) {
  if (size == 0 || size > 64) return false;
  to = std::min(to, limit_);
  const uint8_t first = static_cast<uint8_t>(pattern[0]);
  // The whole pattern must fit before to, which also keeps to - size + 1 from wrapping. With to 10
  // and size 5, first bytes are sought at offsets up to 5.
  while (from + size <= to) {
    uint64_t hit = 0;
    if (!FindByte(from, to - size + 1, first, hit)) return false;
    // Compared through a fresh view at the hit, so a pattern lying across two of FindByte's views
    // is still found.
    if (Matches(hit, pattern, size)) {
      at = hit;
      return true;
    }
    // Resumes one byte on, not a whole pattern on, as matches can overlap a failed try: in
    // "%%%EOF" the try at 0 fails and the one at 1 succeeds.
    from = hit + 1;
  }
  return false;
}

bool CarveReader::Crc(uint64_t offset, uint64_t size, uint32_t& crc) {
  if (!Within(offset, size)) return false;
  crc = 0;
  while (size > 0) {
    uint32_t got = 0;
    const uint8_t* bytes =
        View(offset, static_cast<uint32_t>(std::min<uint64_t>(size, ByteSource::MaxView)), got);
    if (bytes == nullptr) return false;
    // The CRC so far seeds the next piece, so the result does not depend on where views are cut. A
    // size of zero gives 0.
    crc = Crc32(crc, bytes, got);
    offset += got;
    size -= got;
  }
  return true;
}
