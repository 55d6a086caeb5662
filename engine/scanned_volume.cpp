/*
 * Holds an open volume's handle and what the scan learned of it, closing the handle at
 * destruction.
 */
#include "scanned_volume.h"

// A null imagePath becomes "", as std::string cannot be built from null.
ScannedVolume::ScannedVolume(VolumeHandle handle, char driveLetter, const char* imagePath,
                             const CheckedGeometry& geometry)
    : handle_(handle),
      driveLetter_(driveLetter),
      imagePath_(imagePath != nullptr ? imagePath : ""),
      geometry_(geometry),
      values_(VolumeGeometryOf(geometry)) {}

ScannedVolume::~ScannedVolume() { CloseVolume(handle_); }

void ScannedVolume::SetMap(const MftMap& map) {
  map_ = map;
  hasMap_ = true;
}
