#include "directory_paths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalog.h"

namespace {

constexpr uint64_t HighestParentFollowed = 0x7FFFFFFF;
constexpr uint32_t LastSystemRecord = 5;  // the root and the records before it
constexpr size_t LongestPathWalked = 1000;
// A walk stops once the path is longer than 1000 characters, so it holds at
// most that plus one more component ("\" and a name of up to 259).
constexpr size_t WalkBufferSize = LongestPathWalked + 1 + 260 + 1;
constexpr int MaxComponents = WalkBufferSize / 2;

uint64_t ParentOf(const DirectoryRecord& record) { return record.parentRecord; }

// The built paths; the table's records point into it.
std::vector<std::string> Paths;

// The text "MFT %i" with a record number, as the list shows an unknown
// directory.
void FormatRecordFallback(uint64_t record, char* buffer, size_t size) {
  std::snprintf(buffer, size, "MFT %i", static_cast<int>(static_cast<int32_t>(record)));
}

// A path being walked: the directory first, then its ancestors, nearest
// first. The start of every component is kept, so that the reversal does not
// depend on what the names hold.
class WalkedPath {
 public:
  explicit WalkedPath(const char* name) { Append(name); }

  size_t Length() const { return length_; }

  void Append(const char* name) {
    if (components_ == MaxComponents) return;
    starts_[components_++] = length_;
    text_[length_++] = '\\';
    size_t nameLength = strnlen(name, WalkBufferSize - 1 - length_);
    std::memcpy(text_ + length_, name, nameLength);
    length_ += nameLength;
    text_[length_] = 0;
  }

  // Writes the components farthest ancestor first, cut to fit the field.
  void StoreReversed(char* path, size_t size) const {
    size_t written = 0;
    for (int i = components_ - 1; i >= 0 && written + 1 < size; --i) {
      size_t end = i + 1 < components_ ? starts_[i + 1] : length_;
      size_t length = end - starts_[i];
      if (length > size - 1 - written) length = size - 1 - written;
      std::memcpy(path + written, text_ + starts_[i], length);
      written += length;
    }
    path[written] = 0;
  }

 private:
  char text_[WalkBufferSize] = {};
  size_t starts_[MaxComponents] = {};
  size_t length_ = 0;
  int components_ = 0;
};

void BuildPath(int32_t slot) {
  DirectoryRecord& target = DirectoryTable[slot];
  char name[DirectoryNameSize];
  std::snprintf(name, sizeof(name), "%s", target.name);
  WalkedPath path(name);
  int32_t current = slot;
  while (true) {
    const DirectoryRecord& record = DirectoryTable[current];
    if (ParentOf(record) > HighestParentFollowed) break;
    if (record.ownRecord <= LastSystemRecord) break;
    if (path.Length() > LongestPathWalked) break;
    int32_t parent = 0;
    if (!FindDirectoryByRecord(ParentOf(record), parent, name)) break;
    if (parent == current || parent == 1) break;
    if (name[0] == 0) FormatRecordFallback(ParentOf(DirectoryTable[parent]), name, sizeof(name));
    path.Append(name);
    current = parent;
  }
  char built[DirectoryPathSize];
  path.StoreReversed(built, sizeof(built));
  Paths[static_cast<size_t>(slot)] = built;
  target.path = Paths[static_cast<size_t>(slot)].c_str();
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
  int32_t slot = 0;
  char name[DirectoryNameSize];
  if (FindDirectoryByRecord(record, slot, name)) {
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
  if (DirectoryCount < 2) return;
  Paths.assign(static_cast<size_t>(DirectoryCount), std::string());
  for (int32_t slot = 1; slot < DirectoryCount; ++slot) BuildPath(slot);
}
