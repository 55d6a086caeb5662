#pragma once
// Decoding of one MFT record, fixed up, of any size the decoders take (512
// to 4096 bytes): the full decode into a catalogue entry, the quick summary
// of an extension record, and the one question the scan asks of a file in
// use. All walk the record's attributes with AttributeWalker.

#include <cstdint>

#include "catalog.h"
#include "name_text.h"
#include "ntfs_layout.h"

// Names and runs one record can hold: a $FILE_NAME takes at least 90 bytes
// and a run at least 2.
constexpr int MaxNamesPerRecord = MaxMftRecordSize / 64;
constexpr int MaxRunsPerRecord = MaxMftRecordSize / 2;
constexpr int NameTextSize = 256;  // 255 UTF-16 units and the 0

// A decoded record: its catalogue entry and the storage the entry's
// pointers refer to. Reused for every block; AppendCatalogEntry copies what
// it needs.
struct DecodedRecord {
  EntryDraft entry;
  NameDraft subs[MaxNamesPerRecord];
  // The name came from an index root's entry: a child's name, given the
  // record's own number; it names no directory.
  bool fromIndexRoot[MaxNamesPerRecord];
  NameChar names[MaxNamesPerRecord][NameTextSize];
  // The times of each name; entry.nameTimes points here until the record's
  // $STANDARD_INFORMATION gives the times to show.
  NameTimes times[MaxNamesPerRecord];
  RunEntry runs[MaxRunsPerRecord];
  uint8_t resident[MaxMftRecordSize];
};

// What one walk over a record's attributes tells the scan, without
// decoding names or storing runs.
struct RecordSummary {
  uint16_t flags;         // the 16-bit value at offset 22, whatever the signature
  int32_t runCount;       // runs of the unnamed $DATA extent at VCN 0 this record holds
  bool dataContinues;     // it holds an unnamed $DATA extent above VCN 0
  bool hasData;           // an unnamed $DATA attribute, resident or not
  bool hasName;           // a $FILE_NAME other than a DOS name
  bool hasDirectoryName;  // one of a directory
  bool hasAttributeList;
  uint64_t baseReference;  // 0 for a base record
  uint16_t sequenceNumber;
};

// Decodes a "FILE" record already fixed up (ApplyRecordFixups) whose first
// soundBytes bytes are sound, of recordSize bytes in all, into out, which
// starts empty: one sub-entry per non-DOS name (of its $FILE_NAME attributes
// and of an index root over names). Only the unnamed $DATA attribute is the
// file's data; it goes to the last name made before it, and a non-resident
// one's size replaces that name's $FILE_NAME size, which is often stale. Any
// other block gives an empty entry. Nothing past the sound bytes is read.
// recordNumber is where the record was read from.
void DecodeSoundRecord(const uint8_t* record, uint32_t soundBytes, uint32_t recordSize,
                       uint64_t recordNumber, DecodedRecord& out);
// The summary of a "FILE" record already fixed up, from its attributes in
// its first soundBytes bytes; of any other block only the flags.
RecordSummary SummarizeSoundRecord(const uint8_t* record, uint32_t soundBytes, uint32_t recordSize);

// Whether a "FILE" record's unnamed $DATA has two runs or more, or goes on
// from a later VCN: all the scan asks of a file in use, answered by walking
// only up to that attribute.
bool HoldsFragmentedData(const uint8_t* record, uint32_t soundBytes, uint32_t recordSize);
