#pragma once
// A ByteSource over a volume: one large buffer filled by sequential,
// sector-aligned reads that never go past the end the search sets (the end
// of the free clusters at hand), so only free clusters are read. Views
// inside the buffer are served without a read; a view past it moves the
// buffer on, keeping the bytes from the view's start that it still holds.

#include <cstdint>
#include <memory>

#include "byte_source.h"
#include "volume.h"

class VolumeWindow : public ByteSource {
 public:
  // windowBytes: the buffer, a multiple of the sector size and at least
  // twice ByteSource::MaxView. All memory is taken here.
  VolumeWindow(VolumeHandle volume, uint32_t sectorSize, uint32_t windowBytes);

  // Reads stop before end (a volume byte position, sector aligned).
  void SetReadEnd(uint64_t end);
  // Forgets the buffer (after SetReadEnd moves to another free run).
  void Drop() { length_ = 0; }

  const uint8_t* View(uint64_t position, uint32_t size, uint32_t& got) override;

  uint64_t BytesRead() const { return bytesRead_; }
  uint64_t ReadCalls() const { return readCalls_; }
  bool ReadFailed() const { return readFailed_; }

 private:
  bool Fill(uint64_t position);

  VolumeHandle volume_;
  uint32_t sectorSize_;
  uint32_t capacity_;
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* buffer_;
  uint64_t start_ = 0;   // volume position of buffer_[0]
  uint32_t length_ = 0;  // bytes buffer_ holds
  uint64_t readEnd_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t readCalls_ = 0;
  bool readFailed_ = false;
};
