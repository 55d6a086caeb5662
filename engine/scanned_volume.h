#pragma once
// One volume as a scan and everything after it read it: one open handle,
// the geometry checked once, and where the MFT lies. The scan opens it;
// recovery, analysis and the free-space search are given it and read
// through its handle, so a volume is opened once per scan, however many
// files are read from it afterwards. Two of them can be open at once.

#include <cstdint>
#include <memory>
#include <string>

#include "boot_sector.h"
#include "mft_map.h"
#include "volume.h"

class ScannedVolume {
 public:
  // Takes over handle, which it closes when it ends; its geometry is
  // geometry, checked or set by hand. imagePath names the image or device
  // it was opened from, "" for a drive opened by its letter.
  ScannedVolume(VolumeHandle handle, char driveLetter, const char* imagePath,
                const CheckedGeometry& geometry);
  ~ScannedVolume();
  ScannedVolume(const ScannedVolume&) = delete;
  ScannedVolume& operator=(const ScannedVolume&) = delete;

  VolumeHandle Handle() const { return handle_; }
  // The drive letter it was opened by (any letter for an image).
  char ScanDriveLetter() const { return driveLetter_; }
  const char* ImagePath() const { return imagePath_.c_str(); }
  const CheckedGeometry& Checked() const { return geometry_; }
  // Bytes per sector and per cluster, all 0 when the geometry was refused.
  const VolumeGeometryValues& VolumeGeometry() const { return values_; }

  // Where the MFT lies, as record 0 or its mirror copy gave it; null when
  // neither did (the scan then read blocks by position, which says nothing
  // of where a record lies).
  const MftMap* Map() const { return hasMap_ ? &map_ : nullptr; }
  void SetMap(const MftMap& map);

 private:
  VolumeHandle handle_;
  char driveLetter_;
  std::string imagePath_;
  CheckedGeometry geometry_;
  VolumeGeometryValues values_;
  MftMap map_;
  bool hasMap_ = false;
};
