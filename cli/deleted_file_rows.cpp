#include "deleted_file_rows.h"

#include <cinttypes>

#include "directory_paths.h"

namespace {

constexpr int MostRunsStillPossible = 3;

uint32_t FirstCluster(const SubEntry& sub) {
  return sub.runCount > 0 ? static_cast<uint32_t>(sub.runs[0].offset) : 0;
}

// Cells are separated by tabs and rows by line feeds, so those characters
// (and carriage returns) inside a cell are written as backslash escapes.
void WriteCell(FILE* out, const char* text) {
  for (const char* c = text; *c != 0; ++c) {
    switch (*c) {
      case '\t':
        std::fputs("\\t", out);
        break;
      case '\r':
        std::fputs("\\r", out);
        break;
      case '\n':
        std::fputs("\\n", out);
        break;
      default:
        std::fputc(*c, out);
    }
  }
}

}  // namespace

const char* RecoveryStatusText(const SubEntry& sub) {
  if (sub.RecoveryStatus == StatusIntact) return "File ok";
  if (sub.RecoveryStatus == StatusDestroyed) return "File - Destroyed";
  if (FirstCluster(sub) == 0) return "GOOD";
  if (sub.runCount > MostRunsStillPossible) return "Difficulty";
  return "Possible";
}

void WriteDeletedFileHeader(FILE* out) {
  std::fputs("TableID\tSubID\tFilename\tRecovery-Status\tSize\tSector\tFragments\tDirectory\n",
             out);
}

void WriteDeletedFileRow(FILE* out, int entry, int sub) {
  const SubEntry& file = Catalog[entry].subEntries[sub];
  char directory[DirectoryPathSize];
  std::fprintf(out, "%i\t%i\t", entry, sub);
  WriteCell(out, file.name);
  std::fprintf(out, "\t%s\t%" PRIu64 "\t%" PRIu32 "\t%i\t", RecoveryStatusText(file), file.dataSize,
               FirstCluster(file), file.runCount);
  WriteCell(out, LookupDirectoryPath(file.parentRecord, directory));
  std::fputc('\n', out);
}

void WriteDeletedFileList(FILE* out) {
  WriteDeletedFileHeader(out);
  for (int entry = 0; entry < CatalogCount; ++entry)
    for (int sub = 0; sub < Catalog[entry].subEntryCount; ++sub)
      WriteDeletedFileRow(out, entry, sub);
}
