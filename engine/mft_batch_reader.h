#pragma once
// Reads the records of the MFT in batches of consecutive records, each batch
// straight into a buffer of the caller's, so that one thread can read ahead
// while others decode. The volume is read in MFT order in sector-aligned
// pieces, one per stretch of an extent. It gives the same records, the same
// unreadable ones and the same early end as MftRecordStream: a piece that
// cannot be read is read again record by record, and a read that comes back
// short ends the MFT there.

#include <cstddef>
#include <cstdint>

#include "mft_map.h"
#include "volume.h"

struct MftBatch {
  uint64_t firstRecord;
  uint32_t count;  // records read; record i at data + i * recordSize, not fixed up
};

class MftBatchReader {
 public:
  // Starts at record 0 with batches of batchRecords records.
  void Begin(VolumeHandle volume, const MftMap& map, uint32_t batchRecords);

  // Bytes a batch buffer needs: the records and a sector of slack for the
  // last read, which is rounded up to whole sectors.
  size_t BufferBytes() const;

  // Reads the next batch into data (BufferBytes() bytes); unreadable gets
  // one flag per record, 1 for a record that could not be read. False when
  // no record is left.
  bool Next(uint8_t* data, uint8_t* unreadable, MftBatch& out);

  uint32_t RecordSize() const { return recordSize_; }
  uint64_t TotalBytes() const { return fullSize_; }
  bool EndedEarly() const { return endedEarly_; }
  uint64_t MissingFrom() const { return total_ / recordSize_; }
  uint64_t VolumeEnd() const { return volumeEnd_; }

 private:
  bool ReadSingle(uint64_t number, uint8_t* out);
  void MarkEnded(uint64_t streamOffset, uint64_t volumePosition);

  VolumeHandle volume_{};
  const MftMap* map_ = nullptr;
  uint32_t recordSize_ = 1;
  uint32_t sectorSize_ = 512;
  uint32_t batchRecords_ = 1;
  uint64_t fullSize_ = 0;
  uint64_t total_ = 0;   // less than fullSize_ after an early end
  uint64_t offset_ = 0;  // of the next batch
  bool endedEarly_ = false;
  uint64_t volumeEnd_ = 0;
};
