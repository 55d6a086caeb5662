#include "directory_paths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog.h"
#include "ntfs_layout.h"

namespace {

// The built paths: whole, for the children to build on, and cut to the
// path field, which the table's records point into.
std::vector<std::string> FullPaths;
std::vector<std::string> FieldPaths;
std::vector<uint8_t> Resolved;
// First slot from 1 upward of each directory record number.
std::unordered_map<uint64_t, int32_t> SlotOfRecord;

enum : uint8_t { NotVisited, Walking, Known, Unknown };

// The text "MFT %i" with a record number, as the list shows an unknown
// directory.
void FormatRecordFallback(uint64_t record, char* buffer, size_t size) {
  std::snprintf(buffer, size, "MFT %i",
                static_cast<int>(static_cast<int32_t>(record & ReferenceRecordMask)));
}

uint16_t SequenceBefore(uint16_t sequence) { return sequence == 1 ? 0xFFFF : sequence - 1; }

bool ReferenceMatches(const DirectoryRecord& directory, uint16_t referenceSequence) {
  return directory.inUse ? directory.ownSequence == referenceSequence
                         : SequenceBefore(directory.ownSequence) == referenceSequence;
}

int32_t SlotOf(uint64_t record) {
  auto found = SlotOfRecord.find(record);
  return found == SlotOfRecord.end() ? -1 : found->second;
}

void IndexSlots() {
  SlotOfRecord.clear();
  SlotOfRecord.reserve(static_cast<size_t>(DirectoryCount));
  for (int32_t i = 1; i < DirectoryCount; ++i) SlotOfRecord.emplace(DirectoryTable[i].ownRecord, i);
}

// The slot of the parent a directory's reference names, or -1 (the root,
// or a parent that is gone).
enum class Parent { Root, Slot, Gone };
Parent ParentOf(const DirectoryRecord& record, int32_t& slot) {
  if (record.parentRecord == RootDirectoryRecord) return Parent::Root;
  slot = SlotOf(record.parentRecord);
  if (slot < 0 || !ReferenceMatches(DirectoryTable[slot], record.parentSequence))
    return Parent::Gone;
  return Parent::Slot;
}

void StorePath(int32_t slot, std::string path) {
  const auto at = static_cast<size_t>(slot);
  FullPaths[at] = std::move(path);
  FieldPaths[at] = FullPaths[at].substr(0, DirectoryPathSize - 1);
  DirectoryTable[slot].path = FieldPaths[at].c_str();
  Resolved[at] = Known;
}

std::string ComponentOf(int32_t slot) {
  const DirectoryRecord& record = DirectoryTable[slot];
  if (record.name[0] != 0) return std::string("\\") + record.name;
  char fallback[32];
  FormatRecordFallback(record.parentRecord, fallback, sizeof(fallback));
  return std::string("\\") + fallback;
}

// Walks up from slot to the root or to a directory whose path is settled,
// then settles every directory of the walk; a walk that meets a gone parent
// or comes back onto itself leaves them all unknown.
void Resolve(int32_t slot) {
  std::vector<int32_t> chain;
  int32_t current = slot;
  std::string base;
  bool known = false;
  while (true) {
    const uint8_t state = Resolved[static_cast<size_t>(current)];
    if (state == Known) {
      base = FullPaths[static_cast<size_t>(current)];
      known = true;
      break;
    }
    if (state == Unknown || state == Walking) break;
    if (DirectoryTable[current].ownRecord == RootDirectoryRecord) {
      StorePath(current, "");
      known = true;
      break;
    }
    Resolved[static_cast<size_t>(current)] = Walking;
    chain.push_back(current);
    int32_t parent = -1;
    const Parent kind = ParentOf(DirectoryTable[current], parent);
    if (kind == Parent::Root) {
      known = true;
      break;
    }
    if (kind == Parent::Gone) break;
    current = parent;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (known) {
      base += ComponentOf(*it);
      StorePath(*it, base);
    } else {
      Resolved[static_cast<size_t>(*it)] = Unknown;
    }
  }
}

// A catalogued name whose directory record holds another directory now
// keeps its number but is marked, so that no lookup finds that directory.
void MarkStaleParents() {
  for (int32_t e = 0; e < CatalogCount; ++e) {
    CatalogEntry& entry = Catalog[e];
    for (int32_t s = 0; s < entry.subEntryCount; ++s) {
      SubEntry& sub = entry.subEntries[s];
      if ((sub.parentRecord & ParentReferenceStale) != 0) continue;
      const int32_t slot = SlotOf(sub.parentRecord);
      const bool root = sub.parentRecord == RootDirectoryRecord;
      if (slot >= 0 && !root && !ReferenceMatches(DirectoryTable[slot], sub.parentSequence))
        sub.parentRecord |= ParentReferenceStale;
    }
  }
}

}  // namespace

bool FindDirectoryByRecord(uint64_t record, int32_t& slot, char* name) {
  for (int32_t i = 1; i < DirectoryCount; ++i) {
    if (DirectoryTable[i].ownRecord != record) continue;
    slot = i;
    std::snprintf(name, DirectoryNameSize, "%s", DirectoryTable[i].name);
    return true;
  }
  return false;
}

char* LookupDirectoryPath(uint64_t record, char* buffer) {
  if (record == RootDirectoryRecord) {
    std::strcpy(buffer, "\\");
    return buffer;
  }
  const int32_t slot = (record & ParentReferenceStale) != 0 ? -1 : SlotOf(record);
  if (slot >= 0 && static_cast<size_t>(slot) < Resolved.size() &&
      Resolved[static_cast<size_t>(slot)] == Known) {
    const char* path = DirectoryTable[slot].path;
    size_t length = strnlen(path, DirectoryPathSize - 1);
    std::memcpy(buffer, path, length);
    buffer[length] = 0;
  } else {
    FormatRecordFallback(record, buffer, DirectoryPathSize);
  }
  return buffer;
}

void BuildDirectoryPaths() {
  if (DirectoryCount < 2) {
    SlotOfRecord.clear();
    Resolved.clear();
    return;
  }
  const auto count = static_cast<size_t>(DirectoryCount);
  FullPaths.assign(count, std::string());
  FieldPaths.assign(count, std::string());
  Resolved.assign(count, NotVisited);
  IndexSlots();
  for (int32_t slot = 1; slot < DirectoryCount; ++slot) Resolve(slot);
  MarkStaleParents();
}
