#include "scan_record.h"

#include <algorithm>
#include <cstring>

#include "byte_reader.h"
#include "mft_record.h"

namespace {
constexpr uint16_t FlagsDeletedFile = 0;
constexpr uint16_t FlagsFileInUse = 1;
constexpr uint16_t FlagsDeletedDirectory = 2;
constexpr uint16_t FlagsDirectoryInUse = 3;

// Without the MFT's map a block's place says nothing of its number; the
// number the record states is then the best there is.
uint64_t NumberOf(const uint8_t* record, uint32_t recordSize, uint64_t position,
                  bool numberedByPosition) {
  if (!numberedByPosition) return position;
  ByteReader bytes(record, recordSize);
  uint32_t stated = 0;
  bytes.U32(record_field::RecordNumber, stated);
  return stated != 0 ? stated : position;
}
}  // namespace

RecordOutcome PrepareScanRecord(uint8_t* record, uint32_t recordSize, uint64_t position,
                                bool numberedByPosition, DecodedRecord& scratch) {
  RecordOutcome outcome{};
  outcome.number = position;
  outcome.kind = RecordOutcome::NotFile;
  if (std::memcmp(record, "FILE", 4) != 0) return outcome;
  // The fix-up changes no byte of the header: the record's kind is known
  // before it.
  const ByteReader header = ByteReader(record, recordSize).Span(0, record_field::BaseReference + 8);
  uint16_t flags = 0;
  uint32_t bytesInUse = 0;
  uint64_t baseReference = 0;
  header.U16(record_field::Flags, flags);
  header.U32(record_field::BytesInUse, bytesInUse);
  header.U64(record_field::BaseReference, baseReference);
  // Most records are files in use, which are only counted: they need one
  // walk, within their bytes in use, for the fragmented files and nothing
  // else, so the strides past those bytes need no repair. Every other record
  // is kept or decoded whole.
  const bool fileInUse = baseReference == 0 && flags == FlagsFileInUse;
  // Decoded as far as its sound sectors go; a record whose first sector
  // fails the fix-up holds nothing that can be trusted.
  const uint32_t sound = fileInUse ? ApplyRecordFixupsUpTo(record, recordSize, bytesInUse)
                                   : ApplyRecordFixups(record, recordSize);
  if (sound == 0) {
    outcome.kind = RecordOutcome::Unsound;
    return outcome;
  }
  outcome.kind = RecordOutcome::Other;
  outcome.number = NumberOf(record, recordSize, position, numberedByPosition);
  outcome.sound = sound;
  outcome.flags = flags;
  if (baseReference != 0) {
    outcome.kind = RecordOutcome::Extension;
    outcome.summary = SummarizeSoundRecord(record, sound, recordSize);
    return outcome;
  }
  switch (flags) {
    case FlagsFileInUse:
      outcome.kind = RecordOutcome::FileInUse;
      outcome.fragmented = HoldsFragmentedData(record, sound, recordSize);
      break;
    case FlagsDeletedFile:
    case FlagsDeletedDirectory:
    case FlagsDirectoryInUse:
      outcome.kind =
          flags == FlagsDeletedFile ? RecordOutcome::DeletedFile : RecordOutcome::Directory;
      DecodeSoundRecord(record, sound, recordSize, outcome.number, scratch);
      outcome.entry = &scratch.entry;
      outcome.fromIndexRoot = scratch.fromIndexRoot;
      break;
    default:
      break;
  }
  return outcome;
}

void DecodedEntryStore::Reserve(size_t records) {
  entries_.Reserve(records);
  subs_.Reserve(records * 2 + MaxNamesPerRecord);
  times_.Reserve(subs_.size);
  fromIndexRoot_.Reserve(subs_.size);
  names_.Reserve(records * 64 + MaxNamesPerRecord * NameTextSize);
  runs_.Reserve(records * 4 + MaxRunsPerRecord);
  resident_.Reserve(records * 256 + MaxMftRecordSize);
}

void DecodedEntryStore::Clear() {
  entries_.used = subs_.used = times_.used = fromIndexRoot_.used = names_.used = runs_.used =
      resident_.used = 0;
}

bool DecodedEntryStore::Keep(const DecodedRecord& scratch, RecordOutcome& outcome) {
  const EntryDraft& from = scratch.entry;
  const size_t subCount = from.subEntryCount > 0 ? static_cast<size_t>(from.subEntryCount) : 0;
  size_t nameUnits = 0, runCount = 0;
  for (size_t i = 0; i < subCount; ++i) {
    const NameDraft& sub = from.subEntries[i];
    nameUnits += (sub.name != nullptr ? NameLength(sub.name) : 0) + 1;
    if (sub.runs != nullptr && sub.runCount > 0) runCount += static_cast<size_t>(sub.runCount);
  }
  const size_t residentBytes = from.residentData != nullptr ? from.residentSize : 0;
  const size_t timeCount = !from.hasStandardTimes && from.nameTimes != nullptr ? subCount : 0;
  outcome.entry = nullptr;
  outcome.fromIndexRoot = nullptr;
  if (!entries_.Fits(1) || !subs_.Fits(subCount) || !times_.Fits(timeCount) ||
      !names_.Fits(nameUnits) || !runs_.Fits(runCount) || !resident_.Fits(residentBytes))
    return false;
  EntryDraft* entry = entries_.Take(1);
  *entry = from;
  NameDraft* subs = subs_.Take(subCount);
  bool* flags = fromIndexRoot_.Take(subCount);
  for (size_t i = 0; i < subCount; ++i) {
    const NameDraft& sub = from.subEntries[i];
    subs[i] = sub;
    flags[i] = scratch.fromIndexRoot[i];
    const size_t units = (sub.name != nullptr ? NameLength(sub.name) : 0) + 1;
    NameChar* name = names_.Take(units);
    if (sub.name != nullptr)
      std::memcpy(name, sub.name, units * sizeof(NameChar));
    else
      name[0] = 0;
    subs[i].name = name;
    if (sub.runs != nullptr && sub.runCount > 0) {
      RunEntry* runs = runs_.Take(static_cast<size_t>(sub.runCount));
      std::copy(sub.runs, sub.runs + sub.runCount, runs);
      subs[i].runs = runs;
    }
  }
  entry->subEntries = subCount > 0 ? subs : nullptr;
  if (timeCount > 0) {
    NameTimes* times = times_.Take(timeCount);
    std::copy(from.nameTimes, from.nameTimes + timeCount, times);
    entry->nameTimes = times;
  }
  if (residentBytes > 0) {
    uint8_t* resident = resident_.Take(residentBytes);
    std::memcpy(resident, from.residentData, residentBytes);
    entry->residentData = resident;
  }
  outcome.entry = entry;
  outcome.fromIndexRoot = flags;
  return true;
}
