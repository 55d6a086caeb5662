// Decodes and summarises one 1024-byte block, and walks it as the MFT's
// first record, whatever it holds: none of it may read outside the block or
// leave the catalogue's limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "file_record.h"
#include "mft_extents.h"

namespace {

DecodedRecord Decoded;
uint8_t Block[MftRecordSize];

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void CheckEntry(const DecodedRecord& record) {
  const CatalogEntry& entry = record.entry;
  if (entry.subEntryCount < 0 || entry.subEntryCount > MaxNamesPerRecord) __builtin_trap();
  if (entry.isResident > 1 || entry.residentSize > MftRecordSize) __builtin_trap();
  for (int i = 0; i < entry.subEntryCount; ++i) {
    const SubEntry& sub = entry.subEntries[i];
    if (sub.runCount < 0 || sub.runCount > MaxRunsPerRecord) __builtin_trap();
    if (sub.name != record.names[i] || !Terminated(sub.name, NameTextSize)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memset(Block, 0, sizeof(Block));
  std::memcpy(Block, data, size < sizeof(Block) ? size : sizeof(Block));

  // A copy as the scan sees it: the summary reads the repaired block.
  DecodeFileRecord(Block, Decoded);
  CheckEntry(Decoded);
  RecordSummary summary = SummarizeFileRecord(Block);
  if (summary.runCount < 0 || summary.runCount > MaxRunsPerRecord) __builtin_trap();

  static MftExtentCursor extents;
  for (uint32_t bytesPerCluster : {512u, 4096u, 2097152u}) {
    if (!extents.Begin(Block, bytesPerCluster)) continue;
    ByteExtent extent;
    for (int i = 0; i < 1024 && extents.Next(extent); ++i) {
      if (extent.offset % bytesPerCluster != 0) __builtin_trap();
    }
  }
  return 0;
}
