#include "catalog.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

CatalogEntry* Catalog = nullptr;
int32_t CatalogCount = 0;
int32_t CatalogLeftOut = 0;
char ScanDriveLetter = 0;

DirectoryRecord* DirectoryTable = nullptr;
int32_t DirectoryCount = 0;
int32_t DirectoriesLeftOut = 0;

namespace {

constexpr int MaxExtensionSpan = 64;  // name length minus the dot's index
const NameChar EmptyText[] = u"";

// Every store is reserved once, before a scan, and only appended to within
// its capacity afterwards, so the pointers into it stay valid and the scan
// never allocates.
template <typename T>
class Store {
 public:
  // The limit is what was asked for, even where an earlier, larger
  // reservation left more room.
  bool Reserve(size_t capacity) {
    items_.clear();
    limit_ = 0;
    if (capacity <= items_.capacity()) {
      limit_ = capacity;
      return true;
    }
    try {
      std::vector<T> fresh;
      fresh.reserve(capacity);
      items_.swap(fresh);
    } catch (const std::exception&) {  // bad_alloc, or length_error past max_size
      return false;
    }
    limit_ = capacity;
    return true;
  }
  bool Fits(size_t count) const { return count <= limit_ - items_.size(); }
  // Appends count items copied from data; caller checked Fits.
  T* Append(const T* data, size_t count) {
    const size_t at = items_.size();
    items_.insert(items_.end(), data, data + count);
    return items_.data() + at;
  }
  T* AppendOne(const T& item) { return Append(&item, 1); }
  void Clear() { items_.clear(); }
  T* Data() { return items_.data(); }

 private:
  std::vector<T> items_;
  size_t limit_ = 0;
};

Store<CatalogEntry> Entries;
Store<SubEntry> SubEntries;
Store<NameChar> Names;
Store<RunEntry> Runs;
Store<uint8_t> ResidentBytes;
Store<DirectoryRecord> Directories;
Store<NameChar> DirectoryNames;

size_t SubEntryCountOf(const CatalogEntry& entry) {
  return entry.subEntryCount > 0 ? static_cast<size_t>(entry.subEntryCount) : 0;
}

size_t RunCountOf(const SubEntry& sub) {
  return sub.runCount > 0 && sub.runs != nullptr ? static_cast<size_t>(sub.runCount) : 0;
}

size_t NameUnitsOf(const SubEntry& sub) { return NameLength(sub.name) + 1; }

bool EntryFits(const CatalogEntry& entry) {
  size_t names = 0, runs = 0;
  for (size_t i = 0; i < SubEntryCountOf(entry); ++i) {
    names += NameUnitsOf(entry.subEntries[i]);
    runs += RunCountOf(entry.subEntries[i]);
  }
  const size_t resident = entry.residentData != nullptr ? entry.residentSize : 0;
  return Entries.Fits(1) && SubEntries.Fits(SubEntryCountOf(entry)) && Names.Fits(names) &&
         Runs.Fits(runs) && ResidentBytes.Fits(resident);
}

const NameChar* StoreName(Store<NameChar>& store, const NameChar* name) {
  const NameChar* from = name != nullptr ? name : EmptyText;
  return store.Append(from, NameLength(from) + 1);
}

SubEntry CopySubEntry(const SubEntry& from) {
  SubEntry copy = from;
  copy.name = StoreName(Names, from.name);
  copy.extension = ExtensionOf(copy.name);
  const size_t runs = RunCountOf(from);
  copy.runs = runs > 0 ? Runs.Append(from.runs, runs) : nullptr;
  copy.runCount = static_cast<int32_t>(runs);
  return copy;
}

}  // namespace

namespace {
// A damaged boot sector can claim any MFT size: the budgets saturate rather
// than wrap to a small number.
size_t Add(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }
size_t Times(size_t a, size_t b) { return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b; }
}  // namespace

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

bool ReserveCatalogUpTo(uint64_t recordCount) {
  constexpr uint64_t Smallest = 1024;
  for (uint64_t records = recordCount;; records /= 2) {
    if (ReserveCatalog(CatalogLimitsFor(records))) return true;
    if (records <= Smallest) return false;
  }
}

bool ReserveCatalog(const CatalogLimits& limits) {
  ClearCatalog();
  ClearDirectoryTable();
  const bool reserved = Entries.Reserve(limits.entries) && SubEntries.Reserve(limits.subEntries) &&
                        Names.Reserve(limits.nameUnits) && Runs.Reserve(limits.runs) &&
                        ResidentBytes.Reserve(limits.residentBytes) &&
                        Directories.Reserve(limits.directories) &&
                        DirectoryNames.Reserve(limits.directories * 64 + 4096);
  Catalog = Entries.Data();
  DirectoryTable = Directories.Data();
  return reserved;
}

void ClearCatalog() {
  Entries.Clear();
  SubEntries.Clear();
  Names.Clear();
  Runs.Clear();
  ResidentBytes.Clear();
  CatalogCount = 0;
  CatalogLeftOut = 0;
}

void ClearDirectoryTable() {
  Directories.Clear();
  DirectoryNames.Clear();
  DirectoryCount = 0;
  DirectoriesLeftOut = 0;
}

bool AppendCatalogEntry(const CatalogEntry& entry) {
  if (!EntryFits(entry)) {
    ++CatalogLeftOut;
    return false;
  }
  CatalogEntry copy = entry;
  SubEntry* first = nullptr;
  for (size_t i = 0; i < SubEntryCountOf(entry); ++i) {
    SubEntry* stored = SubEntries.AppendOne(CopySubEntry(entry.subEntries[i]));
    if (first == nullptr) first = stored;
  }
  copy.subEntries = first;
  copy.subEntryCount = static_cast<int32_t>(SubEntryCountOf(entry));
  const bool resident = entry.residentData != nullptr && entry.residentSize > 0;
  copy.residentData =
      resident ? ResidentBytes.Append(entry.residentData, entry.residentSize) : nullptr;
  copy.residentSize = resident ? entry.residentSize : 0;
  Entries.AppendOne(copy);
  Catalog = Entries.Data();
  ++CatalogCount;
  return true;
}

bool AppendDirectoryRecord(const SubEntry& sub, uint16_t ownSequence, bool inUse) {
  const size_t nameUnits = NameUnitsOf(sub);
  if (!Directories.Fits(1) || !DirectoryNames.Fits(nameUnits)) {
    ++DirectoriesLeftOut;
    return false;
  }
  DirectoryRecord record{};
  record.parentRecord = sub.parentRecord;
  record.parentSequence = sub.parentSequence;
  record.ownRecord = sub.ownRecord;
  record.ownSequence = ownSequence;
  record.inUse = inUse ? 1 : 0;
  record.name = StoreName(DirectoryNames, sub.name);
  Directories.AppendOne(record);
  DirectoryTable = Directories.Data();
  ++DirectoryCount;
  return true;
}

const NameChar* ExtensionOf(const NameChar* name) {
  if (name == nullptr) return EmptyText;
  const size_t length = NameLength(name);
  size_t dot = length;
  while (dot > 0 && name[dot - 1] != u'.') --dot;
  if (dot == 0 || length - (dot - 1) >= MaxExtensionSpan) return EmptyText;
  return name + dot;
}
