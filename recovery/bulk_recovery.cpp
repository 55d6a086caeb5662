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
#include "name_text.h"
#include "output_path.h"

namespace {

constexpr size_t PathBufferSize = 1024;

}  // namespace

bool IsSelectedForBulkRecovery(const DeletedFileCatalog& catalog, int entry,
                               const RecoverySelectionValues& pick) {
  if (entry < 0 || entry >= catalog.CatalogCount()) return false;
  const CatalogEntry& record = catalog.Catalog()[entry];
  // A record without a usable name has nothing to recover under a name.
  if (record.subEntryCount < 1) return false;
  const SubEntry& file = record.subEntries[0];
  NameString scratch;
  if (pick.byExtension)
    return EqualNamesIgnoringCase(catalog.Extension(file, scratch), pick.extension);
  const uint16_t status = file.RecoveryStatus;
  // The grade the list shows, whatever the analysis said of the file.
  const FileGrade grade = GradeOf(catalog, record, 0);
  return (pick.withDestroyedHeaders && (status == StatusIntact || status == StatusDestroyed)) ||
         (pick.analysedOnly && status == StatusIntact) || (pick.good && grade == FileGrade::Good) ||
         (pick.possible && grade == FileGrade::Possible) ||
         (pick.difficult && grade == FileGrade::Difficult);
}

int CountSelectedFiles(const DeletedFileCatalog& catalog, const RecoverySelectionValues& pick) {
  int selected = 0;
  for (int entry = 0; entry < catalog.CatalogCount(); ++entry)
    if (IsSelectedForBulkRecovery(catalog, entry, pick)) ++selected;
  return selected;
}

namespace {

uint64_t DataSizeOf(const DeletedFileCatalog& catalog, int entry) {
  return DataHolderOf(catalog.Catalog()[entry], 0).dataSize;
}

}  // namespace

void ComputeRecoverAllTotal(const DeletedFileCatalog& catalog, BulkRecoveryJob& job) {
  job.RecoverAllTotalBytes = 0;
  for (int entry = 0; entry < catalog.CatalogCount(); ++entry)
    if (IsSelectedForBulkRecovery(catalog, entry, job.RecoverySelection))
      job.RecoverAllTotalBytes += DataSizeOf(catalog, entry);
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
// extension ("NUL.txt", "con .log"), so such a name would send the data past
// the target. The superscript digits one, two and three count as digits.
bool IsReservedDeviceName(const NameString& name) {
  static const char16_t* const devices[] = {
      u"CON",  u"PRN",  u"AUX",  u"NUL",       u"CONIN$",    u"CONOUT$",
      u"COM1", u"COM2", u"COM3", u"COM4",      u"COM5",      u"COM6",
      u"COM7", u"COM8", u"COM9", u"COM\u00B9", u"COM\u00B2", u"COM\u00B3",
      u"LPT1", u"LPT2", u"LPT3", u"LPT4",      u"LPT5",      u"LPT6",
      u"LPT7", u"LPT8", u"LPT9", u"LPT\u00B9", u"LPT\u00B2", u"LPT\u00B3"};
  size_t stem = name.find(u'.');
  if (stem == NameString::npos) stem = name.size();
  while (stem > 0 && name[stem - 1] == u' ') --stem;
  if (stem == 0 || stem > 7) return false;
  const NameString base = name.substr(0, stem);
  for (const char16_t* device : devices)
    if (EqualNamesIgnoringCase(base.c_str(), device)) return true;
  return false;
}

bool IsDotOrSpace(NameChar c) { return c == u'.' || c == u' '; }

// Windows drops dots and spaces at the end of a name, so "a." would become
// "a" and "..." nothing: the run becomes one "_" that it keeps.
void ReplaceTrailingDotsAndSpaces(NameString& name) {
  if (!name.empty() && !IsDotOrSpace(name.back())) return;
  while (!name.empty() && IsDotOrSpace(name.back())) name.pop_back();
  name += u'_';
}

bool IsForbiddenInName(NameChar c) {
  return c < 32 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
         c == u'<' || c == u'>' || c == u'|';
}

}  // namespace

size_t OutputNameLength(const NameChar* units, size_t count) {
#ifdef _WIN32
  (void)units;
  return count;
#else
  size_t bytes = 0;
  for (size_t at = 0; at < count; at += CharacterUnits(units, at, count))
    bytes += Utf8BytesOfCharacter(units, at, count);
  return bytes;
#endif
}

NameString MakeSafeFileName(const NameChar* name) {
  NameString safe;
  for (; *name != 0; ++name) safe += IsForbiddenInName(*name) ? u'_' : *name;
  ReplaceTrailingDotsAndSpaces(safe);
  if (IsReservedDeviceName(safe)) safe.insert(safe.begin(), u'_');
  return safe;
}

namespace {

size_t LengthOf(const NameString& text) { return OutputNameLength(text.data(), text.size()); }

// The most units of text, whole characters only, whose length is within
// limit.
size_t CutPoint(const NameString& text, size_t units, size_t limit) {
  size_t kept = 0;
  size_t length = 0;
  while (kept < units) {
    const size_t character = CharacterUnits(text.data(), kept, units);
    const size_t more = OutputNameLength(text.data() + kept, character);
    if (length + more > limit) break;
    length += more;
    kept += character;
  }
  return kept;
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
  const PathString wide = PathFromSystemText(directory);
  wchar_t full[MaxPath];
  const DWORD length = GetFullPathNameW(wide.c_str(), MaxPath, full, nullptr);
  const size_t used = (length == 0 ? wide.size() : length) + 2;
  const size_t room = used < MaxPath ? MaxPath - used : 0;
  return room < MaxOutputNameLength ? room : MaxOutputNameLength;
#else
  (void)directory;
  return MaxOutputNameLength;
#endif
}

bool CandidateFileName(const NameString& safeName, unsigned number, size_t limit, NameString& out) {
  size_t dot = safeName.rfind(u'.');
  if (dot == NameString::npos || dot == 0) dot = safeName.size();
  size_t stemUnits = dot;
  NameString extension = safeName.substr(dot);

  char digits[16] = "";
  if (number > 1) std::snprintf(digits, sizeof(digits), " (%u)", number);
  const NameString suffix = AsciiName(digits);

  if (LengthOf(safeName.substr(0, stemUnits)) + suffix.size() + LengthOf(extension) > limit &&
      LengthOf(extension) > LongestKeptExtension) {
    // The tail is no extension: cut the whole name and number it at its end.
    stemUnits = safeName.size();
    extension.clear();
  }
  const size_t tail = suffix.size() + LengthOf(extension);
  // At least one character of the name itself stays.
  if (limit < tail + 1) return false;
  const size_t kept = CutPoint(safeName, stemUnits, limit - tail);
  if (kept == 0 && stemUnits > 0) return false;
  out = safeName.substr(0, kept) + suffix + extension;
  // A cut may leave a dot or a space at the end, which Windows would drop.
  if (kept < stemUnits && suffix.empty() && extension.empty()) ReplaceTrailingDotsAndSpaces(out);
  return true;
}

namespace {

// directory, separator and name as one path; false when it is longer than
// the paths the program handles.
bool JoinPath(PathString& path, const char* directory, const NameString& name) {
  path = PathFromSystemText(directory);
  path += static_cast<PathChar>(OutputPathSeparator());
  path += PathNameOf(name);
  return path.size() < PathBufferSize;
}

constexpr size_t NumberingHintProbes = 64;

// A bound on the numbering, far past any catalogue, and on the names one
// file tries.
constexpr unsigned LastNumber = 1u << 30;
constexpr unsigned MaxTriesPerFile = 1u << 20;

// Letter case folded, as Windows compares file names.
// 0 marks a free slot, so no name may hash to it.
uint64_t NameHash(const NameString& name) {
  const uint64_t hash = HashNameIgnoringCase(name.c_str());
  return hash == 0 ? 1 : hash;
}

// The hint of name, made on first use; null when the table has no room.
NumberingHint* HintFor(NumberingHint* hints, const NameString& name) {
  const uint64_t hash = NameHash(name);
  for (size_t probe = 0; probe < NumberingHintProbes; ++probe) {
    NumberingHint& slot = hints[(hash + probe) % NumberingHintSlots];
    if (slot.nameHash == hash) return &slot;
    if (slot.nameHash == 0) {
      slot = {hash, 2};
      return &slot;
    }
  }
  return nullptr;
}

bool SomethingAt(const PathString& path) {
#ifdef _WIN32
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
#endif
}

// A name is taken when the exclusive create found something there. Windows
// reports a directory in the way as a denied access rather than as an
// existing file; the look afterwards only tells the two failures apart, it
// decides nothing the create did not.
bool NameTaken(const RecoveryResult& result, const PathString& path) {
  if (result.outcome != RecoveryOutcome::Failed) return false;
  if (result.failure == RecoveryFailure::OutputExists) return true;
  return result.failure == RecoveryFailure::CannotCreateOutput && SomethingAt(path);
}

RecoveryResult TryName(const ScanResult& scan, const char* directory, int entry,
                       const NameString& name, unsigned number, PathString& path) {
  NameString candidate;
  if (!CandidateFileName(name, number, OutputNameLimit(directory), candidate)) {
    // The message still names where the file was meant to go.
    JoinPath(path, directory, name);
    return RecoveryFailed(RecoveryFailure::PathTooLong);
  }
  if (!JoinPath(path, directory, candidate)) return RecoveryFailed(RecoveryFailure::PathTooLong);
  return RecoverFile(scan, entry, 0, path.c_str());
}

}  // namespace

RecoveryResult RecoverIntoTarget(const ScanResult& scan, BulkRecoveryJob& job, int entry,
                                 PathString& path) {
  const char* directory = job.RecoveryTargetDirectory;
  const NameString name =
      MakeSafeFileName(scan.catalog.NameText(scan.catalog.Catalog()[entry].subEntries[0]).c_str());
  RecoveryResult result = TryName(scan, directory, entry, name, 1, path);
  if (!NameTaken(result, path)) return result;
  NumberingHint* hint = HintFor(job.numberingHints, name);
  unsigned tries = 0;
  for (unsigned number = hint != nullptr ? hint->next : 2; number <= LastNumber; ++number) {
    // A target that calls every name taken must not hold the run up forever.
    if (++tries > MaxTriesPerFile) break;
    result = TryName(scan, directory, entry, name, number, path);
    if (NameTaken(result, path)) continue;
    if (hint != nullptr) hint->next = number + 1;
    return result;
  }
  return result;
}

namespace {

void ReportProgress(OperationProgress* progress, const BulkRecoveryJob& job, SizeUnit unit) {
  if (progress == nullptr) return;
  const uint64_t total = job.RecoverAllTotalBytes;
  const uint64_t done = job.RecoverAllDoneBytes;
  // Only empty files selected: there is nothing left to do, so the bar is full.
  const uint64_t bar = total == 0 ? 100 : done * 100 / total;
  char text[1024];
  FormatRecoveredSize(text, sizeof(text), unit, done, total);
  progress->Report(text, bar > 100 ? 100 : static_cast<int>(bar));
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

BulkRecoveryOutcome RecoverSelectedFiles(const ScanResult& scan, BulkRecoveryJob& job,
                                         OperationProgress* progress,
                                         RecoveryProblemCallback problem, void* context) {
  const DeletedFileCatalog& catalog = scan.catalog;
  BulkRecoveryOutcome outcome;
  outcome.selected = CountSelectedFiles(catalog, job.RecoverySelection);
  job.RecoverAllDoneBytes = 0;
  std::memset(job.numberingHints, 0, sizeof(job.numberingHints));
  const SizeUnit unit = ChooseSizeUnit(job.RecoverAllTotalBytes);
  PathString path;
  for (int entry = 0; entry < catalog.CatalogCount(); ++entry) {
    path.clear();
    if (progress != nullptr && progress->CancelRequested()) {
      outcome.cancelled = true;
      break;
    }
    if (!IsSelectedForBulkRecovery(catalog, entry, job.RecoverySelection)) continue;
    const RecoveryResult result = RecoverIntoTarget(scan, job, entry, path);
    ++outcome.reached;
    Count(outcome, entry, result);
    if (result.outcome != RecoveryOutcome::Complete && problem != nullptr)
      problem(context, entry, path.c_str(), result);
    job.RecoverAllDoneBytes += DataSizeOf(catalog, entry);
    ReportProgress(progress, job, unit);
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

BulkRecoveryMessage DescribeBulkOutcome(const DeletedFileCatalog& catalog,
                                        const BulkRecoveryOutcome& outcome) {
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
    text += Utf8Of(catalog.NameText(catalog.Catalog()[p.entry].subEntries[0]));
    text += ": " + DescribeRecoveryResult(p.result) + "\n";
  }
  const int unnamed = outcome.failed + outcome.incomplete - outcome.named;
  if (unnamed > 0) text += "and " + std::to_string(unnamed) + " more\n";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return {text, problems ? "Error" : "Torvellin"};
}
