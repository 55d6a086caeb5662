/*
 * Keeps the scan's files and directories in stores that are sized before filling. Entries point at
 * their sub-entries, and sub-entries give 32-bit offsets into the shared name and run stores, so
 * the stores must be reserved before the first append and cleared together. An entry's total need
 * is checked before anything is written, so it is stored whole or counted as left out. Directories
 * go to a table of their own, with separate names and counts.
 */
#include "catalog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int MaxExtensionSpan = 64;  // name length minus the dot's index
const NameChar EmptyText[] = u"";

size_t SubEntryCountOf(const EntryDraft& entry) {
  return entry.subEntryCount > 0 ? static_cast<size_t>(entry.subEntryCount) : 0;
}

// A count without a run array is taken as none. EntryFits and CopySubEntry both ask here, so the
// room checked is the room used.
size_t RunCountOf(const NameDraft& sub) {
  return sub.runCount > 0 && sub.runs != nullptr ? static_cast<size_t>(sub.runCount) : 0;
}

size_t NameUnitsOf(const NameDraft& sub) { return NameLength(sub.name) + 1; }

// Copies name's units and its 0 into store; length is its length in units.
const NameChar* StoreName(CatalogStore<NameChar>& store, const NameChar* name, size_t length) {
  // A null name becomes a lone 0, so the record still gets a terminated string.
  return name != nullptr ? store.Append(name, length + 1) : store.Append(EmptyText, 1);
}

// Any unit of 0x100 or more leaves a high bit in the OR. An empty name counts as narrow.
bool IsNarrow(const NameChar* name, size_t length) {
  unsigned all = 0;
  for (size_t i = 0; i < length; ++i) all |= name[i];
  return all < 0x100;
}

// Offsets into the name and run stores are 32 bits wide.
constexpr size_t MaxStoreOffset = UINT32_MAX;
// Caps a store's size so that the positions CopySubEntry and AppendCatalogEntry cast to uint32_t
// are not cut short.
size_t OffsetLimit(size_t items) { return items < MaxStoreOffset ? items : MaxStoreOffset; }

// A damaged boot sector can claim any MFT size: the budgets saturate rather
// than wrap to a small number.
size_t Add(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }
size_t Times(size_t a, size_t b) { return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b; }

}  // namespace

// Drops the contents without copying them. A buffer that is already large enough is kept and only
// its limit lowered. On failure the old buffer and its capacity remain with a limit of 0, so a
// smaller request can still reuse it.
template <typename T>
bool CatalogStore<T>::Reserve(size_t capacity) {
  size_ = 0;
  limit_ = 0;
  if (capacity <= capacity_) {
    limit_ = capacity;
    return true;
  }
  // Past what a size can count the request fails as one too large for
  // memory does. The items are left unset: nothing touches their pages.
  T* fresh = capacity <= SIZE_MAX / sizeof(T) ? new (std::nothrow) T[capacity] : nullptr;
  if (fresh == nullptr) return false;
  items_.reset(fresh);
  capacity_ = limit_ = capacity;
  return true;
}

// Reserve is defined in this source file, so a store of another item type needs its own line here
// or its Reserve will not link.
template class CatalogStore<CatalogEntry>;
template class CatalogStore<SubEntry>;
template class CatalogStore<NameTimes>;
template class CatalogStore<NameChar>;
template class CatalogStore<RunEntry>;
template class CatalogStore<uint8_t>;
template class CatalogStore<DirectoryRecord>;
template class CatalogStore<DeletedFileCatalog::ReparseTag>;

// The added 16 gives even an empty volume some room. For 1000 records n is 1016 and the budgets,
// in the order returned, are 1016, 1334, 65024, 12224, 1308672 and 1588.
CatalogLimits CatalogLimitsFor(uint64_t recordCount) {
  const size_t n = Add(recordCount > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(recordCount), 16);
  // A record holds one name on most volumes, a few runs, and small resident
  // data; these budgets leave room for far more than that on average (64
  // UTF-16 units of names a record).
  return {n,
          Add(Add(n, n / 4), 64),
          Times(n, 64),
          Add(Times(n, 8), 4096),
          Add(Times(n, 256), 1u << 20),
          Add(Add(n, n / 2), 64)};
}

// Halves the record count until memory suffices, testing the floor after each attempt: 3000 tries
// 3000, 1500 and 750, then gives up. A catalog reserved for fewer records still works, but may
// leave entries out.
bool DeletedFileCatalog::ReserveUpTo(uint64_t recordCount) {
  constexpr uint64_t Smallest = 1024;
  for (uint64_t records = recordCount;; records /= 2) {
    if (Reserve(CatalogLimitsFor(records))) return true;
    if (records <= Smallest) return false;
  }
}

// Clears first, so earlier contents are lost even on failure. The chain stops at the first
// refusal, leaving later stores with their former limits; after false, do not fill the catalog
// until another call succeeds. Directory names need no OffsetLimit because records hold pointers
// to them.
bool DeletedFileCatalog::Reserve(const CatalogLimits& limits) {
  ClearCatalog();
  ClearDirectoryTable();
  return entries_.Reserve(limits.entries) && subEntries_.Reserve(limits.subEntries) &&
         nameTimes_.Reserve(limits.subEntries) && names_.Reserve(OffsetLimit(limits.nameUnits)) &&
         runs_.Reserve(OffsetLimit(limits.runs)) &&
         residentBytes_.Reserve(OffsetLimit(limits.residentBytes)) &&
         reparseTags_.Reserve(limits.entries) && directories_.Reserve(limits.directories) &&
         directoryNames_.Reserve(limits.directories * 64 + 4096);
}

void DeletedFileCatalog::ClearCatalog() {
  entries_.Clear();
  subEntries_.Clear();
  nameTimes_.Clear();
  names_.Clear();
  runs_.Clear();
  residentBytes_.Clear();
  reparseTags_.Clear();
  // This is also the index the next entry gets, so it must return to 0 along with the reparse tags
  // keyed by it.
  catalogCount_ = 0;
  catalogLeftOut_ = 0;
}

void DeletedFileCatalog::ClearDirectoryTable() {
  directories_.Clear();
  directoryNames_.Clear();
  directoryCount_ = 0;
  directoriesLeftOut_ = 0;
  // The paths go with the records, so BuildDirectoryPaths has to run again once the table is
  // refilled.
  directoryPaths = DirectoryPathIndex{};
}

// Sums the need of all names first, since each name alone might fit where together they would not.
// The name total is an upper bound: a narrow name of 10 units is counted as 11 and stored in 6.
bool DeletedFileCatalog::EntryFits(const EntryDraft& entry) const {
  size_t names = 0, runs = 0;
  for (size_t i = 0; i < SubEntryCountOf(entry); ++i) {
    // As many as the name has units: a narrow name takes about half.
    names += NameUnitsOf(entry.subEntries[i]);
    runs += RunCountOf(entry.subEntries[i]);
  }
  const size_t resident = entry.residentData != nullptr ? entry.residentSize : 0;
  const size_t times = HasNameTimes(entry) ? SubEntryCountOf(entry) : 0;
  return entries_.Fits(1) && subEntries_.Fits(SubEntryCountOf(entry)) && nameTimes_.Fits(times) &&
         names_.Fits(names) && runs_.Fits(runs) && residentBytes_.Fits(resident) &&
         reparseTags_.Fits(entry.reparseTag != 0 ? 1 : 0);
}

// Appends without checking for room; AppendCatalogEntry must have passed EntryFits first. Offsets
// are taken before each append, so they mark where the new items begin.
SubEntry DeletedFileCatalog::CopySubEntry(const NameDraft& from) {
  SubEntry copy = from.Fields();
  const NameChar* name = from.name != nullptr ? from.name : EmptyText;
  const size_t length = NameLength(name);
  const bool narrow = IsNarrow(name, length);
  copy.nameAt = static_cast<uint32_t>(names_.Size());
  copy.narrowName = narrow ? 1 : 0;
  if (narrow) {
    // Two units to one, low byte first, and a 0 after the last unit: the
    // high byte of an odd name's last unit, or a unit of its own.
    const size_t pairs = length / 2;
    // "abc" is stored as 0x6261, 0x0063 and "abcd" as 0x6261, 0x6463, 0. Either way the last unit
    // has a zero high byte, which is how Name finds the end.
    NameChar* units = names_.Extend(pairs + 1);
    for (size_t k = 0; k < pairs; ++k)
      units[k] = static_cast<NameChar>(name[2 * k] | name[2 * k + 1] << 8);
    units[pairs] = length % 2 != 0 ? name[length - 1] : 0;
  } else {
    names_.Append(name, length + 1);
  }
  copy.extensionLength = ExtensionLengthOf(name, length);
  const size_t runs = RunCountOf(from);
  copy.runsAt = static_cast<uint32_t>(runs_.Size());
  if (runs > 0) runs_.Append(from.runs, runs);
  // Replaces the count copied from the draft, which may be negative or lack an array.
  copy.runCount = static_cast<int32_t>(runs);
  return copy;
}

// A wide name is returned in place from the store; a narrow one is unpacked into scratch, so that
// pointer holds only until scratch changes or goes away.
const NameChar* DeletedFileCatalog::Name(const SubEntry& sub, NameString& scratch) const {
  const NameChar* units = names_.Data() + sub.nameAt;
  if (sub.narrowName == 0) return units;
  size_t pairs = 0;
  while ((units[pairs] & 0xFF) != 0 && (units[pairs] >> 8) != 0) ++pairs;
  // A nonzero low byte in the stopping unit is the last unit of an odd name: 0x6261, 0x0063 gives
  // one pair plus one, length 3.
  const bool odd = (units[pairs] & 0xFF) != 0;
  scratch.resize(pairs * 2 + (odd ? 1 : 0));
  NameChar* out = &scratch[0];
  for (size_t k = 0; k < pairs; ++k) {
    out[2 * k] = static_cast<NameChar>(units[k] & 0xFF);
    out[2 * k + 1] = static_cast<NameChar>(units[k] >> 8);
  }
  if (odd) out[pairs * 2] = static_cast<NameChar>(units[pairs] & 0xFF);
  return scratch.c_str();
}

// The binary search relies on AppendCatalogEntry adding tags in rising entry order. 0 means no
// tag, as zero tags are not stored.
uint32_t DeletedFileCatalog::ReparseTagOf(int32_t entry) const {
  const ReparseTag* begin = reparseTags_.Data();
  const ReparseTag* end = begin + reparseTags_.Size();
  const ReparseTag* at = std::lower_bound(
      begin, end, entry, [](const ReparseTag& tag, int32_t wanted) { return tag.entry < wanted; });
  return at != end && at->entry == entry ? at->tag : 0;
}

const NameChar* DeletedFileCatalog::Extension(const SubEntry& sub, NameString& scratch) const {
  const NameChar* name = Name(sub, scratch);
  // Counts back from the end: "a.txt" has length 5 and extensionLength 3, giving "txt". With 0 it
  // points at the closing 0, an empty string.
  return name + NameLength(name) - sub.extensionLength;
}

NameString DeletedFileCatalog::NameText(const SubEntry& sub) const {
  NameString scratch;
  const NameChar* name = Name(sub, scratch);
  // Equal pointers mean the name was unpacked into scratch, which can be returned as it is;
  // otherwise the text is copied from the store.
  return name == scratch.c_str() ? scratch : NameString(name);
}

bool DeletedFileCatalog::AppendCatalogEntry(const EntryDraft& entry) {
  if (!EntryFits(entry)) {
    ++catalogLeftOut_;
    return false;
  }
  CatalogEntry copy = entry.Fields();
  SubEntry* first = nullptr;
  for (size_t i = 0; i < SubEntryCountOf(entry); ++i) {
    SubEntry* stored = subEntries_.AppendOne(CopySubEntry(entry.subEntries[i]));
    // Sub-entries are appended one after another, so the first pointer and the count describe them
    // all.
    if (first == nullptr) first = stored;
  }
  copy.subEntries = first;
  copy.subEntryCount = static_cast<int32_t>(SubEntryCountOf(entry));
  if (HasNameTimes(entry))
    copy.nameTimes = copy.subEntryCount > 0
                         ? nameTimes_.Append(entry.nameTimes, SubEntryCountOf(entry))
                         : nullptr;
  const bool resident = entry.residentData != nullptr && entry.residentSize > 0;
  copy.residentAt = static_cast<uint32_t>(residentBytes_.Size());
  if (resident) residentBytes_.Append(entry.residentData, entry.residentSize);
  copy.residentSize = resident ? entry.residentSize : 0;
  // Must run before catalogCount_ is raised: the count is still this entry's own index.
  if (entry.reparseTag != 0) reparseTags_.AppendOne({catalogCount_, entry.reparseTag});
  entries_.AppendOne(copy);
  ++catalogCount_;
  return true;
}

bool DeletedFileCatalog::AppendDirectoryRecord(const NameDraft& sub, uint64_t ownRecord,
                                               uint16_t ownSequence, bool inUse) {
  const size_t nameUnits = NameUnitsOf(sub);
  if (!directories_.Fits(1) || !directoryNames_.Fits(nameUnits)) {
    ++directoriesLeftOut_;
    return false;
  }
  DirectoryRecord record{};
  record.parentRecord = sub.parentRecord;
  record.parentSequence = sub.parentSequence;
  record.ownRecord = ownRecord;
  record.ownSequence = ownSequence;
  record.inUse = inUse ? 1 : 0;
  // nameUnits includes the closing 0, which StoreName adds again. Directory names stay unpacked,
  // so they can be read through the pointer directly.
  record.name = StoreName(directoryNames_, sub.name, nameUnits - 1);
  directories_.AppendOne(record);
  ++directoryCount_;
  return true;
}

const NameChar* ExtensionOf(const NameChar* name) {
  return name == nullptr ? EmptyText : ExtensionOf(name, NameLength(name));
}

uint8_t ExtensionLengthOf(const NameChar* name) {
  return name == nullptr ? 0 : ExtensionLengthOf(name, NameLength(name));
}

uint8_t ExtensionLengthOf(const NameChar* name, size_t length) {
  // Compared by address: EmptyText itself means no extension was found. A name ending in a dot
  // yields a pointer to its end and also gives 0.
  const NameChar* extension = ExtensionOf(name, length);
  // Within the name, below MaxExtensionSpan units from its end: the count
  // fits its byte.
  return extension == EmptyText ? 0 : static_cast<uint8_t>(name + length - extension);
}

// Searches from the end for the last dot. For "a.txt" dot stops at 2 and "txt" is returned;
// ".profile" gives "profile". The span includes the dot and must stay below 64, so an extension
// has at most 62 units.
const NameChar* ExtensionOf(const NameChar* name, size_t length) {
  size_t dot = length;
  while (dot > 0 && name[dot - 1] != u'.') --dot;
  if (dot == 0 || length - (dot - 1) >= MaxExtensionSpan) return EmptyText;
  return name + dot;
}
