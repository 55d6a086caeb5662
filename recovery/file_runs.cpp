#include "file_runs.h"

#include "catalog.h"
#include "file_data.h"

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

bool RecoveryLayout(int entry, int sub, FileLayout& layout, RecoveryFailure& failure) {
  failure = RecoveryFailure::NoSuchFile;
  if (!CatalogLayout(entry, sub, layout)) return false;
  failure = RecoveryFailure::None;
  return true;
}
