#pragma once
// The file a recovery writes: always a new file, never reached through a
// link, removed again when the recovery does not keep it.

#include <cstdint>

#include "output_path.h"
#include "recovery_result.h"

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // discards a file that was neither closed nor kept

  // Creates path as a new file in one step: an existing name, also a link
  // or a dangling link, gives OutputExists. None on success.
  RecoveryFailure Create(const PathChar* path);

  // NotEnoughSpace when the target's free space is below bytes.
  RecoveryFailure CheckFreeSpace(uint64_t bytes);

  // Makes the file one that can hold holes where the target allows them
  // (sparse on Windows; on Linux a file system that keeps no blocks for a
  // stretch never written). False when it cannot: holes must then be
  // written as zeros.
  bool AllowHoles();

  // Moves the write position on by size bytes without writing them: a hole
  // once the file is extended past it. Only after AllowHoles.
  bool Skip(uint64_t size);

  // Sets the file's length to size bytes: the end of a file whose last
  // stretch was skipped.
  bool SetLength(uint64_t size);

  // Appends size bytes; false (systemError set) when they were not all
  // written.
  bool Write(const void* data, uint64_t size);

  // Closes the file and keeps it; false (systemError set) when the close
  // failed, the file is then removed.
  bool CloseAndKeep();

  // Closes and removes the file.
  void Discard();

  // The errno / GetLastError of the failing call.
  int systemError() const { return systemError_; }

 private:
  intptr_t handle_ = -1;
  PathString path_;  // of a file this object created; empty otherwise
  int systemError_ = 0;
};
