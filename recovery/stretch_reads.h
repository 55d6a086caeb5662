#pragma once
// One read of a stretch of the volume for many small reads that lie in it:
// the analysis reads the first bytes of files one after the other in volume
// order, and neighbours come out of one larger read instead of one read
// each. A small read the stretch cannot serve whole goes to the volume as
// before, so that every read gives exactly the bytes and failures a read of
// its own would.

#include <cstdint>
#include <memory>

#include "volume.h"

class StretchReads {
 public:
  // capacity: the longest stretch, in bytes. All memory is taken here.
  StretchReads(VolumeHandle volume, uint32_t capacity);

  uint32_t Capacity() const { return capacity_; }

  // The reads to come lie in [start, end) (at most Capacity() bytes); the
  // stretch is read at the first of them.
  void Expect(uint64_t start, uint64_t end);
  bool Expects(uint64_t position) const { return position >= start_ && position < end_; }

  // Copies the size bytes at position into out when the stretch holds them
  // all; false (out untouched) when it does not, or could not be read.
  bool Serve(uint64_t position, uint8_t* out, uint64_t size);

  uint64_t StretchesRead() const { return stretchesRead_; }

 private:
  VolumeHandle volume_;
  uint32_t capacity_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
  bool read_ = false;
  uint32_t valid_ = 0;  // bytes the stretch's read gave
  uint64_t stretchesRead_ = 0;
};
