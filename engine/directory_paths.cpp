#include "directory_paths.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "catalog.h"
#include "ntfs_layout.h"
#include "scan_pipeline.h"

namespace {

enum : uint8_t { NotVisited, Walking, Known, Unknown };

// Fewer entries than this per thread are marked sooner by one thread.
constexpr int32_t MinEntriesPerThread = 16384;

// Of each slot, once the paths are built: whether its path is known, and the
// slot of its parent (RootParent when the parent is the root).
constexpr int32_t RootParent = -1;

// The text "MFT %i" with a record number, as the list shows an unknown
// directory.
NameString RecordFallback(uint64_t record) {
  char text[32];
  std::snprintf(text, sizeof text, "MFT %i",
                static_cast<int>(static_cast<int32_t>(record & ReferenceRecordMask)));
  return AsciiName(text);
}

bool ReferenceMatches(const DirectoryRecord& directory, uint16_t referenceSequence) {
  return directory.inUse ? directory.ownSequence == referenceSequence
                         : SequenceBeforeFree(directory.ownSequence) == referenceSequence;
}

int32_t SlotOf(const DirectoryPathIndex& index, uint64_t record) {
  return index.slotOfRecord.Find(record);
}

// A slot that names itself as its parent (the name of an index root's entry,
// which the scan gives the directory's own number, or damage) can settle no
// path: it yields the number to a slot that names the directory itself,
// wherever in the table that lies.
bool NamesItsOwnParent(const DirectoryRecord& record) {
  return record.parentRecord == record.ownRecord && record.ownRecord != RootDirectoryRecord;
}

void IndexSlots(const DeletedFileCatalog& catalog, DirectoryPathIndex& index) {
  const DirectoryRecord* table = catalog.DirectoryTable();
  const int32_t count = catalog.DirectoryCount();
  index.slotOfRecord.Reset(static_cast<size_t>(count > 0 ? count : 0));
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < count; ++i)
      if (NamesItsOwnParent(table[i]) == (pass == 1))
        index.slotOfRecord.Insert(table[i].ownRecord, i);
}

// The parent a directory's reference names: the root, a slot, or none (the
// parent is gone or is another directory now).
enum class Parent { Root, Slot, Gone };
Parent ParentOf(const DeletedFileCatalog& catalog, const DirectoryRecord& record, int32_t& slot) {
  if (record.parentRecord == RootDirectoryRecord) return Parent::Root;
  slot = SlotOf(catalog.directoryPaths, record.parentRecord);
  if (slot < 0 || !ReferenceMatches(catalog.DirectoryTable()[slot], record.parentSequence))
    return Parent::Gone;
  return Parent::Slot;
}

// Walks up from slot to the root or to a directory already settled, then
// settles every directory of the walk; a walk that meets a gone parent or
// comes back onto itself leaves them all unknown. Each slot is walked once.
void Resolve(DeletedFileCatalog& catalog, int32_t slot, std::vector<int32_t>& chain) {
  const DirectoryRecord* table = catalog.DirectoryTable();
  std::vector<uint8_t>& resolved = catalog.directoryPaths.resolved;
  std::vector<int32_t>& parentSlot = catalog.directoryPaths.parentSlot;
  chain.clear();
  int32_t current = slot;
  bool known = false;
  while (true) {
    const uint8_t state = resolved[static_cast<size_t>(current)];
    if (state == Known) {
      known = true;
      break;
    }
    if (state == Unknown || state == Walking) break;
    if (table[current].ownRecord == RootDirectoryRecord) {
      // The root in the table ends every path above it, with no name.
      resolved[static_cast<size_t>(current)] = Known;
      parentSlot[static_cast<size_t>(current)] = RootParent;
      known = true;
      break;
    }
    resolved[static_cast<size_t>(current)] = Walking;
    chain.push_back(current);
    int32_t parent = -1;
    const Parent kind = ParentOf(catalog, table[current], parent);
    parentSlot[static_cast<size_t>(current)] = kind == Parent::Slot ? parent : RootParent;
    if (kind == Parent::Root) {
      known = true;
      break;
    }
    if (kind == Parent::Gone) break;
    current = parent;
  }
  for (int32_t walked : chain) resolved[static_cast<size_t>(walked)] = known ? Known : Unknown;
}

// One directory's part of a path: a backslash and its name, or for an
// unnamed directory the fallback text of its parent's number.
void AppendComponent(const DirectoryRecord& record, NameString& path) {
  path += u'\\';
  if (record.name[0] != 0) {
    path += record.name;
    return;
  }
  path += RecordFallback(record.parentRecord);
}

// The path of a settled slot: its ancestors' names from the farthest down,
// then its own. The root in the table adds nothing.
void BuildPath(const DeletedFileCatalog& catalog, int32_t slot, NameString& path) {
  const DirectoryRecord* table = catalog.DirectoryTable();
  const std::vector<int32_t>& parentSlot = catalog.directoryPaths.parentSlot;
  std::vector<int32_t> chain;
  for (int32_t at = slot; at != RootParent; at = parentSlot[static_cast<size_t>(at)]) {
    if (table[at].ownRecord == RootDirectoryRecord) break;
    chain.push_back(at);
  }
  size_t length = 0;
  for (int32_t at : chain) length += 1 + NameLength(table[at].name) + 16;
  path.clear();
  path.reserve(length);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) AppendComponent(table[*it], path);
}

// A catalogued name whose directory record holds another directory now
// keeps its number but is marked, so that no lookup finds that directory.
// Marks the names of entries first to end - 1.
void MarkStaleParents(DeletedFileCatalog& catalog, int32_t first, int32_t end) {
  const DirectoryRecord* table = catalog.DirectoryTable();
  // Names of one directory mostly follow each other: the last lookup is
  // kept, as each lookup of the table is a cache miss.
  uint64_t lastRecord = RootDirectoryRecord;
  int32_t lastSlot = -1;
  for (int32_t e = first; e < end; ++e) {
    CatalogEntry& entry = catalog.Catalog()[e];
    for (int32_t s = 0; s < entry.subEntryCount; ++s) {
      SubEntry& sub = entry.subEntries[s];
      if ((sub.parentRecord & ParentReferenceStale) != 0) continue;
      if (sub.parentRecord != lastRecord) {
        lastRecord = sub.parentRecord;
        lastSlot = SlotOf(catalog.directoryPaths, sub.parentRecord);
      }
      const int32_t slot = lastSlot;
      const bool root = sub.parentRecord == RootDirectoryRecord;
      if (slot >= 0 && !root && !ReferenceMatches(table[slot], sub.parentSequence))
        sub.parentRecord |= ParentReferenceStale;
    }
  }
}

// Each entry's names are its own: at a million records the pass over them
// takes milliseconds, so it is shared among threads, each taking
// a run of entries. A thread that cannot be started leaves its run to this
// one.
void MarkAllStaleParents(DeletedFileCatalog& catalog) {
  const int32_t entries = catalog.CatalogCount();
  int32_t threads = AfterScanThreads();
  if (threads > entries / MinEntriesPerThread) threads = entries / MinEntriesPerThread;
  if (threads <= 1) {
    MarkStaleParents(catalog, 0, entries);
    return;
  }
  const int32_t share = entries / threads;
  std::vector<std::thread> helpers;
  int32_t handedOn = share;  // entries from here on are still to be marked
  try {
    helpers.reserve(static_cast<size_t>(threads - 1));
    for (int32_t t = 1; t < threads; ++t) {
      const int32_t end = t + 1 == threads ? entries : handedOn + share;
      helpers.emplace_back([&catalog, handedOn, end] { MarkStaleParents(catalog, handedOn, end); });
      handedOn = end;
    }
  } catch (const std::exception&) {
  }
  MarkStaleParents(catalog, 0, share);
  MarkStaleParents(catalog, handedOn, entries);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

const NameChar* LookupDirectoryPath(const DeletedFileCatalog& catalog, uint64_t record,
                                    NameString& path) {
  if (record == RootDirectoryRecord) {
    path.assign(1, u'\\');
    return path.c_str();
  }
  const int32_t slot = PathSlotOf(catalog, record);
  if (slot >= 0) {
    BuildPath(catalog, slot, path);
  } else {
    path = RecordFallback(record);
  }
  return path.c_str();
}

int32_t PathSlotOf(const DeletedFileCatalog& catalog, uint64_t record) {
  if (record == RootDirectoryRecord || (record & ParentReferenceStale) != 0) return -1;
  const std::vector<uint8_t>& resolved = catalog.directoryPaths.resolved;
  const int32_t slot = SlotOf(catalog.directoryPaths, record);
  if (slot < 0 || static_cast<size_t>(slot) >= resolved.size() ||
      resolved[static_cast<size_t>(slot)] != Known)
    return -1;
  return slot;
}

void BuildDirectoryPaths(DeletedFileCatalog& catalog) {
  const int32_t directories = catalog.DirectoryCount();
  const auto count = static_cast<size_t>(directories > 0 ? directories : 0);
  DirectoryPathIndex& index = catalog.directoryPaths;
  index.resolved.assign(count, NotVisited);
  index.parentSlot.assign(count, RootParent);
  IndexSlots(catalog, index);
  std::vector<int32_t> chain;
  for (int32_t slot = 0; slot < directories; ++slot) Resolve(catalog, slot, chain);
  MarkAllStaleParents(catalog);
}
