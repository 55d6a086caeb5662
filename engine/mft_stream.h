#pragma once
// Hands out the records of the MFT one by one, in record-number order, while
// reading its extents in VCN order in large sector-aligned chunks into two
// fixed buffers: while the records of one chunk are handed out, a reader
// thread reads the next into the other. The volume is read in the same order
// as without it and never from two threads at once. A record that crosses an
// extent's or a chunk's end is put together in a buffer of its own. A chunk
// that cannot be read is read again record by record, so one bad sector
// costs only its records.

#include <atomic>
#include <cstdint>
#include <thread>

#include "mft_map.h"
#include "volume.h"

// Reads one chunk at a time on a thread of its own, when asked; the asking
// thread waits for it before it touches the volume or the buffer itself.
class ChunkReader {
 public:
  ~ChunkReader() { Stop(); }
  // False when no thread could be had: the stream then reads by itself.
  bool Start(VolumeHandle volume);
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // The calls below come from one thread, the stream's.
  void Request(uint8_t* buffer, uint64_t position, uint32_t size, uint64_t streamOffset);
  bool Pending() const { return pending_; }
  uint64_t PendingOffset() const { return pendingOffset_; }
  uint8_t* PendingBuffer() const { return pendingBuffer_; }
  // Waits for the requested read: whether it succeeded, and its bytes.
  bool Wait(uint32_t& got);
  void Drain() {
    uint32_t got = 0;
    if (pending_) Wait(got);
  }

 private:
  void Loop();

  // A chunk is read in a fraction of a millisecond: the two threads hand it
  // over by spinning on the state, as a sleep and wake-up would cost more.
  enum State { Idle, Requested, Done, Stopping };
  std::thread thread_;
  std::atomic<int> state_{Idle};
  // Written by the stream's thread before Requested, by the reader before Done.
  VolumeHandle volume_{};
  uint8_t* buffer_ = nullptr;
  uint64_t position_ = 0;
  uint32_t size_ = 0;
  bool ok_ = false;
  uint32_t got_ = 0;
  // The stream's thread only.
  bool pending_ = false;
  uint64_t pendingOffset_ = 0;
  uint8_t* pendingBuffer_ = nullptr;
};

struct StreamRecord {
  enum Kind { Record, Unreadable, End } kind;
  uint64_t number;
  uint8_t* data;  // Record: map.recordSize bytes, not fixed up; may be changed
};

class MftRecordStream {
 public:
  static constexpr uint32_t ChunkSize = 1u << 20;

  ~MftRecordStream() { Finish(); }

  // Starts at record 0; the stream holds the map's recordCount records.
  void Begin(VolumeHandle volume, const MftMap& map);
  StreamRecord Next();
  // Waits for a chunk still being read and ends the reader thread; the
  // volume may be closed after it. Begin starts the thread again.
  void Finish();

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
  // Where the chunk from that stream offset lies on the volume and how many
  // bytes of it are read; false when the map holds no such offset.
  bool PlanChunk(uint64_t from, uint64_t& position, uint32_t& want) const;
  void ReadAhead(uint64_t from);
  StreamRecord ReadSingle(uint64_t number);
  void MarkEnded(uint64_t streamOffset, uint64_t volumePosition);

  VolumeHandle volume_{};
  const MftMap* map_ = nullptr;
  uint32_t recordSize_ = 1;
  uint64_t fullSize_ = 0;  // bytes of all records
  uint64_t total_ = 0;     // bytes that can be read; less than fullSize_ after an early end
  uint64_t offset_ = 0;    // of the next record
  ChunkReader reader_;
  uint8_t* chunk_ = nullptr;  // the buffer that holds the current chunk
  uint8_t* spare_ = nullptr;  // the other one, which the next chunk is read into
  uint64_t chunkStart_ = 0;
  uint64_t chunkEnd_ = 0;
  uint64_t singleUntil_ = 0;  // records before this offset are read one by one
  bool endedEarly_ = false;
  uint64_t volumeEnd_ = 0;
};
