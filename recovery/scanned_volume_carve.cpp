/*
 * Joins the search of free space by content to a scan, working through the scan's open volume. The
 * free clusters are loaded first, those of catalogued files are taken out, and the search runs
 * over what is left. A find's index in the result then serves to copy the file out or to fetch its
 * first bytes; both check the index and the volume before they read.
 */
#include "scanned_volume_carve.h"

#include <cstring>

#include "boot_sector.h"
#include "carved_recovery.h"
#include "catalog.h"
#include "file_data.h"
#include "file_runs.h"
#include "file_signatures.h"
#include "mft_map.h"

namespace {

// The clusters of every catalogued deleted file are its own: recovered
// through its record, never found again by content.
void ClaimCataloguedRuns(const ScanResult& scan, FreeSpaceMap& space) {
  FileLayout layout{};
  for (int entry = 0; entry < scan.catalog.CatalogCount(); ++entry) {
    for (int sub = 0; sub < scan.catalog.Catalog()[entry].subEntryCount; ++sub) {
      if (!CatalogLayout(scan, entry, sub, layout)) continue;
      // A sparse extent occupies no clusters, and a negative start would become a huge cluster
      // number in the unsigned cast.
      for (const FileExtent& extent : layout.extents)
        if (extent.lcn != SparseCluster && extent.lcn >= 0)
          space.Claim(static_cast<uint64_t>(extent.lcn), extent.clusters);
    }
  }
}

CarveGeometry CarveGeometryOf(const ScannedVolume& volume) {
  return {volume.VolumeGeometry().BytesPerCluster, volume.VolumeGeometry().BytesPerSector};
}

}  // namespace

bool IsCarvedFile(const CarveResult& carved, int index, int sub) {
  return sub == CarvedSubId && index >= 0 && static_cast<size_t>(index) < carved.files.size();
}

CarveStart FreeSpaceOfScan(const ScanResult& scan, FreeSpaceMap& space, CarveGeometry& geometry) {
  if (scan.volume == nullptr) return CarveStart::CannotOpen;
  const MftMap* map = scan.volume->Map();
  if (map == nullptr) return CarveStart::NoMft;
  // Counts whole clusters: 10,000 bytes at 4,096 per cluster give 2, and the odd tail is left out.
  const uint64_t clusters = scan.volume->Checked().volumeBytes / map->bytesPerCluster;
  if (LoadFreeSpace(scan.volume->Handle(), *map, clusters, space) != FreeSpaceStatus::Ok)
    return CarveStart::NoBitmap;
  // Has to follow the load, as it takes clusters out of the map that the load fills.
  ClaimCataloguedRuns(scan, space);
  geometry = {map->bytesPerCluster, map->bytesPerSector};
  return CarveStart::Ok;
}

CarveStart SearchScannedVolume(const ScanResult& scan, OperationProgress* progress,
                               CarveResult& out) {
  FreeSpaceMap space;
  CarveGeometry geometry{};
  const CarveStart start = FreeSpaceOfScan(scan, space, geometry);
  // With any other start value out stays as it was, so the caller must look at the returned value
  // before using it.
  if (start == CarveStart::Ok)
    out = SearchFreeSpace(scan.volume->Handle(), geometry, space, CarveOptions{}, progress);
  return start;
}

RecoveryResult RecoverCarvedFileOfScan(const ScanResult& scan, const CarveResult& carved, int index,
                                       const PathChar* outputPath) {
  if (!IsCarvedFile(carved, index, CarvedSubId)) return RecoveryFailed(RecoveryFailure::NoSuchFile);
  if (scan.volume == nullptr) return RecoveryFailed(RecoveryFailure::CannotOpenVolume);
  return RecoverCarvedFile(scan.volume->Handle(), CarveGeometryOf(*scan.volume),
                           carved.files[static_cast<size_t>(index)], outputPath);
}

void ReadCarvedFirstBytes(const ScanResult& scan, const CarveResult& carved, uint8_t* buffer,
                          int index) {
  if (!IsCarvedFile(carved, index, CarvedSubId) || scan.volume == nullptr) return;
  const CarvedFile& file = carved.files[static_cast<size_t>(index)];
  // Zeroed first, so that bytes the read does not fill are copied as zeros.
  uint8_t bytes[HeaderBufferSize + MaxVolumeReadUnit] = {};
  ReadClusterBytes(*scan.volume, bytes, static_cast<int64_t>(file.firstCluster));
  // Bytes past the find are not the file's.
  const size_t keep = file.length < HeaderBufferSize ? static_cast<size_t>(file.length)
                                                     : static_cast<size_t>(HeaderBufferSize);
  // A file of 300 bytes sets 300 bytes of buffer; the rest stays as the caller passed it.
  std::memcpy(buffer, bytes, keep);
}
