#pragma once
// Bounds-checked reads of one candidate file for a format walker: offsets
// count from the file's first byte, and nothing at or past the limit (the
// end of the free clusters the file may occupy) is ever read.

#include <cstddef>
#include <cstdint>

#include "byte_source.h"

class CarveReader {
 public:
  CarveReader(ByteSource& source, uint64_t start, uint64_t limit)
      : source_(source), start_(start), limit_(limit) {}

  uint64_t limit() const { return limit_; }
  bool Within(uint64_t offset, uint64_t size) const {
    return offset <= limit_ && size <= limit_ - offset;
  }

  // size bytes at offset into out (size at most ByteSource::MaxView); false
  // past the limit or when they cannot be read.
  bool Bytes(uint64_t offset, void* out, uint32_t size);
  // Up to size bytes at offset without a copy, cut at the limit; null when
  // none can be read.
  const uint8_t* View(uint64_t offset, uint32_t size, uint32_t& got);

  bool U8(uint64_t offset, uint8_t& out) { return Bytes(offset, &out, 1); }
  bool U16Le(uint64_t offset, uint16_t& out);
  bool U32Le(uint64_t offset, uint32_t& out);
  bool U64Le(uint64_t offset, uint64_t& out);
  bool U16Be(uint64_t offset, uint16_t& out);
  bool U32Be(uint64_t offset, uint32_t& out);
  bool U64Be(uint64_t offset, uint64_t& out);
  bool Matches(uint64_t offset, const char* text, uint32_t size);

  // The first offset in [from, to) where the size bytes of pattern begin;
  // false when there is none before to (or the limit) or reading fails.
  bool Find(uint64_t from, uint64_t to, const char* pattern, uint32_t size, uint64_t& at);
  // The first offset in [from, to) that holds byte; as Find.
  bool FindByte(uint64_t from, uint64_t to, uint8_t byte, uint64_t& at);

  // CRC-32 of size bytes at offset; false when they cannot all be read.
  bool Crc(uint64_t offset, uint64_t size, uint32_t& crc);

 private:
  template <int Width, bool BigEndian, typename T>
  bool Number(uint64_t offset, T& out);

  ByteSource& source_;
  uint64_t start_;
  uint64_t limit_;
};
