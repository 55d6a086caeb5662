/*
 * Collects where the bytes of a file's unnamed $DATA lie, as cluster runs or as a copied resident
 * value, starting from its base MFT record. GatherUnnamedData hands over to GatherListed when the
 * record has an $ATTRIBUTE_LIST and to GatherLocal otherwise; both take extents by lowest VCN,
 * because AddExtent accepts only one that continues the runs already in out. Records and clusters
 * are reached through a RecordSource, which ReadFileDataRuns and FileHasName bind to a volume.
 * ReadFileDataRuns first checks that the record is still the one expected, and FileHasName follows
 * the same kind of list for names instead of data.
 */
#include "data_runs.h"

#include <algorithm>
#include <memory>

#include "byte_reader.h"
#include "file_record.h"
#include "mft_record.h"
#include "ntfs_layout.h"

namespace {

// An attribute list larger than this is taken as damaged.
constexpr uint64_t MaxAttributeListBytes = 1u << 20;
// The same bits as DataCompressed, DataEncrypted and DataSparse in the catalogue; AddExtent and
// TakeResident drop the others.
constexpr uint16_t KeptDataFlags = 0x0001 | 0x4000 | 0x8000;

// One entry of an attribute list: which record holds the attribute, and the sequence number that
// record had when listed. A sequence of 0 is not checked by BelongsToBase.
struct ListedExtent {
  uint64_t lowestVcn;
  uint64_t record;
  uint16_t sequence;
};

uint16_t SequenceBefore(uint16_t sequence) { return SequenceBeforeFree(sequence); }

bool IsUnnamedData(const AttributeInfo& attribute) {
  return attribute.type == TypeData && attribute.nameLength == 0;
}

// Adds the runs of one non-resident extent; false when it does not start
// where the runs so far end.
bool AddExtent(const ByteReader& bytes, const AttributeInfo& attribute, FileDataRuns& out) {
  // The end of the last run is the only VCN at which the next extent may start: after a run at VCN
  // 16 of 8 clusters that is 24. With no runs yet it is 0, so a missing first extent is refused
  // too.
  uint64_t vcn = out.runs.empty() ? 0 : out.runs.back().vcn + out.runs.back().clusters;
  if (attribute.lowestVcn != vcn) return false;
  // NTFS keeps the sizes only in the extent that starts at VCN 0; taking them from a later one
  // would overwrite them with meaningless values.
  if (attribute.lowestVcn == 0) {
    out.dataSize = attribute.dataSize;
    out.allocatedSize = attribute.allocatedSize;
    out.initializedSize = attribute.initializedSize;
    out.flags = attribute.flags & KeptDataFlags;
    out.compressionUnitShift = attribute.compressionUnit;
  }
  RunListCursor cursor(bytes, attribute.RunListStart(), attribute.End(), attribute.Clusters());
  ListedRun run;
  while (cursor.Next(run)) {
    // Each run is stored with its own VCN: runs of 4 and 12 clusters from VCN 0 get 0 and 4, and
    // the next extent must then start at 16.
    out.runs.push_back({vcn, run.lcn, run.clusters});
    vcn += run.clusters;
  }
  return true;
}

// Sets the final status itself, so callers return right after it. The value's offset and length
// come from the disk, hence the bounds check before anything is copied.
void TakeResident(const ByteReader& bytes, const AttributeInfo& attribute, FileDataRuns& out) {
  const int64_t from = attribute.position + attribute.valueOffset;
  if (!bytes.Contains(from, attribute.valueLength)) {
    out.status = DataRunsStatus::Unreadable;
    return;
  }
  out.resident = true;
  out.residentBytes.assign(bytes.At(from), bytes.At(from) + attribute.valueLength);
  out.dataSize = out.allocatedSize = out.initializedSize = attribute.valueLength;
  out.flags = attribute.flags & KeptDataFlags;
  out.status = DataRunsStatus::Ok;
}

// The unnamed $DATA extents of one record, by lowest VCN.
std::vector<AttributeInfo> UnnamedDataOf(const ByteReader& bytes, const RecordHeader& header,
                                         uint32_t recordSize) {
  std::vector<AttributeInfo> found;
  AttributeWalker walker(bytes, header, recordSize);
  AttributeInfo attribute;
  while (walker.Next(attribute))
    if (IsUnnamedData(attribute)) found.push_back(attribute);
  // AddExtent needs ascending order. Being stable, the sort keeps extents with an equal lowest VCN
  // in the order the record holds them.
  std::stable_sort(found.begin(), found.end(), [](const AttributeInfo& a, const AttributeInfo& b) {
    return a.lowestVcn < b.lowestVcn;
  });
  return found;
}

// The value of the $ATTRIBUTE_LIST, resident or read from its clusters.
bool AttributeListValue(const ByteReader& bytes, const AttributeInfo& list, RecordSource& source,
                        std::vector<uint8_t>& value) {
  if (!list.nonResident) {
    const int64_t from = list.position + list.valueOffset;
    if (!bytes.Contains(from, list.valueLength)) return false;
    value.assign(bytes.At(from), bytes.At(from) + list.valueLength);
    return true;
  }
  // Checked before value is sized from it, so that a damaged size cannot ask for a huge buffer. It
  // also keeps each read's length within 32 bits.
  if (list.dataSize > MaxAttributeListBytes) return false;
  FileDataRuns runs;
  // A refused extent leaves runs empty, so done stays 0 and the last line fails any list whose
  // size is not 0.
  AddExtent(bytes, list, runs);
  value.assign(static_cast<size_t>(list.dataSize), 0);
  uint64_t done = 0;
  for (const ClusterRun& run : runs.runs) {
    if (done >= list.dataSize) break;
    const uint64_t bytesOfRun = run.clusters * source.BytesPerCluster();
    // The last run usually reaches past the value's end: with 4096-byte clusters and a list of
    // 5000 bytes, two runs of one cluster give 4096 and then 904 bytes.
    const uint64_t take = std::min<uint64_t>(bytesOfRun, list.dataSize - done);
    // A negative lcn marks a run without clusters; its part of value keeps the zeros it was filled
    // with.
    if (run.lcn >= 0 && !source.ReadBytes(static_cast<uint64_t>(run.lcn) * source.BytesPerCluster(),
                                          value.data() + done, static_cast<uint32_t>(take)))
      return false;
    done += take;
  }
  return done == list.dataSize;
}

// The unnamed attributes of one type that an attribute list names (for
// $DATA, its extents), by lowest VCN.
std::vector<ListedExtent> ListedUnnamed(const std::vector<uint8_t>& value, uint32_t wanted) {
  namespace f = list_field;
  std::vector<ListedExtent> listed;
  ByteReader bytes(value.data(), value.size());
  for (int64_t p = 0; bytes.Contains(p, f::MinimumLength);) {
    uint32_t type = 0;
    uint16_t length = 0;
    uint8_t nameLength = 0;
    uint64_t vcn = 0, reference = 0;
    bytes.U32(p + f::Type, type);
    bytes.U16(p + f::Length, length);
    bytes.U8(p + f::NameLength, nameLength);
    bytes.U64(p + f::LowestVcn, vcn);
    bytes.U64(p + f::Reference, reference);
    // A length of 0 would leave p where it is and loop forever, so the walk ends here and keeps
    // the entries found so far.
    if (length < f::MinimumLength) break;
    // A file reference packs the record number in its low 48 bits and the sequence number in the
    // upper 16: 0x0005000000000123 is record 0x123, sequence 5.
    if (type == wanted && nameLength == 0)
      listed.push_back({vcn, reference & ReferenceRecordMask,
                        static_cast<uint16_t>(reference >> ReferenceSequenceShift)});
    p += length;
  }
  std::stable_sort(listed.begin(), listed.end(), [](const ListedExtent& a, const ListedExtent& b) {
    return a.lowestVcn < b.lowestVcn;
  });
  return listed;
}

// An extension record still belongs to the base when it names the base by
// number and by the base's sequence (one less once the base was deleted),
// and its own sequence is the one listed (one more once it was freed).
bool BelongsToBase(const RecordHeader& extension, uint64_t baseNumber, uint16_t baseSequence,
                   const ListedExtent& listed) {
  const uint64_t number = extension.baseReference & ReferenceRecordMask;
  const auto sequence = static_cast<uint16_t>(extension.baseReference >> ReferenceSequenceShift);
  if (number != baseNumber) return false;
  // A deleted base that now has sequence 6 is still matched by an extension naming 5, the number
  // from before the deletion.
  if (sequence != baseSequence && sequence != SequenceBefore(baseSequence)) return false;
  // Likewise an extension listed with sequence 3 passes while it holds 3, or 4 after it was freed.
  if (listed.sequence != 0 && extension.sequenceNumber != listed.sequence &&
      SequenceBefore(extension.sequenceNumber) != listed.sequence)
    return false;
  return true;
}

// Takes one extent per list entry and stops at the first that fails; runs added before that stay
// in out, so status must be looked at before they are used.
void GatherListed(const ByteReader& baseBytes, const RecordHeader& baseHeader, uint64_t baseNumber,
                  const AttributeInfo& list, RecordSource& source, FileDataRuns& out) {
  std::vector<uint8_t> value;
  if (!AttributeListValue(baseBytes, list, source, value)) {
    out.status = DataRunsStatus::Unreadable;
    return;
  }
  const std::vector<ListedExtent> listed = ListedUnnamed(value, TypeData);
  if (listed.empty()) {
    out.status = DataRunsStatus::NoData;
    return;
  }
  std::vector<uint8_t> extension(MaxMftRecordSize);
  for (const ListedExtent& item : listed) {
    const ByteReader* bytes = &baseBytes;
    // Stands for entries that lie in the base record, which is already in memory; an entry in
    // another record replaces both header and bytes.
    RecordHeader header = baseHeader;
    ByteReader extensionBytes(extension.data(), 0);
    if (item.record != baseNumber) {
      const uint32_t sound = source.Read(item.record, extension.data());
      extensionBytes = ByteReader(extension.data(), sound);
      if (sound == 0 || !DecodeRecordHeader(extensionBytes, header)) {
        out.status = DataRunsStatus::Unreadable;
        return;
      }
      // Must come before any attribute is taken: a record given to another file would decode well
      // and add that file's clusters.
      if (!BelongsToBase(header, baseNumber, baseHeader.sequenceNumber, item)) {
        out.status = DataRunsStatus::ExtensionReused;
        return;
      }
      bytes = &extensionBytes;
    }
    bool added = false;
    for (const AttributeInfo& attribute : UnnamedDataOf(*bytes, header, source.RecordSize())) {
      if (!attribute.nonResident) {
        // A resident value is the whole of the data, so it counts only as the sole listed extent.
        // Otherwise it is passed over and the entry fails below.
        if (item.lowestVcn == 0 && listed.size() == 1) {
          TakeResident(*bytes, attribute, out);
          return;
        }
        continue;
      }
      // One record may hold several extents, each with its own list entry; matching the VCN keeps
      // every entry to its own.
      if (attribute.lowestVcn != item.lowestVcn) continue;
      added = AddExtent(*bytes, attribute, out);
      break;
    }
    if (!added) {
      // Reached when no extent matches the entry or when AddExtent finds a gap. In the base record
      // this is taken as damage, in an extension as a sign that its contents were replaced.
      out.status =
          item.record == baseNumber ? DataRunsStatus::Unreadable : DataRunsStatus::ExtensionReused;
      return;
    }
    source.ExtentAdded(out);
  }
  out.status = DataRunsStatus::Ok;
}

void GatherLocal(const ByteReader& bytes, const RecordHeader& header, RecordSource& source,
                 FileDataRuns& out) {
  const std::vector<AttributeInfo> extents = UnnamedDataOf(bytes, header, source.RecordSize());
  if (extents.empty()) {
    out.status = DataRunsStatus::NoData;
    return;
  }
  if (!extents.front().nonResident) {
    TakeResident(bytes, extents.front(), out);
    return;
  }
  for (const AttributeInfo& attribute : extents) {
    // A resident attribute after a non-resident one, or a gap between extents, ends the gathering.
    if (!attribute.nonResident || !AddExtent(bytes, attribute, out)) {
      out.status = DataRunsStatus::Unreadable;
      return;
    }
    source.ExtentAdded(out);
  }
  out.status = DataRunsStatus::Ok;
}

// Reads records and clusters from a volume. It keeps a reference to map, which must outlive it.
class VolumeRecordSource : public RecordSource {
 public:
  VolumeRecordSource(VolumeHandle volume, const MftMap& map) : volume_(volume), map_(map) {}
  uint32_t Read(uint64_t number, uint8_t* buffer) override {
    return ReadMftRecord(volume_, map_, number, buffer);
  }
  bool ReadBytes(uint64_t position, uint8_t* out, uint32_t size) override {
    return ReadVolumeBytes(volume_, map_.bytesPerSector, position, out, size);
  }
  uint32_t BytesPerCluster() const override { return map_.bytesPerCluster; }
  uint32_t RecordSize() const override { return map_.recordSize; }

 private:
  VolumeHandle volume_;
  const MftMap& map_;
};

}  // namespace

// Clears out first, and leaves it in that default state when the base header cannot be decoded.
// With an attribute list the base's own extents are not gathered separately, since the list names
// those too.
void GatherUnnamedData(const uint8_t* base, uint32_t soundBytes, uint64_t baseNumber,
                       RecordSource& source, FileDataRuns& out) {
  out = FileDataRuns{};
  ByteReader bytes(base, soundBytes);
  RecordHeader header;
  if (!DecodeRecordHeader(bytes, header)) return;
  AttributeWalker walker(bytes, header, source.RecordSize());
  AttributeInfo attribute;
  while (walker.Next(attribute)) {
    if (attribute.type == TypeAttributeList) {
      GatherListed(bytes, header, baseNumber, attribute, source, out);
      return;
    }
  }
  GatherLocal(bytes, header, source, out);
}

FileDataRuns ReadFileDataRuns(VolumeHandle volume, const MftMap& map, uint64_t baseRecord,
                              uint16_t expectedSequence, uint16_t expectedFlags) {
  FileDataRuns out;
  std::vector<uint8_t> record(MaxMftRecordSize);
  const uint32_t sound = ReadMftRecord(volume, map, baseRecord, record.data());
  if (sound == 0) return out;
  ByteReader bytes(record.data(), sound);
  RecordHeader header;
  if (!DecodeRecordHeader(bytes, header)) return out;
  // The record may have been taken for another file since it was scanned, which its sequence
  // number or flags reveal. A base reference other than 0 means it is now an extension of some
  // other record.
  if (header.sequenceNumber != expectedSequence || header.flags != expectedFlags ||
      header.baseReference != 0) {
    out.status = DataRunsStatus::RecordChanged;
    return out;
  }
  VolumeRecordSource source(volume, map);
  GatherUnnamedData(record.data(), sound, baseRecord, source, out);
  return out;
}

namespace {

// Whether the decoded names of a record include name; counts them too.
bool NamesInclude(const uint8_t* record, uint32_t sound, uint32_t recordSize, uint64_t number,
                  const NameChar* name, DecodedRecord& decoded, int32_t& names) {
  // decoded is overwritten by each call, while names adds up over the calls, so that FileHasName
  // can tell "no match" from "no names at all". The comparison is exact, case included.
  DecodeSoundRecord(record, sound, recordSize, number, decoded);
  names += decoded.entry.subEntryCount;
  for (int32_t i = 0; i < decoded.entry.subEntryCount; ++i)
    if (NameString(decoded.entry.subEntries[i].name) == name) return true;
  return false;
}

}  // namespace

bool FileHasName(VolumeHandle volume, const MftMap& map, uint64_t baseRecord,
                 const NameChar* name) {
  std::vector<uint8_t> base(MaxMftRecordSize);
  const uint32_t sound = ReadMftRecord(volume, map, baseRecord, base.data());
  if (sound == 0) return false;
  std::unique_ptr<DecodedRecord> decoded(new DecodedRecord());
  int32_t names = 0;
  if (NamesInclude(base.data(), sound, map.recordSize, baseRecord, name, *decoded, names))
    return true;
  const ByteReader bytes(base.data(), sound);
  RecordHeader header;
  if (!DecodeRecordHeader(bytes, header)) return false;
  // The names may lie in extension records, as many as the list names.
  AttributeWalker walker(bytes, header, map.recordSize);
  AttributeInfo attribute;
  VolumeRecordSource source(volume, map);
  std::vector<uint8_t> value, extension(MaxMftRecordSize);
  while (walker.Next(attribute)) {
    if (attribute.type != TypeAttributeList) continue;
    // With an unreadable list the answer rests on the names the base record held.
    if (!AttributeListValue(bytes, attribute, source, value)) break;
    for (const ListedExtent& listed : ListedUnnamed(value, TypeFileName)) {
      if (listed.record == baseRecord) continue;
      const uint32_t got = source.Read(listed.record, extension.data());
      RecordHeader extensionHeader;
      // An extension that cannot be read or belongs to another file is passed over, and its names
      // are not counted.
      if (got == 0 || !DecodeRecordHeader(ByteReader(extension.data(), got), extensionHeader) ||
          !BelongsToBase(extensionHeader, baseRecord, header.sequenceNumber, listed))
        continue;
      if (NamesInclude(extension.data(), got, map.recordSize, baseRecord, name, *decoded, names))
        return true;
    }
    break;
  }
  // No match was found. If names were decoded, say two, the answer is false; if there were none to
  // compare with, it is true.
  return names == 0;
}
