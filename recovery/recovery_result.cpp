/*
 * Turns the result of one file's recovery into a line of English text, adding the operating
 * system's wording when an error code was recorded with a failure. The outcome is looked at first;
 * the failure reason counts only for a failed file or one whose structure broke. The error code
 * has to be taken with LastSystemError straight after the failing call, since a later call may
 * overwrite it, and becomes text only when the result is described.
 */
#include "recovery_result.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "name_text.h"
#endif

std::string SystemErrorText(int code) {
#ifdef _WIN32
  wchar_t text[256] = {};
  // Returns 0 when the system has no text for the code, which leaves message empty and gives the
  // "error 1234" form below. Inserts are ignored because no arguments are passed for placeholders
  // such as %1.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(code), 0, text, 256, nullptr);
  std::string message = Utf8Of(NameString(NameOfWide(text), length));
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' '))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
#else
  return std::strerror(code);
#endif
}

namespace {

std::string WithSystemError(const char* text, int systemError) {
  if (systemError == 0) return text;
  return std::string(text) + ": " + SystemErrorText(systemError);
}

const char* FailureText(RecoveryFailure failure) {
  switch (failure) {
    case RecoveryFailure::None:
      return "the file could not be recovered";
    case RecoveryFailure::NoSuchFile:
      return "there is no such deleted file";
    case RecoveryFailure::Encrypted:
      return "the file is encrypted (EFS) and cannot be decrypted";
    case RecoveryFailure::WofCompressed:
      return "the file is compressed by Windows (WOF) and cannot be decompressed";
    case RecoveryFailure::ExtensionRecordReused:
      return "part of the file's run list is in an MFT record now used by another file";
    case RecoveryFailure::CannotOpenVolume:
      return "cannot open the volume";
    case RecoveryFailure::CannotReadVolume:
      return "cannot read the volume";
    case RecoveryFailure::OutputExists:
      return "the output file already exists";
    case RecoveryFailure::CannotCreateOutput:
      return "cannot create the output file";
    case RecoveryFailure::NotEnoughSpace:
      return "not enough free space on the target";
    case RecoveryFailure::WriteFailed:
      return "writing the output file failed; the partial file was removed";
    case RecoveryFailure::PathTooLong:
      return "the output path is too long";
    case RecoveryFailure::RunsIncomplete:
      return "the file's runs do not cover its data on this volume";
    case RecoveryFailure::StructureBroken:
      return "only the part whose structure checks out was found in the free space";
    case RecoveryFailure::Cancelled:
      return "stopped before its end; the partial file was removed";
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return "the file could not be recovered";
}

}  // namespace

int LastSystemError() {
#ifdef _WIN32
  return static_cast<int>(GetLastError());
#else
  return errno;
#endif
}

std::string DescribeRecoveryResult(const RecoveryResult& result) {
  switch (result.outcome) {
    case RecoveryOutcome::Complete:
      return "recovered";
    case RecoveryOutcome::Incomplete:
      // Tested before the byte count is used, because such a file may have no unreadable bytes:
      // with 0 the reason stands alone, with 512 it is followed by "; 512 bytes could not be read
      // and were written as zeros".
      if (result.failure == RecoveryFailure::StructureBroken)
        return FailureText(result.failure) +
               (result.unreadableBytes > 0
                    ? "; " + std::to_string(result.unreadableBytes) +
                          " bytes could not be read and were written as zeros"
                    : std::string());
      return std::to_string(result.unreadableBytes) +
             " bytes could not be read and were written as zeros";
    case RecoveryOutcome::Failed:
      break;
  }
  return WithSystemError(FailureText(result.failure), result.systemError);
}
