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

// Looks only at sub-entry 0 of catalogue entry entry.
bool IsSelectedForBulkRecovery(int entry);

// Sets RecoverAllTotalBytes to the data sizes of the selected files.
void ComputeRecoverAllTotal();

SizeUnit ChooseSizeUnit(uint64_t totalBytes);

// "Recovered Filesize ... from ... (unit)".
void FormatRecoveredSize(char* buffer, size_t size, SizeUnit unit, uint64_t done, uint64_t total);

// Copies every selected file into RecoveryTargetDirectory. Polls cancel once
// per entry; reports after every copied file. cancel and progress may be null.
void RecoverSelectedFiles(volatile const uint8_t* cancel, ProgressCallback progress,
                          void* context);
