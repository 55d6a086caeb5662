#include "recovery_analysis.h"

#include <cstdio>
#include <cstring>

#include "catalog.h"
#include "file_data.h"
#include "file_signatures.h"

namespace {

void JudgeSubEntry(int entry, int sub, uint8_t* header) {
  SubEntry& file = Catalog[entry].subEntries[sub];
  // The signature table knows ASCII extensions only.
  char extension[64];
  if (!AsciiOfName(file.extension, extension, sizeof extension)) return;
  if (extension[0] == 0 || !IsAnalysableExtension(extension)) return;
  // A file without bytes to read is judged on zeros, never on the bytes of
  // the file read before it. One whose first bytes could not be read is
  // left unjudged: a bad sector says nothing about what the file holds.
  std::memset(header, 0, HeaderBufferSize);
  if (!ReadFirstBytes(header, entry, sub)) {
    file.RecoveryStatus = StatusNotAnalysed;
    return;
  }
  file.RecoveryStatus = HeaderMatchesExtension(header, extension) ? StatusIntact : StatusDestroyed;
}

}  // namespace

void AnalyseRecoveryStatus(volatile const uint8_t* cancel, ProgressCallback progress,
                           void* context) {
  uint8_t header[HeaderBufferSize] = {};
  char text[1024];
  const int count = CatalogCount;
  for (int entry = 0; entry < count; ++entry) {
    if (cancel != nullptr && *cancel != 0) break;
    const int subCount = Catalog[entry].subEntryCount;
    for (int sub = 0; sub < subCount; ++sub) {
      JudgeSubEntry(entry, sub, header);
      if (progress == nullptr) continue;
      std::snprintf(text, sizeof(text), "Scanned Files %i", entry);
      progress(context, text, static_cast<int>((100LL * entry) / count));
    }
  }
}
