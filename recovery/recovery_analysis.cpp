#include "recovery_analysis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "catalog.h"
#include "file_data.h"
#include "file_signatures.h"

namespace {

void JudgeSubEntry(ScanResult& scan, int entry, int sub, uint8_t* header) {
  SubEntry& file = scan.catalog.Catalog()[entry].subEntries[sub];
  // The signature table knows ASCII extensions only.
  char extension[64];
  if (!AsciiOfName(file.extension, extension, sizeof extension)) return;
  if (extension[0] == 0 || !IsAnalysableExtension(extension)) return;
  // A file without bytes to read is judged on zeros, never on the bytes of
  // the file read before it. One whose first bytes could not be read is
  // left unjudged: a bad sector says nothing about what the file holds.
  std::memset(header, 0, HeaderBufferSize);
  if (!ReadFirstBytes(scan, header, entry, sub)) {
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
int64_t FirstClusterOfEntry(const CatalogEntry& record) {
  for (int sub = 0; sub < record.subEntryCount; ++sub) {
    const SubEntry& data = DataHolderOf(record, sub);
    if (data.runCount > 0 && data.runs[0].offset > 0) return data.runs[0].offset;
  }
  return 0;
}

// The entries in the order of their first clusters, so that the reads go
// through the volume from its start to its end; entries that read nothing
// from their clusters first, and each group of equals in catalogue order.
std::vector<int32_t> EntriesInVolumeOrder(const ScanResult& scan) {
  const int32_t count = scan.catalog.CatalogCount() < 0 ? 0 : scan.catalog.CatalogCount();
  std::vector<std::pair<int64_t, int32_t>> keyed(static_cast<size_t>(count));
  for (int32_t entry = 0; entry < count; ++entry)
    keyed[static_cast<size_t>(entry)] = {FirstClusterOfEntry(scan.catalog.Catalog()[entry]), entry};
  std::sort(keyed.begin(), keyed.end());
  std::vector<int32_t> order(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  return order;
}

}  // namespace

void AnalyseRecoveryStatus(ScanResult& scan, OperationProgress* progress) {
  uint8_t header[HeaderBufferSize] = {};
  char text[1024];
  const std::vector<int32_t> order = EntriesInVolumeOrder(scan);
  const int count = static_cast<int>(order.size());
  for (int done = 0; done < count; ++done) {
    if (progress != nullptr && progress->CancelRequested()) break;
    const int entry = order[static_cast<size_t>(done)];
    const int subCount = scan.catalog.Catalog()[entry].subEntryCount;
    for (int sub = 0; sub < subCount; ++sub) {
      JudgeSubEntry(scan, entry, sub, header);
      if (progress == nullptr) continue;
      std::snprintf(text, sizeof(text), "Scanned Files %i", done);
      progress->Report(text, static_cast<int>((100LL * done) / count));
    }
  }
}
