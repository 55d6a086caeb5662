#include "recovery_analysis.h"

#include <cstdio>
#include <cstring>

#include "catalog.h"
#include "file_data.h"
#include "file_signatures.h"

namespace {

void JudgeSubEntry(ScanResult& scan, int entry, int sub, uint8_t* header) {
  SubEntry& file = scan.catalog.Catalog()[entry].subEntries[sub];
  // The signature table knows ASCII extensions only.
  char extension[64];
  if (!AsciiOfName(file.Extension(), extension, sizeof extension)) return;
  if (extension[0] == 0 || !IsAnalysableExtension(extension)) return;
  // A file without bytes to read is judged on zeros, never on the bytes of
  // the file read before it. One whose first bytes could not be read is
  // left unjudged: a bad sector says nothing about what the file holds.
  std::memset(header, 0, HeaderBufferSize);
  if (!ReadFirstBytes(scan, header, entry, sub)) {
    StoreRecoveryStatus(file, StatusNotAnalysed);
    return;
  }
  StoreRecoveryStatus(file, HeaderMatchesExtension(header, extension) ? StatusIntact : StatusDestroyed);
}

}  // namespace

void AnalyseRecoveryStatus(ScanResult& scan, OperationProgress* progress) {
  uint8_t header[HeaderBufferSize] = {};
  char text[1024];
  const int count = scan.catalog.CatalogCount();
  for (int entry = 0; entry < count; ++entry) {
    if (progress != nullptr && progress->CancelRequested()) break;
    const int subCount = scan.catalog.Catalog()[entry].subEntryCount;
    for (int sub = 0; sub < subCount; ++sub) {
      JudgeSubEntry(scan, entry, sub, header);
      if (progress == nullptr) continue;
      std::snprintf(text, sizeof(text), "Scanned Files %i", entry);
      progress->Report(text, static_cast<int>((100LL * entry) / count));
    }
  }
}
