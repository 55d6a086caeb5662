#pragma once
// Hands out the records of the MFT one by one, in record-number order, while
// reading its extents in VCN order in large sector-aligned chunks into one
// fixed buffer. A record that crosses an extent's or a chunk's end is put
// together in a buffer of its own. A chunk that cannot be read is read
// again record by record, so one bad sector costs only its records.

#include <cstdint>
#include <memory>

#include "mft_map.h"
#include "volume.h"

struct StreamRecord {
  enum Kind { Record, Unreadable, End } kind;
  uint64_t number;
  uint8_t* data;  // Record: map.recordSize bytes, not fixed up; may be changed
};

class MftRecordStream {
 public:
  static constexpr uint32_t ChunkSize = 1u << 20;

  MftRecordStream();
  ~MftRecordStream();

  // Starts at record 0; the stream holds the map's recordCount records.
  void Begin(VolumeHandle volume, const MftMap& map);
  StreamRecord Next();

  uint64_t BytesDone() const { return offset_; }
  uint64_t TotalBytes() const { return fullSize_; }
  // The volume ended (a read came back short) before the MFT did: the records
  // from MissingFrom() on were not there to read.
  bool EndedEarly() const { return endedEarly_; }
  uint64_t MissingFrom() const { return total_ / recordSize_; }
  uint64_t VolumeEnd() const { return volumeEnd_; }

 private:
  enum class Refill { Filled, Failed, Ended };
  Refill FillChunk(uint64_t from);
  StreamRecord ReadSingle(uint64_t number);
  void MarkEnded(uint64_t streamOffset, uint64_t volumePosition);

  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
  VolumeHandle volume_{};
  const MftMap* map_ = nullptr;
  uint32_t recordSize_ = 1;
  uint64_t fullSize_ = 0;  // bytes of all records
  uint64_t total_ = 0;     // bytes that can be read; less than fullSize_ after an early end
  uint64_t offset_ = 0;    // of the next record
  uint64_t chunkStart_ = 0;
  uint64_t chunkEnd_ = 0;
  uint64_t singleUntil_ = 0;  // records before this offset are read one by one
  bool endedEarly_ = false;
  uint64_t volumeEnd_ = 0;
};
