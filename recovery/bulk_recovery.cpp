#include "bulk_recovery.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "catalog.h"
#include "file_recovery.h"

RecoverySelectionValues RecoverySelection = {};
char RecoveryTargetDirectory[1024] = {};
uint64_t RecoverAllTotalBytes = 0;
uint64_t RecoverAllDoneBytes = 0;

namespace {

constexpr size_t PathBufferSize = 1024;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
  return *a == *b;
}

}  // namespace

bool IsSelectedForBulkRecovery(int entry) {
  if (entry < 0 || entry >= CatalogCount) return false;
  // A record without a usable name has nothing to recover under a name.
  if (Catalog[entry].subEntryCount < 1) return false;
  const SubEntry& file = Catalog[entry].subEntries[0];
  const RecoverySelectionValues& pick = RecoverySelection;
  if (pick.byExtension) return EqualIgnoringCase(file.extension, pick.extension);
  const uint16_t status = file.RecoveryStatus;
  return (pick.withDestroyedHeaders && (status == StatusIntact || status == StatusDestroyed)) ||
         (pick.analysedOnly && status == StatusIntact) || (pick.good && file.runCount == 0) ||
         (pick.possible && file.runCount < 3) || (pick.difficult && file.runCount >= 3);
}

void ComputeRecoverAllTotal() {
  RecoverAllTotalBytes = 0;
  for (int entry = 0; entry < CatalogCount; ++entry)
    if (IsSelectedForBulkRecovery(entry))
      RecoverAllTotalBytes += Catalog[entry].subEntries[0].dataSize;
}

SizeUnit ChooseSizeUnit(uint64_t totalBytes) {
  if (totalBytes > (1ULL << 30)) return SizeUnit::GB;
  if (totalBytes > (1ULL << 20)) return SizeUnit::MB;
  if (totalBytes > (1ULL << 10)) return SizeUnit::KB;
  return SizeUnit::Bytes;
}

void FormatRecoveredSize(char* buffer, size_t size, SizeUnit unit, uint64_t done, uint64_t total) {
  if (unit == SizeUnit::Bytes) {
    std::snprintf(buffer, size, "Recovered Filesize %" PRId64 " from %" PRId64 " (bytes)",
                  static_cast<int64_t>(done), static_cast<int64_t>(total));
    return;
  }
  struct Scale {
    const char* format;
    double divisor;
  };
  const Scale scale =
      unit == SizeUnit::KB   ? Scale{"Recovered Filesize %0.2f from %0.2f (KB)", 1024.0}
      : unit == SizeUnit::MB ? Scale{"Recovered Filesize %0.2f from %0.2f (MB)", 1048576.0}
                             : Scale{"Recovered Filesize %0.2f from %0.2f (GB)", 1073741824.0};
  std::snprintf(buffer, size, scale.format, static_cast<double>(done) / scale.divisor,
                static_cast<double>(total) / scale.divisor);
}

char OutputPathSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

namespace {

// Windows opens these devices, not a file, under any directory and with any
// extension ("NUL.txt"), so such a name would send the data past the target.
bool IsReservedDeviceName(const char* name) {
  static const char* const devices[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  size_t stem = std::strcspn(name, ".");
  while (stem > 0 && name[stem - 1] == ' ') --stem;
  char base[8];
  if (stem == 0 || stem >= sizeof(base)) return false;
  std::memcpy(base, name, stem);
  base[stem] = 0;
  for (const char* device : devices)
    if (EqualIgnoringCase(base, device)) return true;
  return false;
}

}  // namespace

void MakeSafeFileName(const char* name, char* out, size_t size) {
  if (size < 2) {
    if (size == 1) out[0] = 0;
    return;
  }
  const bool device = IsReservedDeviceName(name);
  size_t length = 0;
  if (device) out[length++] = '_';
  for (; *name != 0 && length + 1 < size; ++name) {
    const unsigned char c = static_cast<unsigned char>(*name);
    const bool forbidden = c < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr;
    out[length++] = forbidden ? '_' : static_cast<char>(c);
  }
  out[length] = 0;
  if (length == 0 || std::strcmp(out, ".") == 0 || std::strcmp(out, "..") == 0)
    std::snprintf(out, size, "_");
}

namespace {

bool PathExists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

// Writes directory, separator and name into path; false when it does not fit.
bool JoinPath(char* path, const char* directory, const char* name) {
  const int written =
      std::snprintf(path, PathBufferSize, "%s%c%s", directory, OutputPathSeparator(), name);
  return written >= 0 && static_cast<size_t>(written) < PathBufferSize;
}

// "name (n).ext" for the n-th file of one name: the part after the last "."
// past the first character stays the extension.
bool NumberedName(char* out, size_t size, const char* name, unsigned number) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name) dot = name + std::strlen(name);
  const int written =
      std::snprintf(out, size, "%.*s (%u)%s", static_cast<int>(dot - name), name, number, dot);
  return written >= 0 && static_cast<size_t>(written) < size;
}

// Where the numbering of a clashing name goes on within one run: without it
// the n-th file of one name would first test the n - 1 paths already taken.
// Only a starting point; every path is still tested.
struct NumberingHint {
  uint64_t nameHash;  // 0: free slot
  unsigned next;
};
constexpr size_t NumberingHintSlots = 4096;
constexpr size_t NumberingHintProbes = 64;
NumberingHint NumberingHints[NumberingHintSlots];

// A bound on the numbering, far past any catalogue.
constexpr unsigned LastNumber = 1u << 30;

// Letter case folded, as Windows compares file names.
uint64_t NameHash(const char* name) {
  uint64_t hash = 14695981039346656037ULL;
  for (; *name != 0; ++name)
    hash = (hash ^ static_cast<uint8_t>(AsciiLower(*name))) * 1099511628211ULL;
  return hash == 0 ? 1 : hash;
}

// The hint of name, made on first use; null when the table has no room.
NumberingHint* HintFor(const char* name) {
  const uint64_t hash = NameHash(name);
  for (size_t probe = 0; probe < NumberingHintProbes; ++probe) {
    NumberingHint& slot = NumberingHints[(hash + probe) % NumberingHintSlots];
    if (slot.nameHash == hash) return &slot;
    if (slot.nameHash == 0) {
      slot = {hash, 2};
      return &slot;
    }
  }
  return nullptr;
}

// The first path for name in directory that no file holds yet.
bool FreeOutputPath(char* path, const char* directory, const char* name) {
  if (!JoinPath(path, directory, name)) return false;
  if (!PathExists(path)) return true;
  NumberingHint* hint = HintFor(name);
  char numbered[PathBufferSize];
  for (unsigned number = hint != nullptr ? hint->next : 2; number <= LastNumber; ++number) {
    if (!NumberedName(numbered, sizeof(numbered), name, number)) return false;
    if (!JoinPath(path, directory, numbered)) return false;
    if (PathExists(path)) continue;
    if (hint != nullptr) hint->next = number + 1;
    return true;
  }
  return false;
}

void ReportProgress(ProgressCallback progress, void* context, SizeUnit unit) {
  if (progress == nullptr) return;
  // Only empty files selected: there is nothing left to do, so the bar is full.
  const uint64_t bar =
      RecoverAllTotalBytes == 0 ? 100 : RecoverAllDoneBytes * 100 / RecoverAllTotalBytes;
  char text[1024];
  FormatRecoveredSize(text, sizeof(text), unit, RecoverAllDoneBytes, RecoverAllTotalBytes);
  progress(context, text, bar > 100 ? 100 : static_cast<int>(bar));
}

}  // namespace

bool OutputPathFor(int entry, char* path) {
  char name[PathBufferSize];
  MakeSafeFileName(Catalog[entry].subEntries[0].name, name, sizeof(name));
  return FreeOutputPath(path, RecoveryTargetDirectory, name);
}

void RecoverSelectedFiles(volatile const uint8_t* cancel, ProgressCallback progress,
                          void* context) {
  RecoverAllDoneBytes = 0;
  std::memset(NumberingHints, 0, sizeof(NumberingHints));
  const SizeUnit unit = ChooseSizeUnit(RecoverAllTotalBytes);
  char path[PathBufferSize];
  for (int entry = 0; entry < CatalogCount; ++entry) {
    std::memset(path, 0, sizeof(path));
    if (cancel != nullptr && *cancel != 0) break;
    if (!IsSelectedForBulkRecovery(entry)) continue;
    // A file that cannot be copied, or whose path does not fit, still counts
    // as done: the run goes on with the next one.
    if (OutputPathFor(entry, path)) RecoverFile(entry, 0, path);
    RecoverAllDoneBytes += Catalog[entry].subEntries[0].dataSize;
    ReportProgress(progress, context, unit);
  }
}
