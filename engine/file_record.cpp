#include "file_record.h"

#include <cstring>

#include "byte_reader.h"
#include "mft_record.h"
#include "run_list.h"

namespace {

constexpr uint8_t DosNamespace = 2;
constexpr uint32_t DirectoryAttributeBits = 0x10000000u | 0x10u;

// The fields of a $FILE_NAME value the catalogue keeps; the name itself is
// copied from the record straight into its slot.
struct FileNameValue {
  uint64_t parentRecord;
  uint16_t parentSequence;
  uint64_t creationTime;
  uint64_t modificationTime;
  uint64_t accessTime;
  uint64_t dataSize;
  uint32_t fileAttributes;
  int64_t namePosition;  // of the name's units, which lie inside the bytes
  uint8_t nameLength;
  uint8_t nameSpace;
};

// The byte where a resident attribute's value begins.
int64_t ValueAt(const AttributeInfo& attribute) {
  return attribute.position + attribute.valueOffset;
}

// False unless the fixed fields and the name's units lie inside the bytes.
bool DecodeFileNameValue(const ByteReader& bytes, int64_t pos, FileNameValue& out) {
  namespace f = file_name_field;
  if (!bytes.Contains(pos, f::Name)) return false;
  const ByteReader fixed = bytes.Span(pos, f::Name);
  const uint8_t nameLength = fixed.Checked<uint8_t>(f::NameLength);
  if (!bytes.Contains(pos + f::Name, 2 * int64_t{nameLength})) return false;
  out.parentRecord = fixed.Checked<uint64_t>(f::ParentReference) & ReferenceRecordMask;
  out.parentSequence = fixed.Checked<uint16_t>(f::ParentSequence);
  out.creationTime = fixed.Checked<uint64_t>(f::CreationTime);
  out.modificationTime = fixed.Checked<uint64_t>(f::ModificationTime);
  out.accessTime = fixed.Checked<uint64_t>(f::AccessTime);
  out.dataSize = fixed.Checked<uint64_t>(f::DataSize);
  out.fileAttributes = fixed.Checked<uint32_t>(f::FileAttributes);
  out.namePosition = pos + f::Name;
  out.nameLength = nameLength;
  out.nameSpace = fixed.Checked<uint8_t>(f::NameSpace);
  return true;
}

// Whether one of the four 16-bit units of word is 0.
bool HasZeroUnit(uint64_t word) {
  constexpr uint64_t Low = 0x0001000100010001ull;
  constexpr uint64_t High = 0x8000800080008000ull;
  return ((word - Low) & ~word & High) != 0;
}

// The units as they are, up to a unit of 0, which ends the name there.
// Returns the units kept. Names are short: they are copied four units at a
// time while no unit is 0, in one pass, rather than by a general copy.
size_t CopyName(const ByteReader& bytes, const FileNameValue& value, NameChar* name) {
  const size_t count = value.nameLength;
  // Inside the bytes: DecodeFileNameValue checked it.
  const ByteReader units = bytes.Span(value.namePosition, 2 * int64_t{value.nameLength});
  size_t at = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; at + 4 <= count; at += 4) {
    const uint64_t word = units.Checked<uint64_t>(2 * static_cast<int64_t>(at));
    if (HasZeroUnit(word)) break;
    std::memcpy(name + at, &word, sizeof(word));
  }
#endif
  for (; at < count; ++at) {
    const NameChar unit = units.Checked<uint16_t>(2 * static_cast<int64_t>(at));
    if (unit == 0) break;
    name[at] = unit;
  }
  name[at] = 0;
  return at;
}

// Makes the next sub-entry from a non-DOS name while a slot is free.
void AddSubEntry(const ByteReader& bytes, DecodedRecord& record, const FileNameValue& value,
                 uint32_t recordNumber, bool fromIndexRoot) {
  EntryDraft& entry = record.entry;
  if (value.nameSpace == DosNamespace || entry.subEntryCount >= MaxNamesPerRecord) return;
  NameDraft& sub = record.subs[entry.subEntryCount];
  // Slot 0 was cleared with the entry and may already hold the data of a
  // $DATA met before any name; every later slot is fresh.
  if (entry.subEntryCount > 0) sub = NameDraft{};
  NameChar* name = record.names[entry.subEntryCount];
  sub.isDirectory = (value.fileAttributes & DirectoryAttributeBits) != 0;
  if (sub.dataSize == 0) sub.dataSize = value.dataSize;
  record.times[entry.subEntryCount] = {value.creationTime, value.modificationTime,
                                       value.accessTime};
  sub.parentRecord = value.parentRecord;
  sub.parentSequence = value.parentSequence;
  sub.ownRecord = recordNumber;
  const size_t length = CopyName(bytes, value, name);
  sub.name = name;
  sub.extensionLength = ExtensionLengthOf(name, length);
  sub.RecoveryStatus = StatusNotAnalysed;
  record.fromIndexRoot[entry.subEntryCount] = fromIndexRoot;
  ++entry.subEntryCount;
}

void DecodeFileNameAttribute(const ByteReader& bytes, const AttributeInfo& attribute,
                             uint32_t recordNumber, DecodedRecord& record) {
  FileNameValue value;
  if (!attribute.nonResident && DecodeFileNameValue(bytes, ValueAt(attribute), value))
    AddSubEntry(bytes, record, value, recordNumber, false);
}

// The data runs and sizes go to the last name made so far.
NameDraft& DataTarget(DecodedRecord& record) {
  return record.subs[record.entry.subEntryCount > 0 ? record.entry.subEntryCount - 1 : 0];
}

// Appends the runs of a later extent of the data (lowest VCN above 0) after
// the runs the name holds. Its list counts from cluster 0, so its first run
// with clusters is made relative to the last run with clusters before it, as
// every later run offset is.
void AppendLaterExtent(const ByteReader& bytes, const AttributeInfo& attribute, NameDraft& target,
                       DecodedRecord& record) {
  const int32_t held = target.runs == record.runs ? target.runCount : 0;
  int64_t lastCluster = 0;
  for (int32_t i = 0; i < held; ++i)
    lastCluster = AddClusterOffset(lastCluster, record.runs[i].offset);
  const int32_t added =
      DecodeRunList(bytes, attribute.RunListStart(), attribute.End(), attribute.Clusters(),
                    record.runs + held, MaxRunsPerRecord - held);
  for (int32_t i = held; i < held + added; ++i) {
    if (record.runs[i].offset == 0) continue;  // sparse: no position of its own
    record.runs[i].offset = ClusterOffset(record.runs[i].offset, lastCluster);
    break;
  }
  target.runs = record.runs;
  target.runCount = held + added;
}

void DecodeDataAttribute(const ByteReader& bytes, const AttributeInfo& attribute,
                         DecodedRecord& record) {
  // Named streams (such as "Zone.Identifier") are not the file's data.
  if (attribute.nameLength != 0) return;
  EntryDraft& entry = record.entry;
  NameDraft& target = DataTarget(record);
  if (attribute.nonResident) {
    // Only the extent at VCN 0 states the data's size; a later extent
    // continues its runs.
    if (attribute.lowestVcn != 0) {
      AppendLaterExtent(bytes, attribute, target, record);
      return;
    }
    target.runCount = DecodeRunList(bytes, attribute.RunListStart(), attribute.End(),
                                    attribute.Clusters(), record.runs, MaxRunsPerRecord);
    target.runs = record.runs;
    // A $FILE_NAME size is often stale; the data attribute's is the real one.
    target.dataSize = attribute.dataSize;
    target.initializedSize = attribute.initializedSize;
    target.hasInitializedSize = 1;
    return;
  }
  // The walk has seen the value inside the attribute, and so inside the
  // record, whose size the resident store holds.
  const uint32_t size = attribute.valueLength;
  std::memcpy(record.resident, bytes.At(ValueAt(attribute)), size);
  entry.residentData = record.resident;
  entry.residentSize = size;
  entry.isResident = 1;
  target.dataSize = size;
}

// Names of an index root over $FILE_NAME: for a directory, the names of the
// files and subdirectories it holds.
void DecodeIndexRootAttribute(const ByteReader& bytes, const AttributeInfo& attribute,
                              uint32_t recordNumber, DecodedRecord& record) {
  if (attribute.nonResident) return;
  const int64_t value = ValueAt(attribute);
  uint32_t indexedType = 0;
  uint32_t firstEntryOffset = 0;
  if (!bytes.U32(value, indexedType) || indexedType != TypeFileName) return;
  if (!bytes.U32(value + 16, firstEntryOffset)) return;
  const int64_t attributeEnd = attribute.End();
  int64_t at = value + 16 + firstEntryOffset;
  while (at < attributeEnd) {
    uint16_t entryLength = 0;
    int16_t keyLength = 0;
    if (!bytes.U16(at + 8, entryLength) || !bytes.S16(at + 10, keyLength)) return;
    if (keyLength <= 0 || entryLength == 0) return;
    FileNameValue key;
    if (DecodeFileNameValue(bytes, at + 16, key))
      AddSubEntry(bytes, record, key, recordNumber, true);
    at += entryLength;
  }
}

// The record's own times, which every name of it shares.
void DecodeStandardInformation(const ByteReader& bytes, const AttributeInfo& attribute,
                               EntryDraft& entry) {
  namespace f = standard_information_field;
  const int64_t value = ValueAt(attribute);
  if (attribute.nonResident || !bytes.Contains(value, f::TimesEnd)) return;
  bytes.U64(value + f::CreationTime, entry.standardCreationTime);
  bytes.U64(value + f::ModificationTime, entry.standardModificationTime);
  bytes.U64(value + f::AccessTime, entry.standardAccessTime);
  entry.hasStandardTimes = 1;
}

// Only the tag is kept: it says whose data the unnamed $DATA stands in for.
void DecodeReparsePoint(const ByteReader& bytes, const AttributeInfo& attribute,
                        EntryDraft& entry) {
  if (attribute.nonResident) return;
  bytes.U32(ValueAt(attribute), entry.reparseTag);
}

void WalkAttributes(const ByteReader& bytes, const RecordHeader& header, uint32_t recordSize,
                    uint64_t recordNumber, DecodedRecord& record) {
  ForEachAttribute(bytes, header, recordSize, [&](const AttributeInfo& attribute) {
    switch (attribute.type) {
      case TypeAttributeList:
        record.entry.hasAttributeList = 1;
        break;
      case TypeFileName:
        DecodeFileNameAttribute(bytes, attribute, recordNumber, record);
        break;
      case TypeData:
        DecodeDataAttribute(bytes, attribute, record);
        break;
      case TypeIndexRoot:
        DecodeIndexRootAttribute(bytes, attribute, recordNumber, record);
        break;
      case TypeStandardInformation:
        DecodeStandardInformation(bytes, attribute, record.entry);
        break;
      case TypeReparsePoint:
        DecodeReparsePoint(bytes, attribute, record.entry);
        break;
      default:
        break;
    }
    return true;
  });
}

// What a $FILE_NAME says of the name's kind, without copying the name.
void SummarizeFileName(const ByteReader& bytes, const AttributeInfo& attribute,
                       RecordSummary& summary) {
  uint8_t nameSpace = 0;
  uint32_t attributes = 0;
  const int64_t value = ValueAt(attribute);
  if (attribute.nonResident || !bytes.U8(value + file_name_field::NameSpace, nameSpace) ||
      !bytes.U32(value + file_name_field::FileAttributes, attributes) || nameSpace == DosNamespace)
    return;
  summary.hasName = true;
  if ((attributes & DirectoryAttributeBits) != 0) summary.hasDirectoryName = true;
}

void SummarizeData(const ByteReader& bytes, const AttributeInfo& attribute,
                   RecordSummary& summary) {
  if (attribute.nameLength != 0) return;  // a named stream is not the file's data
  summary.hasData = true;
  if (!attribute.nonResident) return;
  if (attribute.lowestVcn != 0) {
    summary.dataContinues = true;
    return;
  }
  summary.runCount = CountRuns(bytes, attribute.RunListStart(), attribute.End(),
                               attribute.Clusters(), MaxRunsPerRecord);
}

}  // namespace

void DecodeSoundRecord(const uint8_t* record, uint32_t soundBytes, uint32_t recordSize,
                       uint64_t recordNumber, DecodedRecord& out) {
  // Only the entry starts from zero; a name or run slot is written before use.
  out.entry = EntryDraft{};
  out.entry.subEntries = out.subs;
  out.entry.nameTimes = out.times;
  out.subs[0] = NameDraft{};
  ByteReader bytes(record, soundBytes);
  if (!bytes.Matches(0, "FILE", 4)) return;
  // The record is fixed up already: the walk needs no update-sequence words.
  WalkAttributes(bytes, WalkHeaderOf(bytes), recordSize, recordNumber, out);
  bytes.U16(record_field::SequenceNumber, out.entry.sequenceNumber);
}

RecordSummary SummarizeSoundRecord(const uint8_t* record, uint32_t soundBytes,
                                   uint32_t recordSize) {
  RecordSummary summary{};
  ByteReader bytes(record, soundBytes);
  bytes.U16(record_field::Flags, summary.flags);
  if (!bytes.Matches(0, "FILE", 4)) return summary;
  bytes.U64(record_field::BaseReference, summary.baseReference);
  bytes.U16(record_field::SequenceNumber, summary.sequenceNumber);
  ForEachAttribute(bytes, WalkHeaderOf(bytes), recordSize, [&](const AttributeInfo& attribute) {
    if (attribute.type == TypeAttributeList) summary.hasAttributeList = true;
    if (attribute.type == TypeFileName) SummarizeFileName(bytes, attribute, summary);
    if (attribute.type == TypeData) SummarizeData(bytes, attribute, summary);
    return true;
  });
  return summary;
}

bool HoldsFragmentedData(const uint8_t* record, uint32_t soundBytes, uint32_t recordSize) {
  ByteReader bytes(record, soundBytes);
  if (!bytes.Matches(0, "FILE", 4)) return false;
  bool fragmented = false;
  ForEachAttribute(bytes, WalkHeaderOf(bytes), recordSize, [&](const AttributeInfo& attribute) {
    if (attribute.type != TypeData || attribute.nameLength != 0) return true;
    // A second run is all that is asked for.
    fragmented =
        attribute.nonResident &&
        (attribute.lowestVcn != 0 ||
         CountRuns(bytes, attribute.RunListStart(), attribute.End(), attribute.Clusters(), 2) == 2);
    return false;
  });
  return fragmented;
}
