#include "file_record.h"

#include <cstring>

#include "byte_reader.h"
#include "mft_record.h"
#include "run_list.h"

namespace {

constexpr uint8_t DosNamespace = 2;
constexpr uint32_t DirectoryAttributeBits = 0x10000000u | 0x10u;

// Where a $FILE_NAME value is read when its computed position lies outside
// the record.
constexpr int64_t DefaultValuePosition = 144;
constexpr int64_t DefaultRunListOffset = 64;

struct FileRecordHeader {
  uint16_t updateSequenceOffset;
  uint16_t sequenceNumber;
  int16_t firstAttributeOffset;
  uint16_t flags;
  int32_t bytesInUse;
  uint32_t recordNumber;
  uint16_t updateSequenceNumber;
  uint16_t firstSavedWord;
};

struct AttributeHeader {
  uint32_t type;
  uint32_t length;
  uint8_t nonResident;
  uint8_t nameLength;
  uint32_t valueLength;
  int16_t valueOffset;
};

struct NonResidentHeader {
  int16_t runListOffset;
  uint64_t lowestVcn;
  uint64_t dataSize;
  uint64_t initializedSize;
  bool hasInitializedSize;
};

struct FileNameValue {
  uint64_t parentRecord;
  uint16_t parentSequence;
  uint64_t creationTime;
  uint64_t modificationTime;
  uint64_t accessTime;
  uint64_t dataSize;
  uint32_t fileAttributes;
  uint8_t nameLength;
  uint8_t nameSpace;
  uint16_t name[255];
};

// The readers below cover the record's sound bytes only.
bool InsideRecord(const ByteReader& bytes, int64_t pos) {
  return pos >= 0 && pos < static_cast<int64_t>(bytes.size());
}

FileRecordHeader DecodeHeader(const ByteReader& bytes) {
  FileRecordHeader header{};
  bytes.U16(record_field::UpdateSequenceOffset, header.updateSequenceOffset);
  bytes.U16(record_field::SequenceNumber, header.sequenceNumber);
  bytes.S16(record_field::FirstAttribute, header.firstAttributeOffset);
  bytes.U16(record_field::Flags, header.flags);
  bytes.S32(record_field::BytesInUse, header.bytesInUse);
  bytes.U32(record_field::RecordNumber, header.recordNumber);
  int64_t usa = static_cast<int16_t>(header.updateSequenceOffset);
  if (usa < static_cast<int64_t>(bytes.size()) && bytes.Contains(usa, 4)) {
    bytes.U16(usa, header.updateSequenceNumber);
    bytes.U16(usa + 2, header.firstSavedWord);
  }
  return header;
}

// The two header fields an attribute walk needs, through one checked span:
// the scan walks every record in use with them.
FileRecordHeader DecodeWalkHeader(const ByteReader& bytes) {
  FileRecordHeader header{};
  const ByteReader fixed = bytes.Span(0, record_field::BytesInUse + 4);
  fixed.S16(record_field::FirstAttribute, header.firstAttributeOffset);
  fixed.S32(record_field::BytesInUse, header.bytesInUse);
  return header;
}

// Restores the last two bytes of the first sector from the saved word. Each
// byte is replaced only where it carries its half of the sequence number, so
// a second repair changes nothing.
void FixUpFirstSector(uint8_t* block, const FileRecordHeader& header) {
  uint8_t usnLow = header.updateSequenceNumber & 0xFF;
  uint8_t usnHigh = header.updateSequenceNumber >> 8;
  if (block[510] == usnLow) block[510] = header.firstSavedWord & 0xFF;
  if (block[511] == usnHigh) block[511] = header.firstSavedWord >> 8;
}

// Kept inline in the walks, which every record in use passes through.
[[gnu::always_inline]] inline bool DecodeAttributeHeader(const ByteReader& bytes, int64_t pos,
                                                         AttributeHeader& out) {
  constexpr int64_t HeaderBytes = 22;
  if (!bytes.Contains(pos, HeaderBytes)) return false;
  // Every attribute of every record passes here: one check for the span.
  const ByteReader header = bytes.Span(pos, HeaderBytes);
  header.U32(0, out.type);
  header.U32(attribute_field::Length, out.length);
  header.U8(attribute_field::NonResident, out.nonResident);
  header.U8(attribute_field::NameLength, out.nameLength);
  header.U32(attribute_field::ValueLength, out.valueLength);
  header.S16(attribute_field::ValueOffset, out.valueOffset);
  return true;
}

bool DecodeNonResidentHeader(const ByteReader& bytes, int64_t pos, NonResidentHeader& out) {
  if (!bytes.Contains(pos, 56)) return false;
  bytes.S16(pos + attribute_field::RunListOffset, out.runListOffset);
  if (out.runListOffset > static_cast<int64_t>(bytes.size()) || out.runListOffset < 0)
    out.runListOffset = DefaultRunListOffset;
  bytes.U64(pos + attribute_field::LowestVcn, out.lowestVcn);
  bytes.U64(pos + attribute_field::DataSize, out.dataSize);
  out.hasInitializedSize = bytes.U64(pos + attribute_field::InitializedSize, out.initializedSize);
  return true;
}

// Every field is written, so the value starts afresh with each decode; the
// name's units past its length are never read and are left as they were.
bool DecodeFileNameValue(const ByteReader& bytes, int64_t pos, FileNameValue& out) {
  if (!InsideRecord(bytes, pos)) pos = DefaultValuePosition;
  if (!bytes.Contains(pos, file_name_field::Name)) return false;
  uint8_t nameLength = 0;
  bytes.U8(pos + file_name_field::NameLength, nameLength);
  if (!bytes.U16Units(pos + file_name_field::Name, nameLength, out.name)) return false;
  const ByteReader fixed = bytes.Span(pos, file_name_field::Name);
  fixed.U64(file_name_field::ParentReference, out.parentRecord);
  out.parentRecord &= ReferenceRecordMask;
  fixed.U16(file_name_field::ParentSequence, out.parentSequence);
  fixed.U64(file_name_field::CreationTime, out.creationTime);
  fixed.U64(file_name_field::ModificationTime, out.modificationTime);
  fixed.U64(file_name_field::AccessTime, out.accessTime);
  fixed.U64(file_name_field::DataSize, out.dataSize);
  fixed.U32(file_name_field::FileAttributes, out.fileAttributes);
  out.nameLength = nameLength;
  fixed.U8(file_name_field::NameSpace, out.nameSpace);
  return true;
}

// The units as they are, up to a unit of 0, which ends the name there.
void CopyName(const FileNameValue& value, NameChar* name) {
  int length = 0;
  while (length < value.nameLength && value.name[length] != 0) {
    name[length] = value.name[length];
    ++length;
  }
  name[length] = 0;
}

// Makes the next sub-entry from a non-DOS name while a slot is free.
void AddSubEntry(DecodedRecord& record, const FileNameValue& value, uint32_t recordNumber,
                 bool fromIndexRoot) {
  CatalogEntry& entry = record.entry;
  if (value.nameSpace == DosNamespace || entry.subEntryCount >= MaxNamesPerRecord) return;
  SubEntry& sub = record.subs[entry.subEntryCount];
  // Slot 0 was cleared with the entry and may already hold the data of a
  // $DATA met before any name; every later slot is fresh.
  if (entry.subEntryCount > 0) sub = SubEntry{};
  NameChar* name = record.names[entry.subEntryCount];
  sub.isDirectory = (value.fileAttributes & DirectoryAttributeBits) != 0;
  if (sub.dataSize == 0) sub.dataSize = value.dataSize;
  sub.creationTime = value.creationTime;
  sub.modificationTime = value.modificationTime;
  sub.accessTime = value.accessTime;
  sub.parentRecord = value.parentRecord;
  sub.parentSequence = value.parentSequence;
  sub.ownRecord = recordNumber;
  CopyName(value, name);
  sub.name = name;
  sub.extension = ExtensionOf(name);
  sub.RecoveryStatus = StatusNotAnalysed;
  record.fromIndexRoot[entry.subEntryCount] = fromIndexRoot;
  ++entry.subEntryCount;
}

void DecodeFileNameAttribute(const ByteReader& bytes, int64_t p, const AttributeHeader& attribute,
                             uint32_t recordNumber, DecodedRecord& record) {
  FileNameValue value{};
  if (DecodeFileNameValue(bytes, p + attribute.valueOffset, value))
    AddSubEntry(record, value, recordNumber, false);
}

// The data runs and sizes go to the last name made so far.
SubEntry& DataTarget(DecodedRecord& record) {
  return record.subs[record.entry.subEntryCount > 0 ? record.entry.subEntryCount - 1 : 0];
}

// Appends the runs of a later extent of the data (lowest VCN above 0) after
// the runs the name holds. Its list counts from cluster 0, so its first run
// with clusters is made relative to the last run with clusters before it, as
// every later run offset is.
void AppendLaterExtent(const ByteReader& bytes, int64_t start, int64_t end, SubEntry& target,
                       DecodedRecord& record) {
  const int32_t held = target.runs == record.runs ? target.runCount : 0;
  int64_t lastCluster = 0;
  for (int32_t i = 0; i < held; ++i)
    lastCluster = AddClusterOffset(lastCluster, record.runs[i].offset);
  const int32_t added =
      DecodeRunList(bytes, start, end, record.runs + held, MaxRunsPerRecord - held);
  for (int32_t i = held; i < held + added; ++i) {
    if (record.runs[i].offset == 0) continue;  // sparse: no position of its own
    record.runs[i].offset = ClusterOffset(record.runs[i].offset, lastCluster);
    break;
  }
  target.runs = record.runs;
  target.runCount = held + added;
}

void DecodeDataAttribute(const ByteReader& bytes, int64_t p, const AttributeHeader& attribute,
                         DecodedRecord& record) {
  // Named streams (such as "Zone.Identifier") are not the file's data.
  if (attribute.nameLength != 0) return;
  CatalogEntry& entry = record.entry;
  SubEntry& target = DataTarget(record);
  if (attribute.nonResident) {
    NonResidentHeader header{};
    if (!DecodeNonResidentHeader(bytes, p, header)) return;
    int64_t end = p + attribute.length;
    // Only the extent at VCN 0 states the data's size; a later extent
    // continues its runs.
    if (header.lowestVcn != 0) {
      AppendLaterExtent(bytes, p + header.runListOffset, end, target, record);
      return;
    }
    target.runCount =
        DecodeRunList(bytes, p + header.runListOffset, end, record.runs, MaxRunsPerRecord);
    target.runs = record.runs;
    // A $FILE_NAME size is often stale; the data attribute's is the real one.
    target.dataSize = header.dataSize;
    target.initializedSize = header.initializedSize;
    target.hasInitializedSize = header.hasInitializedSize ? 1 : 0;
    return;
  }
  if (attribute.length >= bytes.size()) return;
  uint32_t size = attribute.valueLength > bytes.size() ? 0 : attribute.valueLength;
  int64_t from = p + attribute.valueOffset;
  if (!bytes.Contains(from, size)) return;
  std::memcpy(record.resident, bytes.At(from), size);
  entry.residentData = record.resident;
  entry.residentSize = size;
  entry.isResident = 1;
  target.dataSize = size;
}

// Names of an index root over $FILE_NAME: for a directory, the names of the
// files and subdirectories it holds.
void DecodeIndexRootAttribute(const ByteReader& bytes, int64_t p, const AttributeHeader& attribute,
                              uint32_t recordNumber, DecodedRecord& record) {
  int64_t value = p + attribute.valueOffset;
  uint32_t indexedType = 0;
  uint32_t firstEntryOffset = 0;
  if (!bytes.U32(value, indexedType) || indexedType != TypeFileName) return;
  if (!bytes.U32(value + 16, firstEntryOffset)) return;
  int64_t attributeEnd = p + attribute.length;
  int64_t at = value + 16 + firstEntryOffset;
  while (at < attributeEnd) {
    uint16_t entryLength = 0;
    int16_t keyLength = 0;
    if (!bytes.U16(at + 8, entryLength) || !bytes.S16(at + 10, keyLength)) return;
    if (keyLength <= 0 || entryLength == 0) return;
    FileNameValue key{};
    if (DecodeFileNameValue(bytes, at + 16, key)) AddSubEntry(record, key, recordNumber, true);
    at += entryLength;
  }
}

// The record's own times, which every name of it shares.
void DecodeStandardInformation(const ByteReader& bytes, int64_t p, const AttributeHeader& attribute,
                               CatalogEntry& entry) {
  namespace f = standard_information_field;
  const int64_t value = p + attribute.valueOffset;
  if (attribute.nonResident || !bytes.Contains(value, f::TimesEnd)) return;
  bytes.U64(value + f::CreationTime, entry.standardCreationTime);
  bytes.U64(value + f::ModificationTime, entry.standardModificationTime);
  bytes.U64(value + f::AccessTime, entry.standardAccessTime);
  entry.hasStandardTimes = 1;
}

// Only the tag is kept: it says whose data the unnamed $DATA stands in for.
void DecodeReparsePoint(const ByteReader& bytes, int64_t p, const AttributeHeader& attribute,
                        CatalogEntry& entry) {
  if (attribute.nonResident) return;
  bytes.U32(p + attribute.valueOffset, entry.reparseTag);
}

// Calls visit(position, header) for each attribute in the record's sound
// bytes, in record order, up to the end marker, the bytes in use, the first
// attribute that does not lie whole inside, or a visit that returns false. recordSize is the
// record's whole size, beyond which the bytes in use cannot reach. A record may be full: its end
// marker then sits in its last 8 bytes.
template <typename Visit>
void ForEachAttribute(const ByteReader& bytes, const FileRecordHeader& header, int64_t recordSize,
                      Visit visit) {
  if (header.bytesInUse > recordSize || header.firstAttributeOffset >= header.bytesInUse) return;
  int64_t p = header.firstAttributeOffset;
  const int64_t end = header.bytesInUse < static_cast<int64_t>(bytes.size())
                          ? header.bytesInUse
                          : static_cast<int64_t>(bytes.size());
  while (p < end) {
    uint32_t type = 0;
    if (!bytes.U32(p, type) || type == AttributeListEnd) return;
    AttributeHeader attribute;
    if (!DecodeAttributeHeader(bytes, p, attribute)) return;
    if (attribute.length == 0 || p + attribute.length > static_cast<int64_t>(bytes.size())) return;
    if (!visit(p, attribute)) return;
    p += attribute.length;
  }
}

void WalkAttributes(const ByteReader& bytes, const FileRecordHeader& header, int64_t recordSize,
                    uint64_t recordNumber, DecodedRecord& record) {
  ForEachAttribute(bytes, header, recordSize, [&](int64_t p, const AttributeHeader& attribute) {
    switch (attribute.type) {
      case TypeAttributeList:
        record.entry.hasAttributeList = 1;
        break;
      case TypeFileName:
        DecodeFileNameAttribute(bytes, p, attribute, recordNumber, record);
        break;
      case TypeData:
        DecodeDataAttribute(bytes, p, attribute, record);
        break;
      case TypeIndexRoot:
        DecodeIndexRootAttribute(bytes, p, attribute, recordNumber, record);
        break;
      case TypeStandardInformation:
        DecodeStandardInformation(bytes, p, attribute, record.entry);
        break;
      case TypeReparsePoint:
        DecodeReparsePoint(bytes, p, attribute, record.entry);
        break;
      default:
        break;
    }
    return true;
  });
}

// What a $FILE_NAME says of the name's kind, without copying the name.
void SummarizeFileName(const ByteReader& bytes, int64_t p, const AttributeHeader& attribute,
                       RecordSummary& summary) {
  uint8_t nameSpace = 0;
  uint32_t attributes = 0;
  const int64_t value = p + attribute.valueOffset;
  if (!bytes.U8(value + file_name_field::NameSpace, nameSpace) ||
      !bytes.U32(value + file_name_field::FileAttributes, attributes) || nameSpace == DosNamespace)
    return;
  summary.hasName = true;
  if ((attributes & DirectoryAttributeBits) != 0) summary.hasDirectoryName = true;
}

void SummarizeData(const ByteReader& bytes, int64_t p, const AttributeHeader& attribute,
                   RecordSummary& summary) {
  if (attribute.nameLength != 0) return;  // a named stream is not the file's data
  summary.hasData = true;
  NonResidentHeader header{};
  if (!attribute.nonResident || !DecodeNonResidentHeader(bytes, p, header)) return;
  if (header.lowestVcn != 0) {
    summary.dataContinues = true;
    return;
  }
  // Only the count is wanted; the runs land in a scratch list, one per
  // thread, since the scan summarises records on several.
  thread_local RunEntry runs[MaxRunsPerRecord];
  summary.runCount =
      DecodeRunList(bytes, p + header.runListOffset, p + attribute.length, runs, MaxRunsPerRecord);
}

}  // namespace

void RepairFirstSector(uint8_t* block) {
  ByteReader bytes(block, MftRecordSize);
  if (!bytes.Matches(0, "FILE", 4)) return;
  FixUpFirstSector(block, DecodeHeader(bytes));
}

void DecodeFileRecord(uint8_t* block, DecodedRecord& out) {
  ByteReader bytes(block, MftRecordSize);
  uint32_t number = 0;
  bytes.U32(record_field::RecordNumber, number);
  if (bytes.Matches(0, "FILE", 4)) FixUpFirstSector(block, DecodeHeader(bytes));
  DecodeSoundRecord(block, MftRecordSize, MftRecordSize, number, out);
}

void DecodeSoundRecord(const uint8_t* record, uint32_t soundBytes, uint32_t recordSize,
                       uint64_t recordNumber, DecodedRecord& out) {
  // Only the entry starts from zero; a name or run slot is written before use.
  out.entry = CatalogEntry{};
  out.entry.subEntries = out.subs;
  out.subs[0] = SubEntry{};
  ByteReader bytes(record, soundBytes);
  if (!bytes.Matches(0, "FILE", 4)) return;
  // The record is fixed up already: the walk needs no update-sequence words.
  const FileRecordHeader header = DecodeWalkHeader(bytes);
  WalkAttributes(bytes, header, recordSize, recordNumber, out);
  bytes.U16(record_field::SequenceNumber, out.entry.sequenceNumber);
}

RecordSummary SummarizeFileRecord(const uint8_t* block) {
  return SummarizeSoundRecord(block, MftRecordSize, MftRecordSize);
}

RecordSummary SummarizeSoundRecord(const uint8_t* record, uint32_t soundBytes,
                                   uint32_t recordSize) {
  RecordSummary summary{};
  ByteReader bytes(record, soundBytes);
  bytes.U16(record_field::Flags, summary.flags);
  if (!bytes.Matches(0, "FILE", 4)) return summary;
  bytes.U64(record_field::BaseReference, summary.baseReference);
  bytes.U16(record_field::SequenceNumber, summary.sequenceNumber);
  const FileRecordHeader header = DecodeWalkHeader(bytes);
  ForEachAttribute(bytes, header, recordSize, [&](int64_t p, const AttributeHeader& attribute) {
    if (attribute.type == TypeAttributeList) summary.hasAttributeList = true;
    if (attribute.type == TypeFileName) SummarizeFileName(bytes, p, attribute, summary);
    if (attribute.type == TypeData) SummarizeData(bytes, p, attribute, summary);
    return true;
  });
  return summary;
}

namespace {

// Whether the run list from start holds a second run whose fields end by
// end, as DecodeRunList would take it: found by the widths in the headers,
// without reading the values.
bool HasSecondRun(const ByteReader& bytes, int64_t start, int64_t end) {
  if (end > static_cast<int64_t>(bytes.size())) end = static_cast<int64_t>(bytes.size());
  int64_t at = start;
  for (int run = 0; run < 2; ++run) {
    uint8_t header = 0;
    if (at >= end || !bytes.U8(at, header) || header == 0) return false;
    at += 1 + (header & 0x0F) + (header >> 4);
    if (at > end) return false;
  }
  return true;
}

}  // namespace

bool HoldsFragmentedData(const uint8_t* record, uint32_t soundBytes, uint32_t recordSize) {
  ByteReader bytes(record, soundBytes);
  if (!bytes.Matches(0, "FILE", 4)) return false;
  bool fragmented = false;
  ForEachAttribute(
      bytes, DecodeWalkHeader(bytes), recordSize, [&](int64_t p, const AttributeHeader& attribute) {
        if (attribute.type != TypeData || attribute.nameLength != 0) return true;
        NonResidentHeader header{};
        if (!attribute.nonResident || !DecodeNonResidentHeader(bytes, p, header)) return false;
        // A second run is all that is asked for.
        fragmented = header.lowestVcn != 0 ||
                     HasSecondRun(bytes, p + header.runListOffset, p + attribute.length);
        return false;
      });
  return fragmented;
}
