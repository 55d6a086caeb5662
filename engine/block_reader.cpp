#include "block_reader.h"

#include <cstring>

namespace {
// One buffer for the whole process: the scan allocates nothing. Aligned so
// that chunk reads also suit handles that need aligned buffers.
alignas(4096) uint8_t ChunkBuffer[BlockReader::ChunkSize];
// The block handed out last, kept across a refill of the chunk buffer.
uint8_t CarriedBlock[BlockReader::BlockSize];
// A block shorter than 1024 bytes, completed with the block before.
uint8_t PartialBlock[BlockReader::BlockSize];

constexpr uint64_t SectorSize = 512;

uint32_t ChunkRequest(uint64_t remaining) {
  uint64_t rounded = (remaining + SectorSize - 1) / SectorSize * SectorSize;
  if (remaining > UINT64_MAX - SectorSize) rounded = UINT64_MAX;
  return rounded < BlockReader::ChunkSize ? static_cast<uint32_t>(rounded) : BlockReader::ChunkSize;
}
}  // namespace

bool BlockReader::Begin(VolumeHandle volume, uint64_t position, uint64_t limit) {
  volume_ = volume;
  nextReadPosition_ = position;
  remaining_ = limit;
  filled_ = 0;
  offset_ = 0;
  if (last_ == nullptr) {
    std::memset(CarriedBlock, 0, sizeof(CarriedBlock));
    last_ = CarriedBlock;
  }
  return SeekVolume(volume, position);
}

bool BlockReader::Refill(uint32_t want) {
  if (last_ != CarriedBlock && last_ != PartialBlock) {
    std::memcpy(CarriedBlock, last_, BlockSize);
    last_ = CarriedBlock;
  }
  filled_ = 0;
  offset_ = 0;
  uint32_t got = 0;
  if (!singleBlocks_) {
    if (ReadVolume(volume_, ChunkBuffer, ChunkRequest(remaining_), got)) {
      filled_ = got;
      nextReadPosition_ += got;
      return true;
    }
    // A chunk may fail where single blocks would not (a bad sector further
    // on, or the volume's end): go on block by block from here.
    singleBlocks_ = true;
    if (!SeekVolume(volume_, nextReadPosition_)) return false;
  }
  if (!ReadVolume(volume_, ChunkBuffer, want, got)) return false;
  filled_ = got;
  nextReadPosition_ += got;
  return true;
}

uint8_t* BlockReader::ShortBlock(uint32_t size) {
  if (last_ != PartialBlock) std::memcpy(PartialBlock, last_, BlockSize);
  std::memcpy(PartialBlock, ChunkBuffer + offset_, size);
  return PartialBlock;
}

BlockRead BlockReader::Next() {
  uint32_t want = remaining_ < BlockSize ? static_cast<uint32_t>(remaining_) : BlockSize;
  if (offset_ >= filled_ && !Refill(want)) return {false, 0, last_};
  uint32_t size = filled_ - offset_ < want ? filled_ - offset_ : want;
  if (size == 0) return {true, 0, last_};
  last_ = size == BlockSize ? ChunkBuffer + offset_ : ShortBlock(size);
  offset_ += size;
  remaining_ -= size;
  return {true, size, last_};
}
