#pragma once
// The decoders on a 1024-byte block as the tests hand them one: the
// update-sequence fix-up of the block's first sector only (a test's record
// need not carry sound words for the others), then the decode or summary of
// the whole block as sound bytes.

#include <cstdint>

#include "byte_reader.h"
#include "file_record.h"
#include "ntfs_layout.h"

// The fix-up of a "FILE" block's first sector, in place; other blocks are
// left alone. Each byte is replaced only where it carries its half of the
// sequence number, so a second repair changes nothing.
inline void RepairFirstSector(uint8_t* block) {
  const ByteReader bytes(block, MftRecordSize);
  if (!bytes.Matches(0, "FILE", 4)) return;
  uint16_t arrayOffset = 0, usn = 0, saved = 0;
  bytes.U16(record_field::UpdateSequenceOffset, arrayOffset);
  const int64_t usa = static_cast<int16_t>(arrayOffset);
  if (!bytes.U16(usa, usn) || !bytes.U16(usa + 2, saved)) return;
  if (block[510] == (usn & 0xFF)) block[510] = saved & 0xFF;
  if (block[511] == (usn >> 8)) block[511] = saved >> 8;
}

// Repairs the block's first sector and decodes it, numbered as it says.
inline void DecodeFileRecord(uint8_t* block, DecodedRecord& out) {
  const ByteReader bytes(block, MftRecordSize);
  uint32_t number = 0;
  bytes.U32(record_field::RecordNumber, number);
  RepairFirstSector(block);
  DecodeSoundRecord(block, MftRecordSize, MftRecordSize, number, out);
}

// The summary of a block taken whole as sound bytes.
inline RecordSummary SummarizeFileRecord(const uint8_t* block) {
  return SummarizeSoundRecord(block, MftRecordSize, MftRecordSize);
}
