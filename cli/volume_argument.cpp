#include "volume_argument.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "boot_sector.h"
#include "catalog.h"
#include "commands.h"
#include "directory_paths.h"
#include "mft_scan.h"
#include "output_path.h"
#include "recovery_result.h"
#include "scan_pipeline.h"
#include "volume.h"

namespace {

// Any letter will do for an image, which is opened by its path.
constexpr char ImageDriveLetter = 'I';

// "X:" names a drive on Windows; elsewhere every argument is a path.
bool IsDriveArgument(const char* volume) {
#ifdef _WIN32
  return std::isalpha(static_cast<unsigned char>(volume[0])) && volume[1] == ':' && volume[2] == 0;
#else
  (void)volume;
  return false;
#endif
}

// An argument as the console shows it: UTF-8, like every other line.
std::string ArgumentText(const char* argument) {
  return PathForDisplay(PathFromSystemText(argument).c_str());
}

}  // namespace

bool CheckVolumeOpens(const char* volume) {
#ifdef _WIN32
  if (IsDriveArgument(volume)) {
    const char device[] = {'\\', '\\', '.', '\\', volume[0], ':', 0};
    HANDLE handle = CreateFileA(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return true;
    }
    std::fprintf(stderr, "cannot open VOLUME %s: %s\n", volume,
                 SystemErrorText(static_cast<int>(GetLastError())).c_str());
    return false;
  }
#endif
  struct stat info;
  if (stat(volume, &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "cannot open VOLUME %s: %s\n", ArgumentText(volume).c_str(),
                 std::strerror(EISDIR));
    return false;
  }
  // Whether it can be read, without opening it: the scan opens it, once,
  // and every later read goes through that one handle.
  if (access(volume, R_OK) != 0) {
    const int error = errno;
    std::fprintf(stderr, "cannot open VOLUME %s: %s\n", ArgumentText(volume).c_str(),
                 std::strerror(error));
    return false;
  }
  return true;
}

int ScanVolumeArgument(const char* volume, std::unique_ptr<ScanResult>& scan) {
  ScanOptions options;
  options.output = stderr;
  options.progressOnChangeOnly = true;
  // The decode's threads, for measuring and checking; the scan's default
  // unless TORVELLIN_SCAN_THREADS names a count.
  if (const char* threads = std::getenv("TORVELLIN_SCAN_THREADS"))
    SetScanThreads(std::atoi(threads));
  // Records per batch of the threads, so that a test can spread a small MFT
  // over many batches.
  if (const char* batch = std::getenv("TORVELLIN_SCAN_BATCH_RECORDS"))
    SetScanBatchRecords(static_cast<uint32_t>(std::strtoul(batch, nullptr, 10)));
  if (IsDriveArgument(volume)) {
    SetVolumeImagePath(nullptr);
    scan = ScanVolume(volume[0], options);
  } else {
    scan = ScanVolumeFile(volume, ImageDriveLetter, options);
  }
  if (scan->Status() != 0) {
    // Open and read failures have shown their message already.
    if (scan->report.failure == ScanFailure::NotNtfs)
      std::fprintf(stderr, "Only NTFS Filesystems are supported\n");
    return ExitVolumeFailed;
  }
  BuildDirectoryPaths(scan->catalog);
  return ExitDone;
}

void LeaveScanToExit(std::unique_ptr<ScanResult>& scan) {
#if defined(TORVELLIN_CLI_LEAVE_AT_EXIT)
  (void)scan.release();
#else
  scan.reset();
#endif
}
