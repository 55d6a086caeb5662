#pragma once
// The deleted-file catalogue and the directory table: the data model that
// the scan fills and everything after it reads, one object per scan. The
// stores behind the entries are sized before a scan, from what the MFT's
// size allows, so the scan itself allocates nothing; an entry that still
// does not fit is counted in CatalogLeftOut, never dropped silently.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "name_text.h"
#include "ntfs_layout.h"
#include "record_slot_table.h"
#include "run_list.h"

static_assert(MaxMftRecordSize <= UINT16_MAX, "a resident value's size fits CatalogEntry");

// RecoveryStatus values.
constexpr uint16_t StatusNotAnalysed = 0;
constexpr uint16_t StatusIntact = 1;
constexpr uint16_t StatusDestroyed = 2;

// Attribute flags of a file's unnamed $DATA that decide how its clusters
// become its bytes.
constexpr uint16_t DataCompressed = 0x0001;
constexpr uint16_t DataEncrypted = 0x4000;
constexpr uint16_t DataSparse = 0x8000;

// The times of a $FILE_NAME value.
struct NameTimes {
  uint64_t creationTime;      // FILETIME
  uint64_t modificationTime;  // FILETIME
  uint64_t accessTime;        // FILETIME
};

// One named file of a deleted record: one row of the deleted-file list.
// Its name and runs lie in the catalogue's stores, found by their place
// there (DeletedFileCatalog::Name, Runs): 32-bit places instead of pointers
// keep it at 48 bytes, and a million-record volume holds hundreds of
// thousands of these. A name's own times are kept with its entry
// (CatalogEntry::nameTimes), and only where they are shown.
struct SubEntry {
  // The fields lie widest first, so that no padding is left between them.
  uint64_t dataSize;  // bytes
  // Of a non-resident $DATA: NTFS reads the bytes from here to dataSize as
  // zeros, whatever the clusters hold (a preallocated or half-written file).
  uint64_t initializedSize;
  uint64_t parentRecord;  // MFT record number of the directory that held the name,
                          // with ParentReferenceStale once that record is known
                          // to hold another directory
  // MFT record number the name came from. NTFS numbers at most 2^32 - 1
  // records; the scan catalogues no record past that.
  uint32_t ownRecord;
  int32_t runCount;
  uint32_t nameAt;          // the name's first unit in the name store
  uint32_t runsAt;          // the first of its runCount runs in the run store
  uint16_t RecoveryStatus;  // StatusNotAnalysed, StatusIntact or StatusDestroyed
  uint16_t parentSequence;  // sequence number of that directory's reference
  // Units of the extension at the end of the name; 0 for none. Kept as a
  // count rather than a pointer.
  uint8_t extensionLength;
  uint8_t isDirectory;
  uint8_t hasInitializedSize;  // 0: every byte up to dataSize is the clusters'
  // Every unit of the name is below 0x100: it is stored one byte a unit
  // (most names are), two of them to a unit of the name store.
  uint8_t narrowName;
};

// A named file as the decoder, the join of extension records or a builder
// makes it, before the catalogue copies it in: its name and runs are in the
// maker's own storage. It is no SubEntry to the code that reads the
// catalogue (whose places would lead into the catalogue's stores).
struct NameDraft : private SubEntry {
  using SubEntry::dataSize;
  using SubEntry::extensionLength;
  using SubEntry::hasInitializedSize;
  using SubEntry::initializedSize;
  using SubEntry::isDirectory;
  using SubEntry::ownRecord;
  using SubEntry::parentRecord;
  using SubEntry::parentSequence;
  using SubEntry::RecoveryStatus;
  using SubEntry::runCount;
  const NameChar* name;  // 0-terminated, the units as the volume holds them
  const RunEntry* runs;  // runCount runs

  // The fields the catalogue copies as they are.
  const SubEntry& Fields() const { return *this; }

  // The tail of name after its last ".", or "".
  const NameChar* Extension() const {
    return name == nullptr ? u"" : name + NameLength(name) - extensionLength;
  }
};

// The analysis worker judges names while the window repaints their rows from
// its own thread, so the status is read and written whole, without a lock.
inline uint16_t LoadRecoveryStatus(const SubEntry& sub) {
  return __atomic_load_n(&sub.RecoveryStatus, __ATOMIC_RELAXED);
}
inline void StoreRecoveryStatus(SubEntry& sub, uint16_t status) {
  __atomic_store_n(&sub.RecoveryStatus, status, __ATOMIC_RELAXED);
}

// Set in SubEntry::parentRecord by BuildDirectoryPaths when the directory
// record of that number no longer is the name's parent (its sequence number
// moved on): the lookup then gives the fallback text with the number below.
constexpr uint64_t ParentReferenceStale = uint64_t{1} << 63;

// One deleted MFT record. Its resident bytes and reparse tag lie in the
// catalogue (DeletedFileCatalog::ResidentData, ReparseTagOf), so that it
// takes 48 bytes.
struct CatalogEntry {
  // Widest fields first, as in SubEntry.
  SubEntry* subEntries;  // subEntryCount names
  // The times of its $STANDARD_INFORMATION, which NTFS updates on every
  // write and Explorer shows, when it has one (hasStandardTimes). A name's
  // own times are those of its $FILE_NAME, updated only on create, rename
  // or move: they are shown only for a record without standard times, and
  // kept only for one, in the place of the first standard time.
  union {
    uint64_t standardCreationTime;  // FILETIME, with hasStandardTimes
    // Without hasStandardTimes: the times of each name, subEntryCount of
    // them in the order of subEntries; null when none are known.
    const NameTimes* nameTimes;
  };
  uint64_t standardModificationTime;  // FILETIME
  uint64_t standardAccessTime;        // FILETIME
  int32_t subEntryCount;
  // residentSize bytes of a resident $DATA value, copied as the scan found
  // them, from here in the catalogue's store: a freed record can be taken
  // for a new file before this one is recovered, and the bytes would be
  // gone. 0 bytes for none.
  uint32_t residentAt;
  uint16_t residentSize;         // a resident value lies within one record
  uint16_t sequenceNumber;       // of the record as it was scanned
  uint16_t dataFlags;            // DataCompressed, DataEncrypted, DataSparse
  uint8_t compressionUnitShift;  // clusters per compression unit, as a power of two
  uint8_t isResident : 1;
  uint8_t hasAttributeList : 1;  // runs may continue in extension records
  uint8_t hasStandardTimes : 1;
};

// A deleted record as its maker built it: its names are drafts, in the
// maker's storage, and so are its resident bytes and names' times.
struct EntryDraft : private CatalogEntry {
  using CatalogEntry::compressionUnitShift;
  using CatalogEntry::dataFlags;
  using CatalogEntry::hasAttributeList;
  using CatalogEntry::hasStandardTimes;
  using CatalogEntry::isResident;
  using CatalogEntry::nameTimes;
  using CatalogEntry::residentSize;
  using CatalogEntry::sequenceNumber;
  using CatalogEntry::standardAccessTime;
  using CatalogEntry::standardCreationTime;
  using CatalogEntry::standardModificationTime;
  using CatalogEntry::subEntryCount;
  const NameDraft* subEntries;  // subEntryCount names
  const uint8_t* residentData;  // residentSize bytes; null for none
  uint32_t reparseTag;          // of its $REPARSE_POINT; 0 without one

  // The fields the catalogue copies as they are (subEntries null there).
  const CatalogEntry& Fields() const { return *this; }
};

// Hundreds of thousands of each make up most of a large scan's memory: a
// field added or moved shows here.
static_assert(sizeof(SubEntry) == 48, "SubEntry grew");
static_assert(sizeof(void*) != 8 || sizeof(CatalogEntry) == 48, "CatalogEntry grew");

// The reparse tag of a file that Windows' Compact or CompactOS compressed
// (Windows Overlay Filter): its data is in the named stream
// "WofCompressedData" or a WIM file, its unnamed $DATA a sparse stand-in.
constexpr uint32_t WofReparseTag = 0x80000017u;

// One directory name met by the scan.
struct DirectoryRecord {
  uint64_t parentRecord;
  uint64_t ownRecord;
  const NameChar* name;  // in the directory table's own store
  uint16_t parentSequence;
  uint16_t ownSequence;  // as the record holds it
  uint8_t inUse;         // 0 for a deleted directory record
};

// How much the stores hold; set by DeletedFileCatalog::Reserve before a scan.
struct CatalogLimits {
  size_t entries;
  size_t subEntries;  // also the names' own times
  size_t nameUnits;
  size_t runs;
  size_t residentBytes;
  size_t directories;
};

// Grows only within the capacity reserved before a scan, so that pointers
// into it stay valid and the scan never allocates. The room is left
// untouched until it is used, so that room asked for costs no memory. Holds
// plain values only (copied as bytes).
template <typename T>
class CatalogStore {
  static_assert(std::is_trivially_copyable<T>::value, "a store copies its items as bytes");

 public:
  // The limit is what was asked for, even where an earlier, larger
  // reservation left more room. False when the memory cannot be had.
  bool Reserve(size_t capacity);
  bool Fits(size_t count) const { return count <= limit_ - size_; }
  // Appends count items copied from data; caller checked Fits.
  T* Append(const T* data, size_t count) {
    T* at = Extend(count);
    if (count > 0) std::memcpy(at, data, count * sizeof(T));
    return at;
  }
  T* AppendOne(const T& item) { return Append(&item, 1); }
  // Appends count items for the caller to fill; caller checked Fits.
  T* Extend(size_t count) {
    T* at = items_.get() + size_;
    size_ += count;
    return at;
  }
  size_t Size() const { return size_; }
  void Clear() { size_ = 0; }
  T* Data() { return items_.get(); }
  const T* Data() const { return items_.get(); }

 private:
  std::unique_ptr<T[]> items_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t limit_ = 0;
};

// What BuildDirectoryPaths settles of the directory table, kept with it for
// every later lookup.
struct DirectoryPathIndex {
  std::vector<uint8_t> resolved;    // of each slot: whether its path is known
  std::vector<int32_t> parentSlot;  // of each slot: its parent's slot, or -1 for the root
  RecordSlotTable slotOfRecord;     // the slot that names a record number
};

// The catalogue and the directory table of one scan. Empty when made; the
// scan reserves and fills it, and afterwards only the analysis changes it
// (RecoveryStatus) and BuildDirectoryPaths (stale parent references).
class DeletedFileCatalog {
 public:
  CatalogEntry* Catalog() { return entries_.Data(); }  // CatalogCount entries, in scan order
  const CatalogEntry* Catalog() const { return entries_.Data(); }
  int32_t CatalogCount() const { return catalogCount_; }
  // Deleted records the stores had no room for.
  int32_t CatalogLeftOut() const { return catalogLeftOut_; }

  DirectoryRecord* DirectoryTable() { return directories_.Data(); }
  const DirectoryRecord* DirectoryTable() const { return directories_.Data(); }
  int32_t DirectoryCount() const { return directoryCount_; }
  // Directory names the directory table had no room for.
  int32_t DirectoriesLeftOut() const { return directoriesLeftOut_; }

  // Sizes the stores for at least limits; the only place that allocates.
  // Empties the catalogue and the directory table. False when the memory
  // cannot be had (the stores then keep what they had, emptied).
  bool Reserve(const CatalogLimits& limits);

  // Reserves for recordCount records, or for as many as memory allows when
  // that fails (halving down to 1024): the records past them are then
  // counted as left out rather than lost. False when not even that can be
  // had.
  bool ReserveUpTo(uint64_t recordCount);

  // Empties the catalogue (entries and left-out count). The directory table
  // is left alone.
  void ClearCatalog();

  // Empties the directory table.
  void ClearDirectoryTable();

  // Copies entry, its names, runs and resident bytes into the stores and
  // appends it at slot CatalogCount. False (nothing stored, CatalogLeftOut
  // raised) when it does not fit.
  bool AppendCatalogEntry(const EntryDraft& entry);

  // Appends a directory record made of the name's parent and own record
  // numbers and its name; false (DirectoriesLeftOut raised) when it does
  // not fit.
  bool AppendDirectoryRecord(const NameDraft& sub, uint16_t ownSequence, bool inUse) {
    return AppendDirectoryRecord(sub, sub.ownRecord, ownSequence, inUse);
  }
  // The same with the directory's own record number given whole.
  bool AppendDirectoryRecord(const NameDraft& sub, uint64_t ownRecord, uint16_t ownSequence,
                             bool inUse);

  // The name of a catalogued sub-entry, 0-terminated: in the store itself,
  // or made again in scratch from its bytes; valid while scratch is
  // unchanged.
  const NameChar* Name(const SubEntry& sub, NameString& scratch) const;
  // The tail of that name after its last ".", or "", in the same storage.
  const NameChar* Extension(const SubEntry& sub, NameString& scratch) const;
  NameString NameText(const SubEntry& sub) const;
  // The runCount runs of a catalogued sub-entry; null for none.
  const RunEntry* Runs(const SubEntry& sub) const {
    return sub.runCount > 0 ? runs_.Data() + sub.runsAt : nullptr;
  }
  // The residentSize resident bytes of a catalogued entry; null for none.
  const uint8_t* ResidentData(const CatalogEntry& entry) const {
    return entry.residentSize > 0 ? residentBytes_.Data() + entry.residentAt : nullptr;
  }
  // The reparse tag of catalogue entry entry; 0 for none.
  uint32_t ReparseTagOf(int32_t entry) const;

  // Counts a deleted file that could not be catalogued (its record number
  // lies past what a name keeps) in CatalogLeftOut.
  void CountLeftOut() { ++catalogLeftOut_; }

  // BuildDirectoryPaths' result; empty until it has run.
  DirectoryPathIndex directoryPaths;

 private:
  bool EntryFits(const EntryDraft& entry) const;
  static bool HasNameTimes(const EntryDraft& entry) {
    return !entry.hasStandardTimes && entry.nameTimes != nullptr;
  }
  SubEntry CopySubEntry(const NameDraft& from);

  CatalogStore<CatalogEntry> entries_;
  CatalogStore<SubEntry> subEntries_;
  CatalogStore<NameTimes> nameTimes_;
  // Names whose units all lie below 0x100 two units to a store unit, low
  // byte first; all others as they are.
  CatalogStore<NameChar> names_;
  CatalogStore<RunEntry> runs_;
  CatalogStore<uint8_t> residentBytes_;
  // Few records carry a reparse point: their tags, by entry, in entry order.
  struct ReparseTag {
    int32_t entry;
    uint32_t tag;
  };
  CatalogStore<ReparseTag> reparseTags_;
  CatalogStore<DirectoryRecord> directories_;
  CatalogStore<NameChar> directoryNames_;
  int32_t catalogCount_ = 0;
  int32_t catalogLeftOut_ = 0;
  int32_t directoryCount_ = 0;
  int32_t directoriesLeftOut_ = 0;
};

// The limits that a scan of an MFT of recordCount records needs.
CatalogLimits CatalogLimitsFor(uint64_t recordCount);

// The extension of a name: the units after its last "." when the name holds
// one and the name's length minus the dot's index is below 64; otherwise "".
const NameChar* ExtensionOf(const NameChar* name);
// The same for a name of length units, counted already.
const NameChar* ExtensionOf(const NameChar* name, size_t length);
// The length of that extension in units, as SubEntry keeps it.
uint8_t ExtensionLengthOf(const NameChar* name);
uint8_t ExtensionLengthOf(const NameChar* name, size_t length);
