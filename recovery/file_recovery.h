#pragma once
// Copying one catalogued file out of the scanned volume.

#include <cstdint>

#include "mft_scan.h"
#include "operation_progress.h"
#include "output_path.h"
#include "recovery_result.h"

// Writes the data of sub-entry sub of catalogue entry entry of scan to
// outputPath, read through the scan's open volume.
// Complete when the whole file was written; on Failed no output file is left.
// A sub-entry slot past the entry's sub-entry count is no file: NoSuchFile.
//
// A watched copy (progress not null) polls progress for a cancel after every
// chunk read (a cancel ends the copy as Failed, Cancelled, with no output
// left) and tells it the bytes written so far of the data size (CopyStep).
RecoveryResult RecoverFile(const ScanResult& scan, int entry, int sub, const PathChar* outputPath,
                           OperationProgress* progress = nullptr);
