#include "extension_records.h"

#include <algorithm>
#include <exception>
#include <tuple>

#include "catalog.h"
#include "file_record.h"
#include "mft_record.h"
#include "ntfs_layout.h"

enum class PartKind : uint8_t { DeletedBase, FreeExtension, LiveExtension };

struct ExtensionRecords::Part {
  uint64_t baseRecord;  // the base it belongs to; its own number for a base
  uint64_t record;      // where it was read
  uint64_t bytesAt;     // its sound bytes in bytes_
  uint32_t byteCount;
  uint16_t baseSequence;  // as it names the base; its own sequence for a base
  PartKind kind;
  bool namesDirectory;  // an extension record with a directory's name
};

struct ExtensionRecords::DirectoryBase {
  uint64_t record;
  uint16_t sequence;
  bool inUse;
};

// One unnamed $DATA attribute of the file.
struct ExtensionRecords::Extent {
  uint64_t lowestVcn;
  uint64_t dataSize;         // only the extent at VCN 0 states it
  uint64_t initializedSize;  // so with this
  size_t firstRun;           // its runs in runs_
  size_t runCount;
  const uint8_t* residentData;  // a resident value, in bytes_
  uint32_t residentSize;
  bool resident;
  size_t order;  // where it was met, so that equal VCNs sort the same way always
};

namespace {

// Extension records are few on most volumes; the stores keep this share of
// the MFT's records and a floor for small volumes.
constexpr uint64_t KeptShare = 16;
constexpr uint64_t KeptFloor = 1024;

bool Belongs(uint16_t namedSequence, bool extensionInUse, uint16_t baseSequence, bool baseInUse) {
  if (baseInUse) return extensionInUse && namedSequence == baseSequence;
  return !extensionInUse &&
         (namedSequence == baseSequence || namedSequence == SequenceBeforeFree(baseSequence));
}

template <typename T>
bool ReserveExactly(std::vector<T>& items, size_t capacity) {
  items.clear();
  try {
    std::vector<T> fresh;
    fresh.reserve(capacity);
    items.swap(fresh);
  } catch (const std::exception&) {  // bad_alloc, or length_error past max_size
    return false;
  }
  return true;
}

}  // namespace

ExtensionRecords::ExtensionRecords() = default;
ExtensionRecords::~ExtensionRecords() = default;

bool ExtensionRecords::Reserve(uint64_t recordCount, uint32_t recordSize) {
  leftOut_ = 0;
  partLimit_ = byteLimit_ = 0;
  uint64_t parts = recordCount / KeptShare + KeptFloor;
  if (parts > recordCount + 16) parts = recordCount + 16;
  if (parts > SIZE_MAX / (recordSize != 0 ? recordSize : 1)) return false;
  const auto limit = static_cast<size_t>(parts);
  if (!ReserveExactly(parts_, limit) || !ReserveExactly(directories_, limit) ||
      !ReserveExactly(bytes_, limit * recordSize))
    return false;
  if (decoded_ == nullptr) {
    try {
      decoded_.reset(new DecodedRecord());
    } catch (const std::exception&) {
      return false;
    }
  }
  partLimit_ = limit;
  byteLimit_ = limit * recordSize;
  return true;
}

bool ExtensionRecords::KeepBytes(const uint8_t* record, uint32_t soundBytes, uint64_t& at) {
  if (parts_.size() >= partLimit_ || soundBytes > byteLimit_ - bytes_.size()) {
    ++leftOut_;
    return false;
  }
  at = bytes_.size();
  bytes_.insert(bytes_.end(), record, record + soundBytes);
  return true;
}

bool ExtensionRecords::KeepDeletedBase(const uint8_t* record, uint32_t soundBytes, uint64_t number,
                                       uint16_t sequence) {
  uint64_t at = 0;
  if (!KeepBytes(record, soundBytes, at)) return false;
  parts_.push_back({number, number, at, soundBytes, sequence, PartKind::DeletedBase, false});
  return true;
}

bool ExtensionRecords::KeepExtension(const uint8_t* record, uint32_t soundBytes, uint64_t number,
                                     bool inUse, bool namesDirectory, uint64_t baseReference) {
  uint64_t at = 0;
  if (!KeepBytes(record, soundBytes, at)) return false;
  const auto namedSequence = static_cast<uint16_t>(baseReference >> ReferenceSequenceShift);
  parts_.push_back({baseReference & ReferenceRecordMask, number, at, soundBytes, namedSequence,
                    inUse ? PartKind::LiveExtension : PartKind::FreeExtension, namesDirectory});
  return true;
}

bool ExtensionRecords::NoteDirectoryBase(uint64_t number, uint16_t sequence, bool inUse) {
  if (directories_.size() >= partLimit_) {
    ++leftOut_;
    return false;
  }
  directories_.push_back({number, sequence, inUse});
  return true;
}

void ExtensionRecords::TakeNames(const Part& part, uint64_t baseNumber, uint32_t recordSize) {
  // Names are decoded as the scan decodes every record; they name the base.
  DecodeSoundRecord(bytes_.data() + part.bytesAt, part.byteCount, recordSize, baseNumber,
                    *decoded_);
  const EntryDraft& entry = decoded_->entry;
  for (int32_t i = 0; i < entry.subEntryCount; ++i) {
    NameDraft name = entry.subEntries[i];
    // The file's data is joined below, from every record's extents.
    name.runs = nullptr;
    name.runCount = 0;
    nameOffsets_.push_back(text_.size());
    text_.insert(text_.end(), name.name, name.name + NameLength(name.name) + 1);
    names_.push_back(name);
    nameTimes_.push_back(decoded_->times[i]);
  }
}

void ExtensionRecords::TakeExtents(const Part& part, uint32_t recordSize) {
  const ByteReader bytes(bytes_.data() + part.bytesAt, part.byteCount);
  RecordHeader header;
  if (!DecodeRecordHeader(bytes, header)) return;
  AttributeWalker walker(bytes, header, recordSize);
  AttributeInfo attribute;
  RunEntry* scratch = decoded_->runs;
  while (walker.Next(attribute)) {
    if (attribute.type != TypeData || attribute.nameLength != 0) continue;
    Extent extent{};
    extent.order = extents_.size();
    extent.resident = !attribute.nonResident;
    if (extent.resident) {
      const int64_t from = attribute.position + attribute.valueOffset;
      if (!bytes.Contains(from, attribute.valueLength)) continue;
      extent.residentData = bytes.At(from);
      extent.residentSize = attribute.valueLength;
      extent.dataSize = attribute.valueLength;
    } else {
      extent.lowestVcn = attribute.lowestVcn;
      extent.dataSize = attribute.dataSize;
      extent.initializedSize = attribute.initializedSize;
      const int32_t count = DecodeRunList(bytes, attribute.RunListStart(), attribute.End(),
                                          attribute.Clusters(), scratch, MaxRunsPerRecord);
      extent.firstRun = runs_.size();
      extent.runCount = static_cast<size_t>(count);
      runs_.insert(runs_.end(), scratch, scratch + count);
    }
    extents_.push_back(extent);
  }
}

const ExtensionRecords::Extent* ExtensionRecords::ChainExtents() {
  joined_.clear();
  std::sort(extents_.begin(), extents_.end(), [](const Extent& a, const Extent& b) {
    return std::tie(a.lowestVcn, a.order) < std::tie(b.lowestVcn, b.order);
  });
  const Extent* first = nullptr;
  uint64_t nextVcn = 0;
  int64_t lastCluster = 0;  // absolute first cluster of the last run with clusters
  for (const Extent& extent : extents_) {
    if (extent.lowestVcn < nextVcn || (first != nullptr && extent.resident)) continue;
    if (extent.lowestVcn > nextVcn) break;  // the rest lay in a record that is gone
    if (first == nullptr) first = &extent;
    if (extent.resident) break;
    // Each list counts from cluster 0: its first run with clusters is made
    // relative to the last such run before it, as every later run is.
    int64_t cluster = 0;
    bool rebased = false;
    for (size_t i = 0; i < extent.runCount; ++i) {
      RunEntry run = runs_[extent.firstRun + i];
      if (run.offset != 0) {
        cluster = AddClusterOffset(cluster, run.offset);
        if (!rebased) run.offset = ClusterOffset(cluster, lastCluster);
        rebased = true;
      }
      joined_.push_back(run);
      nextVcn += run.length;
    }
    if (rebased) lastCluster = cluster;
    if (extent.runCount == 0) break;  // no runs: nothing to chain the next extent to
  }
  return first;
}

void ExtensionRecords::JoinFile(const Part* base, const Part* groupBegin, const Part* groupEnd,
                                uint32_t recordSize, DeletedFileCatalog& catalog) {
  names_.clear();
  nameTimes_.clear();
  nameOffsets_.clear();
  text_.clear();
  extents_.clear();
  runs_.clear();
  TakeNames(*base, base->record, recordSize);
  // What only the base record holds: its $STANDARD_INFORMATION times (and a
  // reparse tag, which an extension record may hold too).
  EntryDraft entry{};
  entry.hasStandardTimes = decoded_->entry.hasStandardTimes;
  entry.standardCreationTime = decoded_->entry.standardCreationTime;
  entry.standardModificationTime = decoded_->entry.standardModificationTime;
  entry.standardAccessTime = decoded_->entry.standardAccessTime;
  entry.reparseTag = decoded_->entry.reparseTag;
  TakeExtents(*base, recordSize);
  for (const Part* part = groupBegin; part != groupEnd; ++part) {
    if (part->kind == PartKind::DeletedBase ||
        !Belongs(part->baseSequence, part->kind == PartKind::LiveExtension, base->baseSequence,
                 false))
      continue;
    TakeNames(*part, base->record, recordSize);
    if (entry.reparseTag == 0) entry.reparseTag = decoded_->entry.reparseTag;
    TakeExtents(*part, recordSize);
  }
  // A record without a name is no file the user could find.
  if (names_.empty()) return;
  for (size_t i = 0; i < names_.size(); ++i) {
    names_[i].name = text_.data() + nameOffsets_[i];
    names_[i].extensionLength = ExtensionLengthOf(names_[i].name);
  }
  entry.subEntries = names_.data();
  entry.subEntryCount = static_cast<int32_t>(names_.size());
  if (!entry.hasStandardTimes) entry.nameTimes = nameTimes_.data();
  entry.sequenceNumber = base->baseSequence;
  entry.hasAttributeList = 1;
  // The data goes to the last name, as in a record of its own; its size is
  // that of the extent at VCN 0, wherever that lay.
  NameDraft& holder = names_.back();
  const Extent* first = ChainExtents();
  if (first != nullptr && first->resident) {
    entry.residentData = first->residentData;
    entry.residentSize = first->residentSize;
    entry.isResident = 1;
    holder.dataSize = first->residentSize;
  } else if (first != nullptr) {
    holder.runs = joined_.empty() ? nullptr : joined_.data();
    holder.runCount = static_cast<int32_t>(joined_.size());
    holder.dataSize = first->dataSize;
    holder.initializedSize = first->initializedSize;
    holder.hasInitializedSize = 1;
  }
  catalog.AppendCatalogEntry(entry);
}

void ExtensionRecords::JoinDirectoryNames(const Part& extension, uint32_t recordSize,
                                          DeletedFileCatalog& catalog) {
  const uint64_t number = extension.baseRecord;
  auto base = std::lower_bound(
      directories_.begin(), directories_.end(), number,
      [](const DirectoryBase& directory, uint64_t record) { return directory.record < record; });
  for (; base != directories_.end() && base->record == number; ++base) {
    if (!Belongs(extension.baseSequence, extension.kind == PartKind::LiveExtension, base->sequence,
                 base->inUse))
      continue;
    DecodeSoundRecord(bytes_.data() + extension.bytesAt, extension.byteCount, recordSize,
                      base->record, *decoded_);
    const EntryDraft& entry = decoded_->entry;
    for (int32_t i = 0; i < entry.subEntryCount; ++i)
      if (entry.subEntries[i].isDirectory && !decoded_->fromIndexRoot[i])
        catalog.AppendDirectoryRecord(entry.subEntries[i], base->record, base->sequence,
                                      base->inUse);
  }
}

void ExtensionRecords::Join(uint32_t recordSize, DeletedFileCatalog& catalog) {
  if (decoded_ == nullptr) return;
  // Bases first in each group, then the extension records by number: the
  // names come in the same order whatever order the scan met them in.
  std::sort(parts_.begin(), parts_.end(), [](const Part& a, const Part& b) {
    return std::tie(a.baseRecord, a.kind, a.record, a.bytesAt) <
           std::tie(b.baseRecord, b.kind, b.record, b.bytesAt);
  });
  std::sort(
      directories_.begin(), directories_.end(), [](const DirectoryBase& a, const DirectoryBase& b) {
        return std::tie(a.record, a.sequence, a.inUse) < std::tie(b.record, b.sequence, b.inUse);
      });
  const Part* const all = parts_.data();
  for (size_t begin = 0; begin < parts_.size();) {
    size_t end = begin;
    while (end < parts_.size() && parts_[end].baseRecord == parts_[begin].baseRecord) ++end;
    for (size_t i = begin; i < end; ++i) {
      if (parts_[i].kind == PartKind::DeletedBase)
        JoinFile(&parts_[i], all + begin, all + end, recordSize, catalog);
      else if (parts_[i].namesDirectory)
        JoinDirectoryNames(parts_[i], recordSize, catalog);
    }
    begin = end;
  }
}
