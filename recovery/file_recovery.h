#pragma once
// Copying one catalogued file out of the scanned volume.

#include "output_path.h"
#include "recovery_result.h"

// Writes the data of sub-entry sub of catalogue entry entry to outputPath.
// Complete when the whole file was written; on Failed no output file is left.
// A sub-entry slot past the entry's sub-entry count is no file: NoSuchFile.
RecoveryResult RecoverFile(int entry, int sub, const PathChar* outputPath);
