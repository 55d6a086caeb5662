#include "deleted_file_rows.h"

#include <string>

#include "carved_rows.h"
#include "catalog.h"
#include "file_rows.h"

namespace {

// The console's column order: the catalogue link first.
const DeletedFileColumn ConsoleColumns[] = {
    ColumnTableId, ColumnSubId,  ColumnFilename,  ColumnRecoveryStatus,
    ColumnSize,    ColumnSector, ColumnFragments, ColumnDirectory,
};

// A cell goes out as UTF-8 on every system. Cells are separated by tabs and
// rows by line feeds, so those characters (and carriage returns) inside a
// cell are written as backslash escapes. Other control characters would act
// on the terminal: they are written as \xNN. Bytes from 0x80 up pass
// unchanged, so names stay readable.
void WriteCell(FILE* out, const NameChar* cell) {
  const std::string text = Utf8Of(cell);
  for (const char* c = text.c_str(); *c != 0; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '\t') {
      std::fputs("\\t", out);
    } else if (byte == '\r') {
      std::fputs("\\r", out);
    } else if (byte == '\n') {
      std::fputs("\\n", out);
    } else if (byte < 0x20 || byte == 0x7F) {
      std::fprintf(out, "\\x%02x", byte);
    } else {
      std::fputc(byte, out);
    }
  }
}

}  // namespace

void WriteDeletedFileHeader(FILE* out) {
  std::fputs("TableID\tSubID\tFilename\tRecovery-Status\tSize\tSector\tFragments\tDirectory\n",
             out);
}

void WriteDeletedFileRow(FILE* out, const ListedFiles& files, int entry, int sub) {
  const FileRow row{entry, sub};
  CellBuffer buffer;
  const char* separator = "";
  for (DeletedFileColumn column : ConsoleColumns) {
    std::fputs(separator, out);
    WriteCell(out, CellText(files, row, column, buffer));
    separator = "\t";
  }
  std::fputc('\n', out);
}

void WriteDeletedFileList(FILE* out, const ListedFiles& files) {
  WriteDeletedFileHeader(out);
  const DeletedFileCatalog& catalog = files.scan.catalog;
  for (int entry = 0; entry < catalog.CatalogCount(); ++entry)
    for (int sub = 0; sub < catalog.Catalog()[entry].subEntryCount; ++sub)
      WriteDeletedFileRow(out, files, entry, sub);
}

void WriteCarvedFileRows(FILE* out, const ListedFiles& files) {
  for (size_t i = 0; i < files.carved.files.size(); ++i)
    WriteDeletedFileRow(out, files, static_cast<int>(i), CarvedSubId);
}
