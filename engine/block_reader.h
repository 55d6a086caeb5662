#pragma once
// Hands out a volume's bytes one 1024-byte block at a time, as if each block
// were read on its own, while reading the volume in large sector-aligned
// chunks into one fixed buffer. A block is handed out in place and may be
// changed by its reader (the record fix-up); the bytes of a short block past
// its end are those of the block before, as a single read into one reused
// block buffer would leave them.

#include <cstdint>

#include "volume.h"

struct BlockRead {
  bool ok;        // false when the read call itself failed
  uint32_t size;  // bytes the read returned: 0 to 1024
  uint8_t* data;  // 1024 bytes
};

class BlockReader {
 public:
  static constexpr uint32_t BlockSize = 1024;
  static constexpr uint32_t ChunkSize = 1u << 20;

  // Starts reading at position; at most limit bytes are handed out from there
  // (the last block may then be shorter than 1024 bytes).
  bool Begin(VolumeHandle volume, uint64_t position, uint64_t limit);
  BlockRead Next();

 private:
  bool Refill(uint32_t want);
  uint8_t* ShortBlock(uint32_t size);

  VolumeHandle volume_{};
  uint64_t nextReadPosition_ = 0;
  uint64_t remaining_ = 0;
  uint32_t filled_ = 0;
  uint32_t offset_ = 0;
  bool singleBlocks_ = false;  // after a failed chunk read: one read per block
  uint8_t* last_ = nullptr;    // the block handed out last
};
