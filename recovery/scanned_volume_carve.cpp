#include "scanned_volume_carve.h"

#include <cstring>

#include "boot_sector.h"
#include "carved_recovery.h"
#include "catalog.h"
#include "file_data.h"
#include "file_runs.h"
#include "file_signatures.h"
#include "mft_map.h"
#include "volume.h"

CarveResult LastCarveResult;

namespace {

// The clusters of every catalogued deleted file are its own: recovered
// through its record, never found again by content.
void ClaimCataloguedRuns(FreeSpaceMap& space) {
  FileLayout layout{};
  for (int entry = 0; entry < CatalogCount; ++entry) {
    for (int sub = 0; sub < Catalog[entry].subEntryCount; ++sub) {
      if (!CatalogLayout(entry, sub, layout)) continue;
      for (const FileExtent& extent : layout.extents)
        if (extent.lcn != SparseCluster && extent.lcn >= 0)
          space.Claim(static_cast<uint64_t>(extent.lcn), extent.clusters);
    }
  }
}

uint64_t ClusterCountOf(VolumeHandle volume, const MftMap& map) {
  uint8_t sector[BootSectorSize];
  if (!ReadVolumeBytes(volume, map.bytesPerSector, 0, sector, BootSectorSize)) return 0;
  return VolumeSizeOf(DecodeBootSector(sector)) / map.bytesPerCluster;
}

}  // namespace

bool IsCarvedFile(int index, int sub) {
  return sub == CarvedSubId && index >= 0 &&
         static_cast<size_t>(index) < LastCarveResult.files.size();
}

void ClearCarveResult() { LastCarveResult = CarveResult{}; }

CarveStart FreeSpaceOfScan(VolumeHandle volume, FreeSpaceMap& space, CarveGeometry& geometry) {
  MftMap map;
  if (!LoadMftMap(volume, map)) return CarveStart::NoMft;
  if (LoadFreeSpace(volume, map, ClusterCountOf(volume, map), space) != FreeSpaceStatus::Ok)
    return CarveStart::NoBitmap;
  ClaimCataloguedRuns(space);
  geometry = {map.bytesPerCluster, map.bytesPerSector};
  return CarveStart::Ok;
}

CarveStart SearchScannedVolume(volatile const uint8_t* cancel, ProgressCallback progress,
                               void* context, CarveResult& out) {
  VolumeHandle volume;
  if (!OpenVolume(ScanDriveLetter, volume)) return CarveStart::CannotOpen;
  FreeSpaceMap space;
  CarveGeometry geometry{};
  const CarveStart start = FreeSpaceOfScan(volume, space, geometry);
  if (start == CarveStart::Ok)
    out = SearchFreeSpace(volume, geometry, space, CarveOptions{}, cancel, progress, context);
  CloseVolume(volume);
  return start;
}

RecoveryResult RecoverCarvedFileOfScan(int index, const PathChar* outputPath) {
  if (!IsCarvedFile(index, CarvedSubId)) return RecoveryFailed(RecoveryFailure::NoSuchFile);
  VolumeHandle volume;
  if (!OpenVolume(ScanDriveLetter, volume))
    return RecoveryFailed(RecoveryFailure::CannotOpenVolume, LastSystemError());
  const CarveGeometry geometry{VolumeGeometry.BytesPerCluster, VolumeGeometry.BytesPerSector};
  const RecoveryResult result = RecoverCarvedFile(
      volume, geometry, LastCarveResult.files[static_cast<size_t>(index)], outputPath);
  CloseVolume(volume);
  return result;
}

void ReadCarvedFirstBytes(uint8_t* buffer, int index) {
  if (!IsCarvedFile(index, CarvedSubId)) return;
  const CarvedFile& file = LastCarveResult.files[static_cast<size_t>(index)];
  uint8_t bytes[HeaderBufferSize + MaxVolumeReadUnit] = {};
  ReadClusterBytes(bytes, static_cast<int64_t>(file.firstCluster));
  // Bytes past the find are not the file's.
  const size_t keep = file.length < HeaderBufferSize ? static_cast<size_t>(file.length)
                                                     : static_cast<size_t>(HeaderBufferSize);
  std::memcpy(buffer, bytes, keep);
}
