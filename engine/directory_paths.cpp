#include "directory_paths.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "catalog.h"
#include "ntfs_layout.h"

namespace {

// The built paths: whole, for the children to build on, and cut to the
// path field, which the table's records point into.
std::vector<NameString> FullPaths;
std::vector<NameString> FieldPaths;
std::vector<uint8_t> Resolved;
// First slot from 1 upward of each directory record number.
std::unordered_map<uint64_t, int32_t> SlotOfRecord;

enum : uint8_t { NotVisited, Walking, Known, Unknown };

// The text "MFT %i" with a record number, as the list shows an unknown
// directory.
void FormatRecordFallback(uint64_t record, NameChar* buffer, size_t size) {
  char text[32];
  std::snprintf(text, sizeof text, "MFT %i",
                static_cast<int>(static_cast<int32_t>(record & ReferenceRecordMask)));
  CopyAsciiName(text, buffer, size);
}

// The first units of path that fit the path field, never half of a
// surrogate pair.
NameString FieldPathOf(const NameString& path) {
  size_t kept = 0;
  while (kept < path.size()) {
    const size_t units = CharacterUnits(path.data(), kept, path.size());
    if (kept + units > DirectoryPathSize - 1) break;
    kept += units;
  }
  return path.substr(0, kept);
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

void StorePath(int32_t slot, NameString path) {
  const auto at = static_cast<size_t>(slot);
  FullPaths[at] = std::move(path);
  FieldPaths[at] = FieldPathOf(FullPaths[at]);
  DirectoryTable[slot].path = FieldPaths[at].c_str();
  Resolved[at] = Known;
}

NameString ComponentOf(int32_t slot) {
  const DirectoryRecord& record = DirectoryTable[slot];
  if (record.name[0] != 0) return u"\\" + NameString(record.name);
  NameChar fallback[32];
  FormatRecordFallback(record.parentRecord, fallback, 32);
  return u"\\" + NameString(fallback);
}

// Walks up from slot to the root or to a directory whose path is settled,
// then settles every directory of the walk; a walk that meets a gone parent
// or comes back onto itself leaves them all unknown.
void Resolve(int32_t slot) {
  std::vector<int32_t> chain;
  int32_t current = slot;
  NameString base;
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
      StorePath(current, NameString());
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

bool FindDirectoryByRecord(uint64_t record, int32_t& slot, NameChar* name) {
  for (int32_t i = 1; i < DirectoryCount; ++i) {
    if (DirectoryTable[i].ownRecord != record) continue;
    slot = i;
    const NameChar* from = DirectoryTable[i].name;
    size_t length = 0;
    for (; length + 1 < DirectoryNameSize && from[length] != 0; ++length)
      name[length] = from[length];
    name[length] = 0;
    return true;
  }
  return false;
}

NameChar* LookupDirectoryPath(uint64_t record, NameChar* buffer) {
  if (record == RootDirectoryRecord) {
    CopyAsciiName("\\", buffer, DirectoryPathSize);
    return buffer;
  }
  const int32_t slot = (record & ParentReferenceStale) != 0 ? -1 : SlotOf(record);
  if (slot >= 0 && static_cast<size_t>(slot) < Resolved.size() &&
      Resolved[static_cast<size_t>(slot)] == Known) {
    const NameChar* path = DirectoryTable[slot].path;
    size_t length = 0;
    while (length < DirectoryPathSize - 1 && path[length] != 0) ++length;
    std::memcpy(buffer, path, length * sizeof(NameChar));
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
  FullPaths.assign(count, NameString());
  FieldPaths.assign(count, NameString());
  Resolved.assign(count, NotVisited);
  IndexSlots();
  for (int32_t slot = 1; slot < DirectoryCount; ++slot) Resolve(slot);
  MarkStaleParents();
}
