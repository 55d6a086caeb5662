/*
 * Serves the MFT as a run of whole records, with a byte offset into the stream as the one
 * coordinate. Begin sets that offset to zero; each Next then takes the record at offset_ from the
 * chunk, from the buffer where its pieces are joined, or by a read of its own. FillChunk maps
 * offsets to volume positions and tells a failed read, which Next answers with ReadSingle, from
 * the end of the volume. The data of a record lasts only until the following Next or Begin.
 */
#include "mft_stream.h"

#include <cstring>

#include "ntfs_layout.h"

// Aligned so that chunk reads also suit handles that need aligned buffers.
struct MftRecordStream::Buffers {
  alignas(4096) uint8_t chunk[ChunkSize];
  alignas(4096) uint8_t assembled[MaxMftRecordSize];
};

// Made once with the stream, before any record is read: the scan allocates
// nothing while it reads.
MftRecordStream::MftRecordStream() : buffers_(new Buffers) {}
// Defined here because unique_ptr can delete Buffers only where that type is complete.
MftRecordStream::~MftRecordStream() = default;

namespace {
uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }
}  // namespace

// Keeps a pointer to map, so the map must outlive the reading. A record size of 0 becomes 1 to
// keep the divisions valid; the total is then 0 and Next ends at once.
void MftRecordStream::Begin(VolumeHandle volume, const MftMap& map) {
  volume_ = volume;
  map_ = &map;
  recordSize_ = map.recordSize != 0 ? map.recordSize : 1;
  fullSize_ = total_ = map.recordCount * map.recordSize;
  offset_ = chunkStart_ = chunkEnd_ = singleUntil_ = 0;
  endedEarly_ = false;
  volumeEnd_ = 0;
}

// Rounds down to whole records: with 1024-byte records, an end at stream offset 2560 leaves 2048
// readable bytes, so record 2 is the first one missing.
void MftRecordStream::MarkEnded(uint64_t streamOffset, uint64_t volumePosition) {
  endedEarly_ = true;
  volumeEnd_ = volumePosition;
  total_ = streamOffset / recordSize_ * recordSize_;
}

MftRecordStream::Refill MftRecordStream::FillChunk(uint64_t from) {
  // Empties the chunk first, so that after a failed read Next finds no old bytes to hand out.
  chunkStart_ = chunkEnd_ = from;
  uint64_t position = 0, contiguous = 0;
  if (!MftBytePosition(*map_, from, position, contiguous)) {
    MarkEnded(from, 0);
    return Refill::Ended;
  }
  const uint32_t sector = map_->bytesPerSector != 0 ? map_->bytesPerSector : FixupSectorSize;
  uint64_t want = RoundUp(total_ - from, sector);
  if (want > contiguous) want = contiguous;
  if (want > ChunkSize) want = ChunkSize;
  uint32_t got = 0;
  if (!SeekVolume(volume_, position) ||
      !ReadVolume(volume_, buffers_->chunk, static_cast<uint32_t>(want), got)) {
    singleUntil_ = from + want;
    return Refill::Failed;
  }
  chunkEnd_ = from + got;
  if (got < want) {
    MarkEnded(from + got, position + got);
    if (got == 0) return Refill::Ended;
  }
  return Refill::Filled;
}

StreamRecord MftRecordStream::ReadSingle(uint64_t number) {
  // Moves on before reading, so an unreadable record is passed over and not tried again.
  offset_ += recordSize_;
  // ReadMftRecord would also fix it up; the scan does that itself.
  uint64_t at = number * recordSize_;
  for (uint32_t done = 0; done < recordSize_;) {
    uint64_t position = 0, contiguous = 0;
    if (!MftBytePosition(*map_, at, position, contiguous))
      return {StreamRecord::Unreadable, number, nullptr};
    const uint32_t left = recordSize_ - done;
    const uint32_t take = contiguous < left ? static_cast<uint32_t>(contiguous) : left;
    if (!ReadVolumeBytes(volume_, map_->bytesPerSector, position, buffers_->assembled + done, take))
      return {StreamRecord::Unreadable, number, nullptr};
    done += take;
    at += take;
  }
  return {StreamRecord::Record, number, buffers_->assembled};
}

StreamRecord MftRecordStream::Next() {
  if (offset_ >= total_) return {StreamRecord::End, offset_ / recordSize_, nullptr};
  const uint64_t number = offset_ / recordSize_;
  if (offset_ < singleUntil_) return ReadSingle(number);
  if (offset_ >= chunkStart_ && offset_ + recordSize_ <= chunkEnd_) {
    uint8_t* data = buffers_->chunk + (offset_ - chunkStart_);
    offset_ += recordSize_;
    return {StreamRecord::Record, number, data};
  }
  // The record begins in this chunk (or at its end) and goes on in the next.
  uint32_t have = 0;
  if (offset_ >= chunkStart_ && offset_ < chunkEnd_) {
    have = static_cast<uint32_t>(chunkEnd_ - offset_);
    std::memcpy(buffers_->assembled, buffers_->chunk + (offset_ - chunkStart_), have);
  }
  while (have < recordSize_) {
    const Refill refill = FillChunk(offset_ + have);
    if (refill == Refill::Failed) {
      if (singleUntil_ < offset_ + recordSize_) singleUntil_ = offset_ + recordSize_;
      return ReadSingle(number);
    }
    // A short read can lower total_ to the start of this record, whose partial bytes must then not
    // be handed out.
    if (refill == Refill::Ended || offset_ >= total_)
      return {StreamRecord::End, offset_ / recordSize_, nullptr};
    const uint64_t inChunk = chunkEnd_ - chunkStart_;
    const uint32_t take =
        inChunk < recordSize_ - have ? static_cast<uint32_t>(inChunk) : recordSize_ - have;
    std::memcpy(buffers_->assembled + have, buffers_->chunk, take);
    have += take;
  }
  offset_ += recordSize_;
  return {StreamRecord::Record, number, buffers_->assembled};
}
