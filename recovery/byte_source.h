#pragma once
// What the format walkers read through: bytes at a volume position. The
// search serves them from its window over the free clusters; tests serve
// them from memory.

#include <cstdint>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to size bytes at position, valid until the next call on the source;
  // got says how many (0 when none can be read there). size is at most
  // MaxView.
  virtual const uint8_t* View(uint64_t position, uint32_t size, uint32_t& got) = 0;

  static constexpr uint32_t MaxView = 1u << 16;
};
