#include "recovery_analysis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "catalog.h"
#include "file_data.h"
#include "file_signatures.h"
#include "stretch_reads.h"

namespace {

void JudgeSubEntry(ScanResult& scan, int entry, int sub, uint8_t* header, StretchReads* stretch) {
  SubEntry& file = scan.catalog.Catalog()[entry].subEntries[sub];
  // The signature table knows ASCII extensions only.
  char extension[64];
  NameString scratch;
  if (!AsciiOfName(scan.catalog.Extension(file, scratch), extension, sizeof extension)) return;
  if (extension[0] == 0 || !IsAnalysableExtension(extension)) return;
  // A file without bytes to read is judged on zeros, never on the bytes of
  // the file read before it. One whose first bytes could not be read is
  // left unjudged: a bad sector says nothing about what the file holds.
  std::memset(header, 0, HeaderBufferSize);
  if (!ReadFirstBytes(scan, header, entry, sub, stretch)) {
    StoreRecoveryStatus(file, StatusNotAnalysed);
    return;
  }
  StoreRecoveryStatus(file,
                      HeaderMatchesExtension(header, extension) ? StatusIntact : StatusDestroyed);
}

}  // namespace

namespace {

// Where an entry's first bytes lie on the volume, as far as its runs say:
// the first cluster of its data, 0 for none. Only the order of the reads
// depends on it.
int64_t FirstClusterOfEntry(const DeletedFileCatalog& catalog, const CatalogEntry& record) {
  for (int sub = 0; sub < record.subEntryCount; ++sub) {
    const SubEntry& data = DataHolderOf(record, sub);
    const int64_t first = data.runCount > 0 ? catalog.Runs(data)[0].offset : 0;
    if (first > 0) return first;
  }
  return 0;
}

struct PlacedEntry {
  int64_t firstCluster;
  int32_t entry;
  bool operator<(const PlacedEntry& other) const {
    return firstCluster != other.firstCluster ? firstCluster < other.firstCluster
                                              : entry < other.entry;
  }
};

// The entries in the order of their first clusters, so that the reads go
// through the volume from its start to its end; entries that read nothing
// from their clusters first, and each group of equals in catalogue order.
std::vector<PlacedEntry> EntriesInVolumeOrder(const ScanResult& scan) {
  const int32_t count = scan.catalog.CatalogCount() < 0 ? 0 : scan.catalog.CatalogCount();
  std::vector<PlacedEntry> placed(static_cast<size_t>(count));
  for (int32_t entry = 0; entry < count; ++entry)
    placed[static_cast<size_t>(entry)] = {
        FirstClusterOfEntry(scan.catalog, scan.catalog.Catalog()[entry]), entry};
  std::sort(placed.begin(), placed.end());
  return placed;
}

// Neighbours closer than this come out of one read: reading the gap costs
// less than a read of its own, from the disk or from the page cache.
constexpr uint64_t StretchGap = 32 << 10;
constexpr uint32_t StretchCapacity = 1 << 20;

// Plans the stretch that begins with the first bytes of placed[first]: it
// takes in the next entries while each lies within StretchGap of the one
// before and the stretch within its capacity.
void ExpectStretchFrom(const std::vector<PlacedEntry>& placed, size_t first,
                       const ScannedVolume& volume, StretchReads& stretch) {
  const VolumeGeometryValues& geometry = volume.VolumeGeometry();
  const uint64_t bytesPerCluster = geometry.BytesPerCluster;
  const uint64_t unit = VolumeReadUnit(geometry);
  const uint64_t lastCluster = UINT64_MAX / (bytesPerCluster == 0 ? 1 : bytesPerCluster) - 1;
  auto positionOf = [&](size_t i) {
    return static_cast<uint64_t>(placed[i].firstCluster) * bytesPerCluster;
  };
  if (bytesPerCluster == 0 || static_cast<uint64_t>(placed[first].firstCluster) > lastCluster)
    return;
  const uint64_t start = positionOf(first);
  uint64_t end = start + unit;
  for (size_t next = first + 1; next < placed.size(); ++next) {
    if (static_cast<uint64_t>(placed[next].firstCluster) > lastCluster) break;
    const uint64_t position = positionOf(next);
    if (position > end + StretchGap || position + unit - start > stretch.Capacity()) break;
    if (position + unit > end) end = position + unit;
  }
  stretch.Expect(start, end);
}

}  // namespace

void AnalyseRecoveryStatus(ScanResult& scan, OperationProgress* progress) {
  uint8_t header[HeaderBufferSize] = {};
  char text[1024];
  const std::vector<PlacedEntry> placed = EntriesInVolumeOrder(scan);
  std::unique_ptr<StretchReads> stretch;
  if (scan.volume != nullptr)
    stretch.reset(new StretchReads(scan.volume->Handle(), StretchCapacity));
  const int count = static_cast<int>(placed.size());
  for (int done = 0; done < count; ++done) {
    if (progress != nullptr && progress->CancelRequested()) break;
    const PlacedEntry& place = placed[static_cast<size_t>(done)];
    if (stretch != nullptr && place.firstCluster > 0) {
      const uint64_t bytesPerCluster = scan.volume->VolumeGeometry().BytesPerCluster;
      const uint64_t cluster = static_cast<uint64_t>(place.firstCluster);
      if (bytesPerCluster != 0 && cluster <= UINT64_MAX / bytesPerCluster &&
          !stretch->Expects(cluster * bytesPerCluster))
        ExpectStretchFrom(placed, static_cast<size_t>(done), *scan.volume, *stretch);
    }
    const int entry = place.entry;
    const int subCount = scan.catalog.Catalog()[entry].subEntryCount;
    for (int sub = 0; sub < subCount; ++sub) {
      JudgeSubEntry(scan, entry, sub, header, stretch.get());
      if (progress == nullptr) continue;
      std::snprintf(text, sizeof(text), "Scanned Files %i", done);
      progress->Report(text, static_cast<int>((100LL * done) / count));
    }
  }
}
