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

// The rows go out through one buffer: a list of a million rows would
// otherwise be a library call per byte.
class RowWriter {
 public:
  explicit RowWriter(FILE* out) : out_(out) {}
  ~RowWriter() { Flush(); }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  void Put(char c) {
    if (used_ == sizeof(buffer_)) Flush();
    buffer_[used_++] = c;
  }
  void Put(const char* text) {
    for (; *text != 0; ++text) Put(*text);
  }
  void Flush() {
    if (used_ > 0) std::fwrite(buffer_, 1, used_, out_);
    used_ = 0;
  }

 private:
  FILE* out_;
  size_t used_ = 0;
  char buffer_[1 << 16];
};

// A cell goes out as UTF-8 on every system. Cells are separated by tabs and
// rows by line feeds, so those characters (and carriage returns) inside a
// cell are written as backslash escapes. Other control characters would act
// on the terminal: they are written as \xNN. Bytes from 0x80 up pass
// unchanged, so names stay readable.
void WriteCell(RowWriter& out, const NameChar* cell) {
  static const char Hex[] = "0123456789abcdef";
  // Units below 0x80 are their own UTF-8 byte; a run of others (a
  // surrogate pair lies within one) is converted whole.
  std::string wide;
  for (const NameChar* unit = cell; *unit != 0;) {
    if (*unit >= 0x80) {
      const NameChar* end = unit;
      while (*end >= 0x80) ++end;
      wide.clear();
      AppendUtf8(unit, static_cast<size_t>(end - unit), wide);
      out.Put(wide.c_str());
      unit = end;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(*unit++);
    if (byte == '\t') {
      out.Put("\\t");
    } else if (byte == '\r') {
      out.Put("\\r");
    } else if (byte == '\n') {
      out.Put("\\n");
    } else if (byte < 0x20 || byte == 0x7F) {
      out.Put("\\x");
      out.Put(Hex[byte >> 4]);
      out.Put(Hex[byte & 15]);
    } else {
      out.Put(static_cast<char>(byte));
    }
  }
}

void WriteRow(RowWriter& out, const ListedFiles& files, int entry, int sub) {
  const FileRow row{entry, sub};
  CellBuffer buffer;
  const char* separator = "";
  for (DeletedFileColumn column : ConsoleColumns) {
    out.Put(separator);
    WriteCell(out, CellText(files, row, column, buffer));
    separator = "\t";
  }
  out.Put('\n');
}

}  // namespace

void WriteDeletedFileHeader(FILE* out) {
  std::fputs("TableID\tSubID\tFilename\tRecovery-Status\tSize\tSector\tFragments\tDirectory\n",
             out);
}

void WriteDeletedFileRow(FILE* out, const ListedFiles& files, int entry, int sub) {
  RowWriter writer(out);
  WriteRow(writer, files, entry, sub);
}

void WriteDeletedFileList(FILE* out, const ListedFiles& files) {
  WriteDeletedFileHeader(out);
  RowWriter writer(out);
  const DeletedFileCatalog& catalog = files.scan.catalog;
  for (int entry = 0; entry < catalog.CatalogCount(); ++entry)
    for (int sub = 0; sub < catalog.Catalog()[entry].subEntryCount; ++sub)
      WriteRow(writer, files, entry, sub);
}

void WriteCarvedFileRows(FILE* out, const ListedFiles& files) {
  RowWriter writer(out);
  for (size_t i = 0; i < files.carved.files.size(); ++i)
    WriteRow(writer, files, static_cast<int>(i), CarvedSubId);
}
