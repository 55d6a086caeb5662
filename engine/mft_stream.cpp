#include "mft_stream.h"

#include <cstring>
#include <system_error>

#include "ntfs_layout.h"

namespace {
// One buffer for the whole process: the scan allocates nothing. Aligned so
// that chunk reads also suit handles that need aligned buffers.
alignas(4096) uint8_t ChunkBuffers[2][MftRecordStream::ChunkSize];
alignas(4096) uint8_t AssembledRecord[MaxMftRecordSize];

uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }
}  // namespace

bool ChunkReader::Start(VolumeHandle volume) {
  if (Running()) Stop();
  volume_ = volume;
  pending_ = false;
  state_.store(Idle, std::memory_order_relaxed);
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ChunkReader::Stop() {
  if (!Running()) return;
  Drain();
  state_.store(Stopping, std::memory_order_release);
  thread_.join();
}

void ChunkReader::Request(uint8_t* buffer, uint64_t position, uint32_t size,
                          uint64_t streamOffset) {
  buffer_ = buffer;
  position_ = position;
  size_ = size;
  state_.store(Requested, std::memory_order_release);
  pending_ = true;
  pendingOffset_ = streamOffset;
  pendingBuffer_ = buffer;
}

bool ChunkReader::Wait(uint32_t& got) {
  while (state_.load(std::memory_order_acquire) != Done) std::this_thread::yield();
  state_.store(Idle, std::memory_order_relaxed);
  pending_ = false;
  got = got_;
  return ok_;
}

void ChunkReader::Loop() {
  while (true) {
    const int state = state_.load(std::memory_order_acquire);
    if (state == Stopping) return;
    if (state != Requested) {
      std::this_thread::yield();
      continue;
    }
    got_ = 0;
    ok_ = SeekVolume(volume_, position_) && ReadVolume(volume_, buffer_, size_, got_);
    state_.store(Done, std::memory_order_release);
  }
}

void MftRecordStream::Finish() { reader_.Stop(); }

void MftRecordStream::Begin(VolumeHandle volume, const MftMap& map) {
  Finish();
  chunk_ = ChunkBuffers[0];
  spare_ = ChunkBuffers[1];
  reader_.Start(volume);
  volume_ = volume;
  map_ = &map;
  recordSize_ = map.recordSize != 0 ? map.recordSize : 1;
  fullSize_ = total_ = map.recordCount * map.recordSize;
  offset_ = chunkStart_ = chunkEnd_ = singleUntil_ = 0;
  endedEarly_ = false;
  volumeEnd_ = 0;
}

void MftRecordStream::MarkEnded(uint64_t streamOffset, uint64_t volumePosition) {
  endedEarly_ = true;
  volumeEnd_ = volumePosition;
  total_ = streamOffset / recordSize_ * recordSize_;
}

bool MftRecordStream::PlanChunk(uint64_t from, uint64_t& position, uint32_t& want) const {
  uint64_t contiguous = 0;
  if (!MftBytePosition(*map_, from, position, contiguous)) return false;
  const uint32_t sector = map_->bytesPerSector != 0 ? map_->bytesPerSector : FixupSectorSize;
  uint64_t size = RoundUp(total_ - from, sector);
  if (size > contiguous) size = contiguous;
  if (size > ChunkSize) size = ChunkSize;
  want = static_cast<uint32_t>(size);
  return true;
}

// The chunk that follows a whole one is read while this one is handed out.
void MftRecordStream::ReadAhead(uint64_t from) {
  uint64_t position = 0;
  uint32_t want = 0;
  if (!reader_.Running() || from >= total_ || !PlanChunk(from, position, want)) return;
  reader_.Request(spare_, position, want, from);
}

MftRecordStream::Refill MftRecordStream::FillChunk(uint64_t from) {
  chunkStart_ = chunkEnd_ = from;
  uint64_t position = 0;
  uint32_t want = 0;
  if (!PlanChunk(from, position, want)) {
    reader_.Drain();
    MarkEnded(from, 0);
    return Refill::Ended;
  }
  uint32_t got = 0;
  bool read = false;
  if (reader_.Pending() && reader_.PendingOffset() == from) {
    read = reader_.Wait(got);
  } else {
    reader_.Drain();
    read = SeekVolume(volume_, position) && ReadVolume(volume_, spare_, want, got);
  }
  uint8_t* filled = spare_;
  spare_ = chunk_;
  chunk_ = filled;
  if (!read) {
    singleUntil_ = from + want;
    return Refill::Failed;
  }
  chunkEnd_ = from + got;
  if (got < want) {
    MarkEnded(from + got, position + got);
    if (got == 0) return Refill::Ended;
    return Refill::Filled;
  }
  ReadAhead(chunkEnd_);
  return Refill::Filled;
}

StreamRecord MftRecordStream::ReadSingle(uint64_t number) {
  reader_.Drain();
  offset_ += recordSize_;
  // ReadMftRecord would also fix it up; the scan does that itself.
  uint64_t at = number * recordSize_;
  for (uint32_t done = 0; done < recordSize_;) {
    uint64_t position = 0, contiguous = 0;
    if (!MftBytePosition(*map_, at, position, contiguous))
      return {StreamRecord::Unreadable, number, nullptr};
    const uint32_t left = recordSize_ - done;
    const uint32_t take = contiguous < left ? static_cast<uint32_t>(contiguous) : left;
    if (!ReadVolumeBytes(volume_, map_->bytesPerSector, position, AssembledRecord + done, take))
      return {StreamRecord::Unreadable, number, nullptr};
    done += take;
    at += take;
  }
  return {StreamRecord::Record, number, AssembledRecord};
}

StreamRecord MftRecordStream::Next() {
  if (offset_ >= total_) return {StreamRecord::End, offset_ / recordSize_, nullptr};
  const uint64_t number = offset_ / recordSize_;
  if (offset_ < singleUntil_) return ReadSingle(number);
  if (offset_ >= chunkStart_ && offset_ + recordSize_ <= chunkEnd_) {
    uint8_t* data = chunk_ + (offset_ - chunkStart_);
    offset_ += recordSize_;
    return {StreamRecord::Record, number, data};
  }
  // The record begins in this chunk (or at its end) and goes on in the next.
  uint32_t have = 0;
  if (offset_ >= chunkStart_ && offset_ < chunkEnd_) {
    have = static_cast<uint32_t>(chunkEnd_ - offset_);
    std::memcpy(AssembledRecord, chunk_ + (offset_ - chunkStart_), have);
  }
  while (have < recordSize_) {
    const Refill refill = FillChunk(offset_ + have);
    if (refill == Refill::Failed) {
      if (singleUntil_ < offset_ + recordSize_) singleUntil_ = offset_ + recordSize_;
      return ReadSingle(number);
    }
    if (refill == Refill::Ended || offset_ >= total_)
      return {StreamRecord::End, offset_ / recordSize_, nullptr};
    const uint64_t inChunk = chunkEnd_ - chunkStart_;
    const uint32_t take =
        inChunk < recordSize_ - have ? static_cast<uint32_t>(inChunk) : recordSize_ - have;
    std::memcpy(AssembledRecord + have, chunk_, take);
    have += take;
  }
  offset_ += recordSize_;
  return {StreamRecord::Record, number, AssembledRecord};
}
