#include "directory_paths.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "catalog.h"
#include "ntfs_layout.h"

namespace {

enum : uint8_t { NotVisited, Walking, Known, Unknown };

// Of each slot, once the paths are built: whether its path is known, and the
// slot of its parent (RootParent when the parent is the root).
constexpr int32_t RootParent = -1;
std::vector<uint8_t> Resolved;
std::vector<int32_t> ParentSlot;
// The slot of each directory record number that names it.
std::unordered_map<uint64_t, int32_t> SlotOfRecord;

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

int32_t SlotOf(uint64_t record) {
  auto found = SlotOfRecord.find(record);
  return found == SlotOfRecord.end() ? -1 : found->second;
}

// A slot that names itself as its parent (the name of an index root's entry,
// which the scan gives the directory's own number, or damage) can settle no
// path: it yields the number to a slot that names the directory itself,
// wherever in the table that lies.
bool NamesItsOwnParent(const DirectoryRecord& record) {
  return record.parentRecord == record.ownRecord && record.ownRecord != RootDirectoryRecord;
}

void IndexSlots() {
  SlotOfRecord.clear();
  SlotOfRecord.reserve(static_cast<size_t>(DirectoryCount));
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < DirectoryCount; ++i)
      if (NamesItsOwnParent(DirectoryTable[i]) == (pass == 1))
        SlotOfRecord.emplace(DirectoryTable[i].ownRecord, i);
}

// The parent a directory's reference names: the root, a slot, or none (the
// parent is gone or is another directory now).
enum class Parent { Root, Slot, Gone };
Parent ParentOf(const DirectoryRecord& record, int32_t& slot) {
  if (record.parentRecord == RootDirectoryRecord) return Parent::Root;
  slot = SlotOf(record.parentRecord);
  if (slot < 0 || !ReferenceMatches(DirectoryTable[slot], record.parentSequence))
    return Parent::Gone;
  return Parent::Slot;
}

// Walks up from slot to the root or to a directory already settled, then
// settles every directory of the walk; a walk that meets a gone parent or
// comes back onto itself leaves them all unknown. Each slot is walked once.
void Resolve(int32_t slot, std::vector<int32_t>& chain) {
  chain.clear();
  int32_t current = slot;
  bool known = false;
  while (true) {
    const uint8_t state = Resolved[static_cast<size_t>(current)];
    if (state == Known) {
      known = true;
      break;
    }
    if (state == Unknown || state == Walking) break;
    if (DirectoryTable[current].ownRecord == RootDirectoryRecord) {
      // The root in the table ends every path above it, with no name.
      Resolved[static_cast<size_t>(current)] = Known;
      ParentSlot[static_cast<size_t>(current)] = RootParent;
      known = true;
      break;
    }
    Resolved[static_cast<size_t>(current)] = Walking;
    chain.push_back(current);
    int32_t parent = -1;
    const Parent kind = ParentOf(DirectoryTable[current], parent);
    ParentSlot[static_cast<size_t>(current)] = kind == Parent::Slot ? parent : RootParent;
    if (kind == Parent::Root) {
      known = true;
      break;
    }
    if (kind == Parent::Gone) break;
    current = parent;
  }
  for (int32_t walked : chain) Resolved[static_cast<size_t>(walked)] = known ? Known : Unknown;
}

// One directory's part of a path: a backslash and its name, or for an
// unnamed directory the fallback text of its parent's number.
void AppendComponent(int32_t slot, NameString& path) {
  const DirectoryRecord& record = DirectoryTable[slot];
  path += u'\\';
  if (record.name[0] != 0) {
    path += record.name;
    return;
  }
  path += RecordFallback(record.parentRecord);
}

// The path of a settled slot: its ancestors' names from the farthest down,
// then its own. The root in the table adds nothing.
void BuildPath(int32_t slot, NameString& path) {
  std::vector<int32_t> chain;
  for (int32_t at = slot; at != RootParent; at = ParentSlot[static_cast<size_t>(at)]) {
    if (DirectoryTable[at].ownRecord == RootDirectoryRecord) break;
    chain.push_back(at);
  }
  size_t length = 0;
  for (int32_t at : chain) length += 1 + NameLength(DirectoryTable[at].name) + 16;
  path.clear();
  path.reserve(length);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) AppendComponent(*it, path);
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
  for (int32_t i = 0; i < DirectoryCount; ++i) {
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

const NameChar* LookupDirectoryPath(uint64_t record, NameString& path) {
  if (record == RootDirectoryRecord) {
    path = u"\\";
    return path.c_str();
  }
  const int32_t slot = (record & ParentReferenceStale) != 0 ? -1 : SlotOf(record);
  if (slot >= 0 && static_cast<size_t>(slot) < Resolved.size() &&
      Resolved[static_cast<size_t>(slot)] == Known) {
    BuildPath(slot, path);
  } else {
    path = RecordFallback(record);
  }
  return path.c_str();
}

void BuildDirectoryPaths() {
  const auto count = static_cast<size_t>(DirectoryCount > 0 ? DirectoryCount : 0);
  Resolved.assign(count, NotVisited);
  ParentSlot.assign(count, RootParent);
  IndexSlots();
  std::vector<int32_t> chain;
  for (int32_t slot = 0; slot < DirectoryCount; ++slot) Resolve(slot, chain);
  MarkStaleParents();
}
