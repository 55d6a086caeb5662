#include "file_runs.h"

#include <memory>

#include "catalog.h"
#include "data_runs.h"
#include "file_data.h"
#include "file_record.h"
#include "mft_map.h"
#include "ntfs_layout.h"
#include "volume.h"

uint64_t ExtentClusters(const FileLayout& layout) {
  if (layout.extents.empty()) return 0;
  const FileExtent& last = layout.extents.back();
  return last.vcn + last.clusters;
}

bool CatalogLayout(int entry, int sub, FileLayout& layout) {
  if (entry < 0 || entry >= CatalogCount) return false;
  const CatalogEntry& record = Catalog[entry];
  if (sub < 0 || sub >= record.subEntryCount) return false;
  const SubEntry& file = DataHolderOf(record, sub);
  layout.extents.clear();
  layout.dataSize = file.dataSize;
  layout.initializedSize = file.hasInitializedSize && file.initializedSize < file.dataSize
                               ? file.initializedSize
                               : file.dataSize;
  layout.reparseTag = record.reparseTag;
  layout.dataFlags = record.dataFlags;
  layout.compressionUnitShift = record.compressionUnitShift;
  layout.resident = record.isResident != 0 && file.runCount == 0;
  layout.residentData = record.residentData;
  layout.residentSize = record.residentSize;
  uint64_t vcn = 0;
  int64_t cluster = 0;
  for (int i = 0; i < file.runCount; ++i) {
    const RunEntry& run = file.runs[i];
    // A sparse run keeps the position the next offset counts from.
    cluster += run.offset;
    if (run.length == 0) continue;
    layout.extents.push_back({vcn, run.length, run.offset == 0 ? SparseCluster : cluster});
    vcn += run.length;
  }
  return true;
}

namespace {

// True when the record holds no name (nothing to compare) or one of its
// names, decoded as the scan decodes them, is name.
bool RecordHasName(const uint8_t* record, uint32_t size, uint64_t number, const NameChar* name) {
  std::unique_ptr<DecodedRecord> decoded(new DecodedRecord());
  DecodeSoundRecord(record, size, size, number, *decoded);
  const CatalogEntry& entry = decoded->entry;
  for (int i = 0; i < entry.subEntryCount; ++i)
    if (NameString(entry.subEntries[i].name) == name) return true;
  return entry.subEntryCount == 0;
}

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
  layout.residentData = layout.residentCopy.empty() ? nullptr : layout.residentCopy.data();
  layout.residentSize = static_cast<uint32_t>(layout.residentCopy.size());
}

}  // namespace

bool RecoveryLayout(int entry, int sub, FileLayout& layout, RecoveryFailure& failure,
                    LayoutSource* source) {
  failure = RecoveryFailure::NoSuchFile;
  if (!CatalogLayout(entry, sub, layout)) return false;
  failure = RecoveryFailure::None;
  if (source != nullptr) *source = LayoutSource::Catalogue;
  const CatalogEntry& record = Catalog[entry];
  const SubEntry& file = DataHolderOf(record, sub);
  VolumeHandle volume;
  if (!OpenVolume(ScanDriveLetter, volume)) return true;
  MftMap map;
  FileDataRuns runs;
  std::vector<uint8_t> base(MaxMftRecordSize);
  bool sameFile = false;
  if (LoadMftMap(volume, map)) {
    // A deleted file's record has no flag set.
    runs = ReadFileDataRuns(volume, map, file.ownRecord, record.sequenceNumber, 0);
    sameFile =
        runs.status == DataRunsStatus::Ok &&
        ReadMftRecord(volume, map, file.ownRecord, base.data()) &&
        RecordHasName(base.data(), map.recordSize, file.ownRecord, record.subEntries[sub].name);
  }
  CloseVolume(volume);
  if (runs.status == DataRunsStatus::ExtensionReused) {
    failure = RecoveryFailure::ExtensionRecordReused;
    return false;
  }
  if (!sameFile) return true;
  TakeRuns(runs, layout);
  if (source != nullptr) *source = LayoutSource::Mft;
  return true;
}
