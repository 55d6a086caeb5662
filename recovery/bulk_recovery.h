#pragma once
// Bulk recovery: which files Recover All takes, and the copy loop.

#include <cstddef>
#include <cstdint>

#include "progress.h"

struct RecoverySelectionValues {
  char extension[260];  // text of the file-type row clicked last
  uint8_t byExtension;
  uint8_t analysedOnly;
  uint8_t withDestroyedHeaders;
  uint8_t good;
  uint8_t possible;
  uint8_t difficult;
};

enum class SizeUnit { Bytes, KB, MB, GB };

extern RecoverySelectionValues RecoverySelection;
extern char RecoveryTargetDirectory[1024];
extern uint64_t RecoverAllTotalBytes;
extern uint64_t RecoverAllDoneBytes;

// Looks only at sub-entry 0 of catalogue entry entry; an entry without
// sub-entries has no name to be written under and is never selected.
bool IsSelectedForBulkRecovery(int entry);

// Sets RecoverAllTotalBytes to the data sizes of the selected files.
void ComputeRecoverAllTotal();

SizeUnit ChooseSizeUnit(uint64_t totalBytes);

// "Recovered Filesize ... from ... (unit)".
void FormatRecoveredSize(char* buffer, size_t size, SizeUnit unit, uint64_t done, uint64_t total);

// The separator between the target directory and a file name: "\\" on
// Windows, "/" elsewhere.
char OutputPathSeparator();

// Turns a name from the volume into a file name that stays inside the target
// directory: every character Windows forbids in a name (\ / : * ? " < > | and
// bytes below 32) becomes "_", an empty name, "." and ".." become "_", and a
// device name (CON, NUL.txt, ...) gets a leading "_". out holds size bytes.
void MakeSafeFileName(const char* name, char* out, size_t size);

// The output path (1024 characters) of entry's sub-entry 0 in
// RecoveryTargetDirectory: its safe name, numbered "name (2).ext",
// "name (3).ext", ... when a file of that name exists. False when the path
// does not fit.
bool OutputPathFor(int entry, char* path);

// Copies every selected file into RecoveryTargetDirectory. Polls cancel once
// per entry; reports after every copied file. cancel and progress may be null.
void RecoverSelectedFiles(volatile const uint8_t* cancel, ProgressCallback progress, void* context);
