/*
 * Treats the MFT as one byte stream and cuts it into buffers of whole records. Next maps its range
 * piece by piece onto the volume, turns to ReadSingle where a piece fails, and has MarkEnded
 * shorten the stream where the map or the volume gives out. Begin must come first, and its map
 * must outlive the reader, which keeps only a pointer to it.
 */
#include "mft_batch_reader.h"

#include <cstring>

#include "ntfs_layout.h"

namespace {
uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }
}  // namespace

void MftBatchReader::Begin(VolumeHandle volume, const MftMap& map, uint32_t batchRecords) {
  volume_ = volume;
  map_ = &map;
  // A size of 0 becomes 1 so that later divisions are defined; the total still uses the map's own
  // value, so such a map yields no batch.
  recordSize_ = map.recordSize != 0 ? map.recordSize : 1;
  sectorSize_ = map.bytesPerSector != 0 ? map.bytesPerSector : FixupSectorSize;
  batchRecords_ = batchRecords != 0 ? batchRecords : 1;
  fullSize_ = total_ = map.recordCount * map.recordSize;
  offset_ = 0;
  endedEarly_ = false;
  volumeEnd_ = 0;
}

size_t MftBatchReader::BufferBytes() const {
  return static_cast<size_t>(batchRecords_) * recordSize_ + sectorSize_;
}

void MftBatchReader::MarkEnded(uint64_t streamOffset, uint64_t volumePosition) {
  endedEarly_ = true;
  volumeEnd_ = volumePosition;
  // Only whole records count: with 1024-byte records, an end at byte 5632 leaves 5120, five
  // records.
  total_ = streamOffset / recordSize_ * recordSize_;
}

bool MftBatchReader::ReadSingle(uint64_t number, uint8_t* out) {
  uint64_t at = number * recordSize_;
  // A record may straddle two extents, so it is put together from contiguous pieces.
  for (uint32_t done = 0; done < recordSize_;) {
    uint64_t position = 0, contiguous = 0;
    if (!MftBytePosition(*map_, at, position, contiguous)) return false;
    const uint32_t left = recordSize_ - done;
    const uint32_t take = contiguous < left ? static_cast<uint32_t>(contiguous) : left;
    if (!ReadVolumeBytes(volume_, map_->bytesPerSector, position, out + done, take)) return false;
    done += take;
    at += take;
  }
  return true;
}

bool MftBatchReader::Next(uint8_t* data, uint8_t* unreadable, MftBatch& out) {
  if (offset_ >= total_) return false;
  const uint64_t begin = offset_;
  uint64_t end = begin + static_cast<uint64_t>(batchRecords_) * recordSize_;
  if (end > total_) end = total_;
  std::memset(unreadable, 0, batchRecords_);
  uint64_t at = begin;
  while (at < end) {
    uint64_t position = 0, contiguous = 0;
    if (!MftBytePosition(*map_, at, position, contiguous)) {
      MarkEnded(at, 0);
      break;
    }
    uint64_t want = RoundUp(end - at, sectorSize_);
    if (want > contiguous) want = contiguous;
    uint32_t got = 0;
    if (!SeekVolume(volume_, position) ||
        !ReadVolume(volume_, data + (at - begin), static_cast<uint32_t>(want), got)) {
      // Every record this piece touches is read on its own.
      const uint64_t first = at / recordSize_;
      uint64_t last = (at + want + recordSize_ - 1) / recordSize_;
      // Rounding up to sectors can carry the piece past the batch; this keeps the retries inside
      // data and unreadable.
      if (last > end / recordSize_) last = end / recordSize_;
      for (uint64_t number = first; number < last; ++number) {
        const uint64_t slot = number - begin / recordSize_;
        if (!ReadSingle(number, data + slot * recordSize_)) unreadable[slot] = 1;
      }
      at = last * recordSize_;
      continue;
    }
    if (got < want) {
      MarkEnded(at + got, position + got);
      break;
    }
    at += got;
  }
  if (end > total_) end = total_;
  // When no whole record was gained, the offset goes to the total, so later calls return false at
  // once.
  offset_ = end > begin ? end : total_;
  if (end <= begin) return false;
  out.firstRecord = begin / recordSize_;
  out.count = static_cast<uint32_t>((end - begin) / recordSize_);
  return true;
}
