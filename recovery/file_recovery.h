#pragma once
// Copying one catalogued file out of the scanned volume.

#include <cstdint>

#include "output_path.h"
#include "recovery_result.h"

// Writes the data of sub-entry sub of catalogue entry entry to outputPath.
// Complete when the whole file was written; on Failed no output file is left.
// A sub-entry slot past the entry's sub-entry count is no file: NoSuchFile.
RecoveryResult RecoverFile(int entry, int sub, const PathChar* outputPath);

// Watches a copy from another thread: cancel is polled after every chunk
// read (a set one ends the copy as Failed, Cancelled, with no output left);
// progress, if not null, hears the bytes written so far of the data size.
struct CopyWatch {
  volatile const uint8_t* cancel;
  void (*progress)(void* context, uint64_t doneBytes, uint64_t totalBytes);
  void* context;
};
RecoveryResult RecoverFile(int entry, int sub, const PathChar* outputPath, const CopyWatch* watch);
