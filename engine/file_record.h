#pragma once
// Decoding of one 1024-byte MFT block: the full decode into a catalogue
// entry, and the quick summary by which the scan sorts every block.

#include <cstdint>

#include "catalog.h"

struct RecordSummary {
  uint16_t flags;    // the 16-bit value at offset 22, whatever the signature
  int32_t runCount;  // 0 to MaxRuns
};

// The update-sequence fix-up of a "FILE" block's first sector, in place, as
// DecodeFileRecord does it; other blocks are left alone. Repairing twice
// changes nothing.
void RepairFirstSector(uint8_t* block);

// Repairs the block's first sector (update-sequence fix-up) in place and
// decodes a "FILE" record into out, which starts from all zero: one
// sub-entry per non-DOS name (of its $FILE_NAME attributes and of an index
// root over names), at most three. Only the unnamed $DATA attribute is the
// file's data; it goes to the last name made before it, and a non-resident
// one's size replaces that name's $FILE_NAME size, which is often stale. Any
// other block gives an empty entry. Never reads outside the block.
void DecodeFileRecord(uint8_t* block, CatalogEntry& out);

// Flags and the data run count of an ordinary file record, found by position
// (standard information, one or two names, then the unnamed $DATA).
RecordSummary SummarizeFileRecord(const uint8_t* block);
