#include "volume_argument.h"

#include <cctype>
#include <cstdio>

#include "boot_sector.h"
#include "catalog.h"
#include "commands.h"
#include "directory_paths.h"
#include "mft_scan.h"
#include "volume.h"

namespace {

// Any letter will do for an image: OpenVolume opens the image whatever the
// letter while its path is set.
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

}  // namespace

int ScanVolumeArgument(const char* volume) {
  char letter = ImageDriveLetter;
  if (IsDriveArgument(volume)) {
    letter = volume[0];
    SetVolumeImagePath(nullptr);
  } else {
    SetVolumeImagePath(volume);
  }
  ClearCatalog();
  ScanDriveLetter = letter;
  BlocksSeen = 0;
  ReadVolumeGeometry(letter);
  SetScanOutput(stderr);
  SetScanProgressOnChangeOnly(true);
  if (ScanVolume(letter, &ScanProgress, &BlocksSeen, nullptr) != 0) {
    // Open and read failures have shown their message already.
    if (LastScanReport.failure == ScanFailure::NotNtfs)
      std::fprintf(stderr, "Only NTFS Filesystems are supported\n");
    return ExitVolumeFailed;
  }
  BuildDirectoryPaths();
  return ExitDone;
}
