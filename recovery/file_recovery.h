#pragma once
// Copying one catalogued file out of the scanned volume.

// Writes the data of sub-entry sub of catalogue entry entry to outputPath.
// True when the whole file was written; on false no output file is left.
// A sub-entry slot past the entry's sub-entry count is no file: false.
bool RecoverFile(int entry, int sub, const char* outputPath);
