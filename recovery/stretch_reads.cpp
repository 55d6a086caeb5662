#include "stretch_reads.h"

#include <cstring>

StretchReads::StretchReads(VolumeHandle volume, uint32_t capacity)
    : volume_(volume), capacity_(capacity), buffer_(new uint8_t[capacity]) {}

void StretchReads::Expect(uint64_t start, uint64_t end) {
  start_ = start;
  end_ = end > start && end - start <= capacity_ ? end : start;
  read_ = false;
  valid_ = 0;
}

bool StretchReads::Serve(uint64_t position, uint8_t* out, uint64_t size) {
  if (position < start_ || position >= end_ || size > end_ - position) return false;
  if (!read_) {
    read_ = true;
    uint32_t got = 0;
    const uint32_t length = static_cast<uint32_t>(end_ - start_);
    // A failed read serves nothing: each small read then meets the failure
    // on its own, sector by sector, as it would have.
    if (SeekVolume(volume_, start_) && ReadVolume(volume_, buffer_.get(), length, got))
      valid_ = got;
    ++stretchesRead_;
  }
  const uint64_t offset = position - start_;
  if (offset + size > valid_) return false;
  std::memcpy(out, buffer_.get() + offset, size);
  return true;
}
