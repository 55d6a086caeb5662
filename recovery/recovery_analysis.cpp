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

// The extension of file as the signature table knows it (ASCII), when the
// table has signatures for it: only such a file's first bytes are read.
bool AnalysableExtensionOf(const DeletedFileCatalog& catalog, const SubEntry& file,
                           char (&extension)[64]) {
  NameString scratch;
  if (!AsciiOfName(catalog.Extension(file, scratch), extension, sizeof extension)) return false;
  return extension[0] != 0 && IsAnalysableExtension(extension);
}

void JudgeSubEntry(ScanResult& scan, int entry, int sub, uint8_t* header, StretchReads* stretch) {
  SubEntry& file = scan.catalog.Catalog()[entry].subEntries[sub];
  char extension[64];
  if (!AnalysableExtensionOf(scan.catalog, file, extension)) return;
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

bool ReadsFirstBytes(const DeletedFileCatalog& catalog, const CatalogEntry& record) {
  char extension[64];
  for (int sub = 0; sub < record.subEntryCount; ++sub)
    if (AnalysableExtensionOf(catalog, record.subEntries[sub], extension)) return true;
  return false;
}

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
  int32_t stretch;  // the stretch read ahead for its first bytes; -1 none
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
  for (int32_t entry = 0; entry < count; ++entry) {
    placed[static_cast<size_t>(entry)] = {
        FirstClusterOfEntry(scan.catalog, scan.catalog.Catalog()[entry]), entry, -1};
  }
  std::sort(placed.begin(), placed.end());
  return placed;
}

// Neighbours closer than this share one read: reading the gap costs less
// than a read of its own.
constexpr uint64_t StretchGap = 8 << 10;
// Reads at once: a disk serves many small reads side by side faster than
// one after the other, and the page cache copies on every core.
constexpr int AnalysisReaders = 16;

// The stretches the entries' first bytes lie in, in volume order: each
// takes in the next entries while each lies within StretchGap of the one
// before and the stretch within its capacity. Sets each entry's stretch;
// entries that judge no name read none.
std::vector<VolumeStretch> PlanStretches(std::vector<PlacedEntry>& placed, const ScanResult& scan) {
  std::vector<VolumeStretch> stretches;
  const VolumeGeometryValues& geometry = scan.volume->VolumeGeometry();
  const uint64_t bytesPerCluster = geometry.BytesPerCluster;
  const uint64_t unit = VolumeReadUnit(geometry);
  if (bytesPerCluster == 0) return stretches;
  // Far below the end of the positions: a stretch's end cannot wrap.
  const uint64_t lastCluster = (UINT64_MAX >> 1) / bytesPerCluster;
  uint64_t end = 0;
  for (PlacedEntry& place : placed) {
    if (place.firstCluster <= 0 || static_cast<uint64_t>(place.firstCluster) > lastCluster ||
        !ReadsFirstBytes(scan.catalog, scan.catalog.Catalog()[place.entry]))
      continue;
    const uint64_t position = static_cast<uint64_t>(place.firstCluster) * bytesPerCluster;
    const bool joins = !stretches.empty() && position <= end + StretchGap &&
                       position + unit - stretches.back().start <= StretchReads::StretchCapacity;
    if (!joins) stretches.push_back({position, 0});
    if (position + unit > end || !joins) end = position + unit;
    stretches.back().length = static_cast<uint32_t>(end - stretches.back().start);
    place.stretch = static_cast<int32_t>(stretches.size() - 1);
  }
  return stretches;
}

}  // namespace

void AnalyseRecoveryStatus(ScanResult& scan, OperationProgress* progress) {
  uint8_t header[HeaderBufferSize] = {};
  char text[1024];
  std::vector<PlacedEntry> placed = EntriesInVolumeOrder(scan);
  std::unique_ptr<StretchReads> stretch;
  if (scan.volume != nullptr)
    stretch.reset(
        new StretchReads(scan.volume->Handle(), PlanStretches(placed, scan), AnalysisReaders));
  const int count = static_cast<int>(placed.size());
  for (int done = 0; done < count; ++done) {
    if (progress != nullptr && progress->CancelRequested()) break;
    const PlacedEntry& place = placed[static_cast<size_t>(done)];
    if (stretch != nullptr) stretch->Expect(place.stretch);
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
