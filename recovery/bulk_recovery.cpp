#include "bulk_recovery.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "catalog.h"
#include "file_data.h"
#include "file_grade.h"
#include "file_recovery.h"
#include "text_compare.h"

RecoverySelectionValues RecoverySelection = {};
char RecoveryTargetDirectory[1024] = {};
uint64_t RecoverAllTotalBytes = 0;
uint64_t RecoverAllDoneBytes = 0;

namespace {

constexpr size_t PathBufferSize = 1024;

}  // namespace

bool IsSelectedForBulkRecovery(int entry) {
  return IsSelectedForBulkRecovery(entry, RecoverySelection);
}

bool IsSelectedForBulkRecovery(int entry, const RecoverySelectionValues& pick) {
  if (entry < 0 || entry >= CatalogCount) return false;
  // A record without a usable name has nothing to recover under a name.
  if (Catalog[entry].subEntryCount < 1) return false;
  const SubEntry& file = Catalog[entry].subEntries[0];
  if (pick.byExtension) return EqualIgnoringCase(file.extension, pick.extension);
  const uint16_t status = file.RecoveryStatus;
  // The grade the list shows, whatever the analysis said of the file.
  const FileGrade grade = GradeOf(Catalog[entry], 0);
  return (pick.withDestroyedHeaders && (status == StatusIntact || status == StatusDestroyed)) ||
         (pick.analysedOnly && status == StatusIntact) || (pick.good && grade == FileGrade::Good) ||
         (pick.possible && grade == FileGrade::Possible) ||
         (pick.difficult && grade == FileGrade::Difficult);
}

int CountSelectedFiles(const RecoverySelectionValues& pick) {
  int selected = 0;
  for (int entry = 0; entry < CatalogCount; ++entry)
    if (IsSelectedForBulkRecovery(entry, pick)) ++selected;
  return selected;
}

namespace {

uint64_t DataSizeOf(int entry) { return DataHolderOf(Catalog[entry], 0).dataSize; }

}  // namespace

void ComputeRecoverAllTotal() {
  RecoverAllTotalBytes = 0;
  for (int entry = 0; entry < CatalogCount; ++entry)
    if (IsSelectedForBulkRecovery(entry)) RecoverAllTotalBytes += DataSizeOf(entry);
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

// The superscript digits one, two and three as names hold them: single bytes
// of the ANSI code page on Windows, UTF-8 elsewhere.
#ifdef _WIN32
#define TORVELLIN_SUPERSCRIPT(byte, utf8) byte
#else
#define TORVELLIN_SUPERSCRIPT(byte, utf8) utf8
#endif
#define SUPER1 TORVELLIN_SUPERSCRIPT("\xB9", "\xC2\xB9")
#define SUPER2 TORVELLIN_SUPERSCRIPT("\xB2", "\xC2\xB2")
#define SUPER3 TORVELLIN_SUPERSCRIPT("\xB3", "\xC2\xB3")

// Windows opens these devices, not a file, under any directory and with any
// extension ("NUL.txt", "con .log"), so such a name would send the data past
// the target.
bool IsReservedDeviceName(const char* name) {
  static const char* const devices[] = {
      "CON",  "PRN",  "AUX",  "NUL",        "CONIN$",     "CONOUT$",
      "COM1", "COM2", "COM3", "COM4",       "COM5",       "COM6",
      "COM7", "COM8", "COM9", "COM" SUPER1, "COM" SUPER2, "COM" SUPER3,
      "LPT1", "LPT2", "LPT3", "LPT4",       "LPT5",       "LPT6",
      "LPT7", "LPT8", "LPT9", "LPT" SUPER1, "LPT" SUPER2, "LPT" SUPER3};
  size_t stem = std::strcspn(name, ".");
  while (stem > 0 && name[stem - 1] == ' ') --stem;
  char base[16];
  if (stem == 0 || stem >= sizeof(base)) return false;
  std::memcpy(base, name, stem);
  base[stem] = 0;
  for (const char* device : devices)
    if (EqualIgnoringCase(base, device)) return true;
  return false;
}

#undef SUPER1
#undef SUPER2
#undef SUPER3
#undef TORVELLIN_SUPERSCRIPT

bool IsDotOrSpace(char c) { return c == '.' || c == ' '; }

// Windows drops dots and spaces at the end of a name, so "a." would become
// "a" and "..." nothing: the run becomes one "_" that it keeps.
void ReplaceTrailingDotsAndSpaces(char* name, size_t size) {
  size_t length = std::strlen(name);
  if (length > 0 && !IsDotOrSpace(name[length - 1])) return;
  while (length > 0 && IsDotOrSpace(name[length - 1])) --length;
  if (length + 1 < size) {
    name[length] = '_';
    name[length + 1] = 0;
  } else if (length > 0) {
    name[length - 1] = '_';  // only a buffer one byte too small gets here
    name[length] = 0;
  }
}

}  // namespace

void MakeSafeFileName(const char* name, char* out, size_t size) {
  if (size < 3) {
    if (size > 0) out[0] = 0;
    return;
  }
  size_t length = 0;
  // Room for the device prefix and the "_" of a trailing run.
  for (; *name != 0 && length + 3 < size; ++name) {
    const unsigned char c = static_cast<unsigned char>(*name);
    const bool forbidden = c < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr;
    out[length++] = forbidden ? '_' : static_cast<char>(c);
  }
  out[length] = 0;
  ReplaceTrailingDotsAndSpaces(out, size);
  if (IsReservedDeviceName(out)) {
    std::memmove(out + 1, out, std::strlen(out) + 1);
    out[0] = '_';
  }
}

namespace {

// Where a name may be cut to at most limit bytes: never between the bytes of
// one UTF-8 character, as names are UTF-8 there. Windows names here are single
// bytes, any of which may end a name.
size_t CutPoint(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
#ifdef _WIN32
  (void)text;
  return limit;
#else
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
#endif
}

// An extension this long is no extension to keep whole: the name is cut at
// its end instead.
constexpr size_t LongestKeptExtension = 64;

}  // namespace

size_t OutputNameLimit(const char* directory) {
#ifdef _WIN32
  // The limit holds for the full path, which a relative directory only
  // becomes in the system's hands; less the separator and the terminating 0.
  constexpr size_t MaxPath = 260;
  char full[MaxPath];
  const DWORD length = GetFullPathNameA(directory, MaxPath, full, nullptr);
  const size_t used = (length == 0 ? std::strlen(directory) : length) + 2;
  const size_t room = used < MaxPath ? MaxPath - used : 0;
  return room < MaxOutputNameBytes ? room : MaxOutputNameBytes;
#else
  (void)directory;
  return MaxOutputNameBytes;
#endif
}

bool CandidateFileName(const char* safeName, unsigned number, size_t limit, char* out,
                       size_t size) {
  const size_t length = std::strlen(safeName);
  const char* dot = std::strrchr(safeName, '.');
  if (dot == nullptr || dot == safeName) dot = safeName + length;
  size_t stemLength = static_cast<size_t>(dot - safeName);
  const char* extension = dot;
  size_t extensionLength = length - stemLength;

  char suffix[16] = "";
  if (number > 1) std::snprintf(suffix, sizeof(suffix), " (%u)", number);
  const size_t suffixLength = std::strlen(suffix);

  if (stemLength + suffixLength + extensionLength > limit &&
      extensionLength > LongestKeptExtension) {
    // The tail is no extension: cut the whole name and number it at its end.
    stemLength = length;
    extension = "";
    extensionLength = 0;
  }
  // At least one character of the name itself stays.
  if (limit < suffixLength + extensionLength + 1) return false;
  const size_t room = limit - suffixLength - extensionLength;
  const size_t kept = CutPoint(safeName, stemLength, room);
  if (kept == 0 && stemLength > 0) return false;
  const int written =
      std::snprintf(out, size, "%.*s%s%s", static_cast<int>(kept), safeName, suffix, extension);
  if (written < 0 || static_cast<size_t>(written) >= size) return false;
  // A cut may leave a dot or a space at the end, which Windows would drop.
  if (kept < stemLength && suffixLength == 0 && extensionLength == 0)
    ReplaceTrailingDotsAndSpaces(out, size);
  return true;
}

namespace {

// Writes directory, separator and name into path; false when it does not fit.
bool JoinPath(char* path, const char* directory, const char* name) {
  const int written =
      std::snprintf(path, PathBufferSize, "%s%c%s", directory, OutputPathSeparator(), name);
  return written >= 0 && static_cast<size_t>(written) < PathBufferSize;
}

// Where the numbering of a clashing name goes on within one run: without it
// the n-th file of one name would first try the n - 1 names already taken.
// Only a starting point; every name is still created new.
struct NumberingHint {
  uint64_t nameHash;  // 0: free slot
  unsigned next;
};
constexpr size_t NumberingHintSlots = 4096;
constexpr size_t NumberingHintProbes = 64;
NumberingHint NumberingHints[NumberingHintSlots];

// A bound on the numbering, far past any catalogue, and on the names one
// file tries.
constexpr unsigned LastNumber = 1u << 30;
constexpr unsigned MaxTriesPerFile = 1u << 20;

// Letter case folded, as Windows compares file names.
// 0 marks a free slot, so no name may hash to it.
uint64_t NameHash(const char* name) {
  const uint64_t hash = HashIgnoringCase(name);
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

bool SomethingAt(const char* path) {
#ifdef _WIN32
  struct stat info;
  return stat(path, &info) == 0;
#else
  struct stat info;
  return lstat(path, &info) == 0;
#endif
}

// A name is taken when the exclusive create found something there. Windows
// reports a directory in the way as a denied access rather than as an
// existing file; the look afterwards only tells the two failures apart, it
// decides nothing the create did not.
bool NameTaken(const RecoveryResult& result, const char* path) {
  if (result.outcome != RecoveryOutcome::Failed) return false;
  if (result.failure == RecoveryFailure::OutputExists) return true;
  return result.failure == RecoveryFailure::CannotCreateOutput && SomethingAt(path);
}

RecoveryResult TryName(int entry, const char* name, unsigned number, char* path) {
  char candidate[PathBufferSize];
  if (!CandidateFileName(name, number, OutputNameLimit(RecoveryTargetDirectory), candidate,
                         sizeof(candidate))) {
    // The message still names where the file was meant to go.
    JoinPath(path, RecoveryTargetDirectory, name);
    return RecoveryFailed(RecoveryFailure::PathTooLong);
  }
  if (!JoinPath(path, RecoveryTargetDirectory, candidate))
    return RecoveryFailed(RecoveryFailure::PathTooLong);
  return RecoverFile(entry, 0, path);
}

}  // namespace

RecoveryResult RecoverIntoTarget(int entry, char* path) {
  char name[PathBufferSize];
  MakeSafeFileName(Catalog[entry].subEntries[0].name, name, sizeof(name));
  RecoveryResult result = TryName(entry, name, 1, path);
  if (!NameTaken(result, path)) return result;
  NumberingHint* hint = HintFor(name);
  unsigned tries = 0;
  for (unsigned number = hint != nullptr ? hint->next : 2; number <= LastNumber; ++number) {
    // A target that calls every name taken must not hold the run up forever.
    if (++tries > MaxTriesPerFile) break;
    result = TryName(entry, name, number, path);
    if (NameTaken(result, path)) continue;
    if (hint != nullptr) hint->next = number + 1;
    return result;
  }
  return result;
}

namespace {

void ReportProgress(ProgressCallback progress, void* context, SizeUnit unit) {
  if (progress == nullptr) return;
  // Only empty files selected: there is nothing left to do, so the bar is full.
  const uint64_t bar =
      RecoverAllTotalBytes == 0 ? 100 : RecoverAllDoneBytes * 100 / RecoverAllTotalBytes;
  char text[1024];
  FormatRecoveredSize(text, sizeof(text), unit, RecoverAllDoneBytes, RecoverAllTotalBytes);
  progress(context, text, bar > 100 ? 100 : static_cast<int>(bar));
}

void Count(BulkRecoveryOutcome& outcome, int entry, const RecoveryResult& result) {
  if (result.outcome == RecoveryOutcome::Complete) {
    ++outcome.complete;
    return;
  }
  if (result.outcome == RecoveryOutcome::Incomplete)
    ++outcome.incomplete;
  else
    ++outcome.failed;
  if (outcome.named < BulkRecoveryOutcome::NamedLimit)
    outcome.problems[outcome.named++] = {entry, result};
}

}  // namespace

BulkRecoveryOutcome RecoverSelectedFiles(volatile const uint8_t* cancel, ProgressCallback progress,
                                         RecoveryProblemCallback problem, void* context) {
  BulkRecoveryOutcome outcome;
  outcome.selected = CountSelectedFiles(RecoverySelection);
  RecoverAllDoneBytes = 0;
  std::memset(NumberingHints, 0, sizeof(NumberingHints));
  const SizeUnit unit = ChooseSizeUnit(RecoverAllTotalBytes);
  char path[PathBufferSize];
  for (int entry = 0; entry < CatalogCount; ++entry) {
    std::memset(path, 0, sizeof(path));
    if (cancel != nullptr && *cancel != 0) {
      outcome.cancelled = true;
      break;
    }
    if (!IsSelectedForBulkRecovery(entry)) continue;
    const RecoveryResult result = RecoverIntoTarget(entry, path);
    ++outcome.reached;
    Count(outcome, entry, result);
    if (result.outcome != RecoveryOutcome::Complete && problem != nullptr)
      problem(context, entry, path, result);
    RecoverAllDoneBytes += DataSizeOf(entry);
    ReportProgress(progress, context, unit);
  }
  return outcome;
}

namespace {

std::string Format(const char* format, int a, int b) {
  char text[256];
  std::snprintf(text, sizeof(text), format, a, b);
  return text;
}

}  // namespace

BulkRecoveryMessage DescribeBulkOutcome(const BulkRecoveryOutcome& outcome) {
  // Copying nothing is no success.
  if (outcome.selected == 0) return {"No Files Selected", "Error"};
  const int notReached = outcome.selected - outcome.reached;
  const bool problems = outcome.failed > 0 || outcome.incomplete > 0;
  if (!problems && !(outcome.cancelled && notReached > 0))
    return {"All Selected Files Recovered", "Torvellin"};
  std::string text;
  if (outcome.failed > 0)
    text += Format("%d of %d selected files could not be recovered.\n", outcome.failed,
                   outcome.selected);
  if (outcome.incomplete > 0)
    text += Format(
        "%d of %d selected files are incomplete: bytes that could not be read were written as "
        "zeros.\n",
        outcome.incomplete, outcome.selected);
  if (outcome.cancelled && notReached > 0)
    text += Format("Stopped: %d of %d selected files were not recovered.\n", notReached,
                   outcome.selected);
  if (outcome.named > 0) text += "\n";
  for (int i = 0; i < outcome.named; ++i) {
    const BulkRecoveryOutcome::Problem& p = outcome.problems[i];
    text += Catalog[p.entry].subEntries[0].name;
    text += ": " + DescribeRecoveryResult(p.result) + "\n";
  }
  const int unnamed = outcome.failed + outcome.incomplete - outcome.named;
  if (unnamed > 0) text += "and " + std::to_string(unnamed) + " more\n";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return {text, problems ? "Error" : "Torvellin"};
}
