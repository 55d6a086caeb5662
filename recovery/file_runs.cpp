/*
 * Builds the layout that a copy reads from, in two steps. The catalogue's relative runs are first
 * turned into absolute extents; then, where the volume and its MFT map are at hand, the file
 * record is read again and its values replace the catalogue's if it still belongs to the same
 * file. A record that fails this check leaves the catalogue's layout standing, except that a
 * reused extension record makes the whole call fail.
 */
#include "file_runs.h"

#include "catalog.h"
#include "data_runs.h"
#include "file_data.h"
#include "mft_map.h"
#include "ntfs_layout.h"
#include "volume.h"

// Extents are gapless and ordered by VCN, so the end of the last one is the total, sparse clusters
// included.
uint64_t ExtentClusters(const FileLayout& layout) {
  if (layout.extents.empty()) return 0;
  const FileExtent& last = layout.extents.back();
  return last.vcn + last.clusters;
}

// On false the layout is left untouched.
bool CatalogLayout(const ScanResult& scan, int entry, int sub, FileLayout& layout) {
  if (entry < 0 || entry >= scan.catalog.CatalogCount()) return false;
  const CatalogEntry& record = scan.catalog.Catalog()[entry];
  if (sub < 0 || sub >= record.subEntryCount) return false;
  const SubEntry& file = DataHolderOf(record, sub);
  layout.extents.clear();
  layout.bytesPerCluster =
      scan.volume != nullptr ? scan.volume->VolumeGeometry().BytesPerCluster : 0;
  layout.dataSize = file.dataSize;
  // Capped at the data size; with no recorded value the whole data counts as initialized.
  layout.initializedSize = file.hasInitializedSize && file.initializedSize < file.dataSize
                               ? file.initializedSize
                               : file.dataSize;
  layout.reparseTag = scan.catalog.ReparseTagOf(entry);
  layout.dataFlags = record.dataFlags;
  layout.compressionUnitShift = record.compressionUnitShift;
  layout.resident = record.isResident != 0 && file.runCount == 0;
  layout.residentData = scan.catalog.ResidentData(record);
  layout.residentSize = record.residentSize;
  uint64_t vcn = 0;
  int64_t cluster = 0;
  const RunEntry* runs = scan.catalog.Runs(file);
  for (int i = 0; i < file.runCount; ++i) {
    const RunEntry& run = runs[i];
    // A sparse run keeps the position the next offset counts from.
    cluster = AddClusterOffset(cluster, run.offset);
    // Tested only after the offset was added, so an empty run still moves the position for the
    // next one.
    if (run.length == 0) continue;
    // Runs of length 4, 2, 3 with offsets 100, 0, -20 become VCN 0 at cluster 100, VCN 4 sparse,
    // and VCN 6 at cluster 80.
    layout.extents.push_back({vcn, run.length, run.offset == 0 ? SparseCluster : cluster});
    vcn += run.length;
  }
  return true;
}

namespace {

// Leaves bytesPerCluster and reparseTag as they are, so CatalogLayout must have filled the layout
// first.
void TakeRuns(const FileDataRuns& runs, FileLayout& layout) {
  layout.extents.clear();
  for (const ClusterRun& run : runs.runs) {
    if (run.clusters == 0) continue;
    layout.extents.push_back({run.vcn, run.clusters, run.lcn < 0 ? SparseCluster : run.lcn});
  }
  layout.dataSize = runs.dataSize;
  layout.initializedSize =
      runs.initializedSize < runs.dataSize ? runs.initializedSize : runs.dataSize;
  layout.dataFlags = runs.flags;
  layout.compressionUnitShift = runs.compressionUnitShift;
  layout.resident = runs.resident;
  layout.residentCopy = runs.residentBytes;
  // Points into the layout's own vector, so it holds only while residentCopy is unchanged.
  layout.residentData = layout.residentCopy.empty() ? nullptr : layout.residentCopy.data();
  layout.residentSize = static_cast<uint32_t>(layout.residentCopy.size());
}

}  // namespace

bool RecoveryLayout(const ScanResult& scan, int entry, int sub, FileLayout& layout,
                    RecoveryFailure& failure, LayoutSource* source) {
  failure = RecoveryFailure::NoSuchFile;
  if (!CatalogLayout(scan, entry, sub, layout)) return false;
  failure = RecoveryFailure::None;
  if (source != nullptr) *source = LayoutSource::Catalogue;
  // Without a volume, or with an MFT found only by position, the record
  // cannot be read again: the catalogue's runs are all there is.
  if (scan.volume == nullptr || scan.volume->Map() == nullptr) return true;
  const CatalogEntry& record = scan.catalog.Catalog()[entry];
  const SubEntry& file = DataHolderOf(record, sub);
  const VolumeHandle volume = scan.volume->Handle();
  const MftMap& map = *scan.volume->Map();
  // A deleted file's record has no flag set. Its names may lie in its
  // extension records.
  const FileDataRuns runs = ReadFileDataRuns(volume, map, file.ownRecord, record.sequenceNumber, 0);
  NameString scratch;
  const bool sameFile =
      runs.status == DataRunsStatus::Ok &&
      FileHasName(volume, map, file.ownRecord, scan.catalog.Name(record.subEntries[sub], scratch));
  // Must come before the sameFile test, which is false for this status too and would fall back to
  // the catalogue's runs.
  if (runs.status == DataRunsStatus::ExtensionReused) {
    failure = RecoveryFailure::ExtensionRecordReused;
    return false;
  }
  if (!sameFile) return true;
  TakeRuns(runs, layout);
  if (source != nullptr) *source = LayoutSource::Mft;
  return true;
}
