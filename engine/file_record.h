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
// decodes a "FILE" record into out, which starts from all zero. Any other
// block gives an empty entry. Never reads outside the block.
void DecodeFileRecord(uint8_t* block, CatalogEntry& out);

// Flags and the data run count of an ordinary file record, found by position.
RecordSummary SummarizeFileRecord(const uint8_t* block);
