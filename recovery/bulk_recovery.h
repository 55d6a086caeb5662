#pragma once
// Bulk recovery: which files Recover All takes, the names they are written
// under, the copy loop and what it tells the user at the end.

#include <cstddef>
#include <cstdint>
#include <string>

#include "mft_scan.h"
#include "name_text.h"
#include "operation_progress.h"
#include "output_path.h"
#include "recovery_result.h"

struct RecoverySelectionValues {
  NameChar extension[260];  // text of the file-type row clicked last
  uint8_t byExtension;
  uint8_t analysedOnly;
  uint8_t withDestroyedHeaders;
  uint8_t good;
  uint8_t possible;
  uint8_t difficult;
  uint8_t carved;  // the finds of the free-space search instead of the catalogue's files
};

enum class SizeUnit { Bytes, KB, MB, GB };

// Where the numbering of a clashing name goes on within one run: without it
// the n-th file of one name would first try the n - 1 names already taken.
// Only a starting point; every name is still created new.
struct NumberingHint {
  uint64_t nameHash;  // 0: free slot
  unsigned next;
};
constexpr size_t NumberingHintSlots = 4096;

// One run of Recover All: what it takes, where it writes, how far it is.
// Made by whoever starts the run and given to it.
struct BulkRecoveryJob {
  RecoverySelectionValues RecoverySelection{};
  char RecoveryTargetDirectory[1024] = {};
  uint64_t RecoverAllTotalBytes = 0;  // the data sizes of the selected files
  uint64_t RecoverAllDoneBytes = 0;   // of them, handled so far
  NumberingHint numberingHints[NumberingHintSlots] = {};
};

// Looks only at sub-entry 0 of catalogue entry entry: its extension, its
// verdict and its grade (GradeOf, the list's grade); an entry without
// sub-entries has no name to be written under and is never selected.
bool IsSelectedForBulkRecovery(const DeletedFileCatalog& catalog, int entry,
                               const RecoverySelectionValues& pick);

// How many entries pick selects.
int CountSelectedFiles(const DeletedFileCatalog& catalog, const RecoverySelectionValues& pick);

// Sets the job's RecoverAllTotalBytes to the data sizes of the files its
// selection takes.
void ComputeRecoverAllTotal(const DeletedFileCatalog& catalog, BulkRecoveryJob& job);

SizeUnit ChooseSizeUnit(uint64_t totalBytes);

// "Recovered Filesize ... from ... (unit)".
void FormatRecoveredSize(char* buffer, size_t size, SizeUnit unit, uint64_t done, uint64_t total);

// The separator between the target directory and a file name: "\\" on
// Windows, "/" elsewhere.
char OutputPathSeparator();

// The longest file name the target systems take: 255 bytes (of UTF-8) on
// Linux, 255 UTF-16 units on Windows.
constexpr size_t MaxOutputNameLength = 255;

// What count units of a name take of that limit: their UTF-8 bytes on
// Linux, the units themselves on Windows.
size_t OutputNameLength(const NameChar* units, size_t count);

// Turns a name from the volume into a file name that stays inside the target
// directory and that Windows keeps as it is: every character Windows forbids
// in a name (\ / : * ? " < > | and units below 32) becomes "_"; a run of dots
// and spaces at the end becomes one "_" (so "", ".", ".." and "   " become
// "_"); a device name (CON, NUL.txt, conin$, COM1 .log, LPT\u00B9 ...) gets a
// leading "_". Every other character stays as it is. Not yet shortened.
NameString MakeSafeFileName(const NameChar* name);

// The longest name (in OutputNameLength) a file in directory may have:
// MaxOutputNameLength, and on Windows no more than leaves the whole full path
// within MAX_PATH (260 UTF-16 units, with its terminating 0), so that every
// program can still open the file. 0 when the directory leaves no room.
size_t OutputNameLimit(const char* directory);

// The number-th candidate name for safeName: the name itself for 1,
// "stem (n).ext" from 2 on (the extension is the part after the last "."
// past the first character). Shortened before its extension to limit, never
// inside a character (a surrogate pair, a UTF-8 sequence). False when it
// cannot be made that short.
bool CandidateFileName(const NameString& safeName, unsigned number, size_t limit, NameString& out);

// What a bulk run did, for the end message and the console's exit status.
struct BulkRecoveryOutcome {
  static constexpr int NamedLimit = 5;
  struct Problem {
    int entry;
    RecoveryResult result;
  };
  int selected = 0;    // files the selection takes
  int reached = 0;     // of them, handled before a cancel
  int complete = 0;    // written whole
  int incomplete = 0;  // kept with unreadable sectors zeroed
  int failed = 0;      // nothing left behind
  bool cancelled = false;
  int named = 0;  // problems kept below, the first ones met
  Problem problems[NamedLimit] = {};
};

// Called for every file that failed or came back incomplete, with the path
// it was (or would have been) written to.
using RecoveryProblemCallback = void (*)(void* context, int entry, const PathChar* path,
                                         const RecoveryResult& result);

// The file of entry's sub-entry 0 written into the job's
// RecoveryTargetDirectory under its safe name, or the next free numbered one: a name that is taken
// (a file, a directory or a link, dangling or not) is never written through; the create itself is
// the check, so nothing can slip in between, and only the target's file system says which names are
// the same. path receives the path used.
RecoveryResult RecoverIntoTarget(const ScanResult& scan, BulkRecoveryJob& job, int entry,
                                 PathString& path);

// Copies every file the job selects into its RecoveryTargetDirectory,
// through the scan's open volume. Polls progress for a cancel once per
// entry; reports progress after every handled file and each problem as it
// happens. progress and problem may be null.
BulkRecoveryOutcome RecoverSelectedFiles(const ScanResult& scan, BulkRecoveryJob& job,
                                         OperationProgress* progress,
                                         RecoveryProblemCallback problem, void* context);

// The end message of a bulk run and its caption: "No Files Selected"
// ("Error") when the selection took no file; "All Selected Files
// Recovered" ("Torvellin") only when every selected file was written whole;
// otherwise how many could not be recovered or are incomplete, naming the
// first few with their reasons ("Error"), or where a cancel stopped the run.
// The text is UTF-8, the names in it as they are.
struct BulkRecoveryMessage {
  std::string text;
  const char* caption;
};
BulkRecoveryMessage DescribeBulkOutcome(const DeletedFileCatalog& catalog,
                                        const BulkRecoveryOutcome& outcome);
