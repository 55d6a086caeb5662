#pragma once
// What one file's recovery came to, for a message box or a console line.

#include <cstdint>
#include <string>

enum class RecoveryOutcome {
  Complete,    // every byte written
  Incomplete,  // file kept, unreadable sectors written as zeros in place (unreadableBytes > 0)
  Failed,      // nothing left behind (no partial output file)
};

enum class RecoveryFailure {
  None,
  NoSuchFile,
  Encrypted,
  WofCompressed,  // compressed by Windows' Compact: the data is not in the unnamed $DATA
  ExtensionRecordReused,
  CannotOpenVolume,
  CannotReadVolume,
  OutputExists,
  CannotCreateOutput,
  NotEnoughSpace,
  WriteFailed,
  PathTooLong,
  RunsIncomplete,  // the runs end before the data does, or lie beyond the volume
  // With Incomplete: a carved file whose structure broke before its end;
  // only the part that checks out was written.
  StructureBroken,
  Cancelled,  // the user stopped the copy; the partial file was removed
};

struct RecoveryResult {
  RecoveryOutcome outcome;
  RecoveryFailure failure;   // None unless outcome == Failed (or StructureBroken)
  uint64_t unreadableBytes;  // bytes that could not be read and were written as zeros
  int systemError;           // errno / GetLastError of the failing call, 0 if none
};

inline RecoveryResult RecoveryFailed(RecoveryFailure failure, int systemError = 0) {
  return {RecoveryOutcome::Failed, failure, 0, systemError};
}

// errno, or GetLastError on Windows: the code of the last failed system call.
int LastSystemError();

// The system's text of an error code, as UTF-8: strerror for errno values,
// the system's message table on Windows.
std::string SystemErrorText(int code);

// A short English reason, e.g. "not enough free space on the target" or
// "cannot create the output file: File exists"; the system's own text of
// systemError follows where it helps. UTF-8.
std::string DescribeRecoveryResult(const RecoveryResult& result);
