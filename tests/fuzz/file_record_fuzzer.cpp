// Decodes and summarises one 1024-byte block, and walks its attributes and
// run lists as the MFT map does, whatever it holds: none of it may read
// outside the block or leave the catalogue's limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "block_decode.h"
#include "file_record.h"
#include "mft_record.h"

namespace {

DecodedRecord Decoded;
uint8_t Block[MftRecordSize];

bool Terminated(const NameChar* text, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (text[i] == 0) return true;
  return false;
}

void CheckEntry(const DecodedRecord& record) {
  const EntryDraft& entry = record.entry;
  if (entry.subEntryCount < 0 || entry.subEntryCount > MaxNamesPerRecord) __builtin_trap();
  if (entry.isResident > 1 || entry.residentSize > MftRecordSize) __builtin_trap();
  for (int i = 0; i < entry.subEntryCount; ++i) {
    const NameDraft& sub = entry.subEntries[i];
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

  // The fix-up over every sector, then the walk over the sound bytes.
  const uint32_t sound = ApplyRecordFixups(Block, sizeof(Block));
  if (sound > sizeof(Block) || sound % FixupSectorSize != 0) __builtin_trap();
  ByteReader bytes(Block, sound);
  RecordHeader header;
  if (!DecodeRecordHeader(bytes, header)) return 0;
  AttributeWalker walker(bytes, header, sizeof(Block));
  AttributeInfo attribute;
  uint32_t lastType = 0;
  for (int i = 0; i < 256 && walker.Next(attribute); ++i) {
    // Every attribute the walk gives lies whole and aligned in the sound
    // bytes, in type order, with its name and value or run list inside it.
    if (attribute.position + attribute.length > sound || attribute.position % 8 != 0 ||
        attribute.length % 8 != 0 || attribute.type < lastType)
      __builtin_trap();
    lastType = attribute.type;
    if (attribute.nameOffset + 2u * attribute.nameLength > attribute.length &&
        attribute.nameLength != 0)
      __builtin_trap();
    if (!attribute.nonResident) {
      if (attribute.valueOffset + uint64_t{attribute.valueLength} > attribute.length)
        __builtin_trap();
      continue;
    }
    if (attribute.runListOffset > attribute.length) __builtin_trap();
    RunListCursor runs(bytes, attribute.RunListStart(), attribute.End(), attribute.Clusters());
    ListedRun run;
    uint64_t clusters = 0;
    for (int r = 0; r < 1024 && runs.Next(run); ++r) {
      if (run.lcn < -1 || run.clusters == 0) __builtin_trap();
      clusters += run.clusters;
    }
    // No run reaches past the extent's highest VCN.
    if (clusters > attribute.Clusters()) __builtin_trap();
  }
  return 0;
}
