#pragma once
// Copying one catalogued file out of the scanned volume.

#include "mft_scan.h"
#include "output_path.h"
#include "recovery_result.h"

// Writes the data of sub-entry sub of catalogue entry entry of scan to
// outputPath, read through the scan's open volume.
// Complete when the whole file was written; on Failed no output file is left.
// A sub-entry slot past the entry's sub-entry count is no file: NoSuchFile.
RecoveryResult RecoverFile(const ScanResult& scan, int entry, int sub, const PathChar* outputPath);
