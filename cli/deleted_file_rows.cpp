#include "deleted_file_rows.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "carved_rows.h"
#include "catalog.h"
#include "directory_paths.h"
#include "file_data.h"
#include "file_rows.h"
#include "ordered_chunks.h"
#include "row_rules.h"
#include "scan_pipeline.h"

namespace {

// The directory cells kept in all (see DirectoryCells).
constexpr size_t MaxKeptDirectoryBytes = size_t{8} << 20;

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
  void Put(const char* text, size_t length) {
    while (length > 0) {
      if (used_ == sizeof(buffer_)) Flush();
      const size_t room = sizeof(buffer_) - used_;
      const size_t taken = length < room ? length : room;
      std::memcpy(buffer_ + used_, text, taken);
      used_ += taken;
      text += taken;
      length -= taken;
    }
  }
  void Put(const char* text) { Put(text, std::strlen(text)); }
  void Put(const std::string& text) { Put(text.data(), text.size()); }
  void Flush() {
    if (used_ > 0) std::fwrite(buffer_, 1, used_, out_);
    used_ = 0;
  }

 private:
  FILE* out_;
  size_t used_ = 0;
  char buffer_[1 << 16];
};

// Decimal digits as printf's %d and %u give them, without its format
// parsing: a million rows hold five numbers each.
template <typename Sink>
void PutUnsigned(Sink& out, uint64_t value) {
  char digits[20];
  size_t at = sizeof(digits);
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.Put(digits + at, sizeof(digits) - at);
}

template <typename Sink>
void PutSigned(Sink& out, int64_t value) {
  if (value >= 0) {
    PutUnsigned(out, static_cast<uint64_t>(value));
    return;
  }
  out.Put('-');
  // Negated as unsigned, so that the smallest value has its digits too.
  PutUnsigned(out, ~static_cast<uint64_t>(value) + 1u);
}

// A cell goes out as UTF-8 on every system. Cells are separated by tabs and
// rows by line feeds, so those characters (and carriage returns) inside a
// cell are written as backslash escapes. Other control characters would act
// on the terminal: they are written as \xNN. Bytes from 0x80 up pass
// unchanged, so names stay readable. Sink takes Put(char) and
// Put(const char*, size_t); wide is room for the UTF-8 of a run of units.
template <typename Sink>
void WriteCell(Sink& out, const NameChar* cell, std::string& wide) {
  static const char Hex[] = "0123456789abcdef";
  // Units below 0x80 are their own UTF-8 byte; a run of others (a
  // surrogate pair lies within one) is converted whole.
  for (const NameChar* unit = cell; *unit != 0;) {
    if (*unit >= 0x80) {
      const NameChar* end = unit;
      while (*end >= 0x80) ++end;
      wide.clear();
      AppendUtf8(unit, static_cast<size_t>(end - unit), wide);
      out.Put(wide.data(), wide.size());
      unit = end;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(*unit++);
    if (byte >= 0x20 && byte != 0x7F) {
      out.Put(static_cast<char>(byte));
    } else if (byte == '\t') {
      out.Put("\\t", 2);
    } else if (byte == '\r') {
      out.Put("\\r", 2);
    } else if (byte == '\n') {
      out.Put("\\n", 2);
    } else {
      const char escape[] = {'\\', 'x', Hex[byte >> 4], Hex[byte & 15]};
      out.Put(escape, sizeof(escape));
    }
  }
}

// Appends to a string what WriteCell writes, a few bytes at a time.
struct AppendSink {
  std::string& text;
  void Put(char c) { text += c; }
  void Put(const char* bytes, size_t length) { text.append(bytes, length); }
};

// Appends to a string what the row writers write, a chunk of rows at a
// time: into its room, grown
// by doubling, with its length set once at the end.
class StringSink {
 public:
  explicit StringSink(std::string& text) : text_(text), used_(text.size()) {
    text_.resize(text_.capacity());
  }
  ~StringSink() { text_.resize(used_); }
  StringSink(const StringSink&) = delete;
  StringSink& operator=(const StringSink&) = delete;

  void Put(char c) {
    if (used_ == text_.size()) Grow(1);
    text_[used_++] = c;
  }
  void Put(const char* bytes, size_t length) {
    if (text_.size() - used_ < length) Grow(length);
    std::memcpy(&text_[used_], bytes, length);
    used_ += length;
  }
  void Put(const char* bytes) { Put(bytes, std::strlen(bytes)); }

 private:
  void Grow(size_t length) {
    size_t size = text_.size() < 4096 ? 4096 : text_.size();
    while (size - used_ < length) size *= 2;
    text_.resize(size);
  }

  std::string& text_;
  size_t used_;
};

// A row of the free-space search, or any row, from the window's cell texts.
void WriteRowFromCells(RowWriter& out, const ListedFiles& files, int entry, int sub) {
  const FileRow row{entry, sub};
  CellBuffer buffer;
  std::string wide;
  const char* separator = "";
  for (DeletedFileColumn column : ConsoleColumns) {
    out.Put(separator);
    WriteCell(out, CellText(files, row, column, buffer), wide);
    separator = "\t";
  }
  out.Put('\n');
}

// Every row of a directory shows the same path: each directory's cell is
// made once, as it goes out, and kept while the kept cells stay under a
// bound (a deep tree's paths could otherwise take memory with the square of
// its depth); past it, the cell is made again for each row. The kept cells
// are found by slot of the directory table here, shared by the row writers
// of every thread, so that a directory met by all of them is still made
// once; each writer keeps the cells it made.
class KeptDirectoryCells {
 public:
  explicit KeptDirectoryCells(const DeletedFileCatalog& catalog)
      : count_(static_cast<size_t>(catalog.DirectoryCount() > 0 ? catalog.DirectoryCount() : 0)),
        cells_(new std::atomic<const char*>[count_]) {
    for (size_t slot = 0; slot < count_; ++slot)
      cells_[slot].store(nullptr, std::memory_order_relaxed);
  }

  size_t Count() const { return count_; }
  // The cell kept for slot, or null.
  const char* Find(size_t slot) const { return cells_[slot].load(std::memory_order_acquire); }
  // Keeps cell (0-terminated, held by the caller while this lives) for slot
  // unless another writer kept one first.
  void Keep(size_t slot, const char* cell) {
    const char* none = nullptr;
    cells_[slot].compare_exchange_strong(none, cell, std::memory_order_release,
                                         std::memory_order_relaxed);
  }

 private:
  size_t count_;
  std::unique_ptr<std::atomic<const char*>[]> cells_;
};

// One writer's directory cells: those it makes, kept in blocks of fixed
// size, so that keeping more never copies (and briefly doubles) what is
// kept, and what it finds kept by the others.
class DirectoryCells {
 public:
  DirectoryCells(const DeletedFileCatalog& catalog, KeptDirectoryCells& kept, size_t maxKeptBytes)
      : catalog_(catalog), kept_(kept), maxKeptBytes_(maxKeptBytes) {}

  template <typename Sink>
  void Write(Sink& out, uint64_t parentRecord) {
    // The names of one directory mostly follow each other in the MFT: the
    // last lookup is kept, as a lookup of the table is a cache miss.
    if (parentRecord != lastRecord_) {
      lastRecord_ = parentRecord;
      lastSlot_ = PathSlotOf(catalog_, parentRecord);
    }
    const int32_t slot = lastSlot_;
    if (slot < 0 || static_cast<size_t>(slot) >= kept_.Count()) {
      WriteCell(out, LookupDirectoryPath(catalog_, parentRecord, path_), wide_);
      return;
    }
    if (const char* cell = kept_.Find(static_cast<size_t>(slot))) {
      out.Put(cell);
      return;
    }
    cell_.clear();
    AppendSink sink{cell_};
    WriteCell(sink, LookupDirectoryPath(catalog_, parentRecord, path_), wide_);
    out.Put(cell_.data(), cell_.size());
    if (const char* own = Keep()) kept_.Keep(static_cast<size_t>(slot), own);
  }

 private:
  static constexpr size_t BlockBytes = size_t{1} << 16;

  // Copies cell_ into the blocks, with a 0 after it so that its start alone
  // finds it; null when it is longer than a block or the bound is reached.
  const char* Keep() {
    const size_t bytes = cell_.size() + 1;
    if (bytes > BlockBytes || keptBytes_ + bytes > maxKeptBytes_) return nullptr;
    if (blocks_.empty() || lastBlockUsed_ + bytes > BlockBytes) {
      blocks_.emplace_back(new char[BlockBytes]);
      lastBlockUsed_ = 0;
    }
    char* at = blocks_.back().get() + lastBlockUsed_;
    std::memcpy(at, cell_.c_str(), bytes);
    lastBlockUsed_ += bytes;
    keptBytes_ += bytes;
    return at;
  }

  const DeletedFileCatalog& catalog_;
  KeptDirectoryCells& kept_;
  size_t maxKeptBytes_;
  size_t keptBytes_ = 0;
  uint64_t lastRecord_ = RootDirectoryRecord;  // whose PathSlotOf is -1
  int32_t lastSlot_ = -1;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t lastBlockUsed_ = 0;
  std::string cell_;
  NameString path_;
  std::string wide_;
};

// A catalogued row, cell by cell as CellText gives the window its texts,
// with the numbers written straight into the buffer and each directory's
// path made once.
class CatalogRowWriter {
 public:
  CatalogRowWriter(const DeletedFileCatalog& catalog, KeptDirectoryCells& kept, size_t maxKeptBytes)
      : catalog_(catalog), directories_(catalog, kept, maxKeptBytes) {}

  // The rows of entries first to end - 1, every name of each.
  template <typename Sink>
  void WriteEntries(Sink& out, int first, int end) {
    for (int entry = first; entry < end; ++entry)
      for (int sub = 0; sub < catalog_.Catalog()[entry].subEntryCount; ++sub)
        Write(out, entry, sub);
  }

 private:
  template <typename Sink>
  void Write(Sink& out, int entry, int sub) {
    const CatalogEntry& record = catalog_.Catalog()[entry];
    const SubEntry& file = record.subEntries[sub];
    // Size, first cluster and runs are the data's, which a hard link shares.
    const SubEntry& data = DataHolderOf(record, sub);
    PutSigned(out, entry);
    out.Put('\t');
    PutSigned(out, sub);
    out.Put('\t');
    WriteCell(out, catalog_.Name(file, name_), wide_);
    out.Put('\t');
    out.Put(GradeOfRow(catalog_, record, sub).text);
    out.Put('\t');
    PutUnsigned(out, data.dataSize);
    out.Put('\t');
    PutSigned(out, FirstClusterOf(catalog_, data));
    out.Put('\t');
    PutSigned(out, data.runCount);
    out.Put('\t');
    directories_.Write(out, file.parentRecord);
    out.Put('\n');
  }

  const DeletedFileCatalog& catalog_;
  DirectoryCells directories_;
  std::string wide_;
  NameString name_;
};

}  // namespace

void WriteDeletedFileHeader(FILE* out) {
  std::fputs("TableID\tSubID\tFilename\tRecovery-Status\tSize\tSector\tFragments\tDirectory\n",
             out);
}

void WriteDeletedFileRow(FILE* out, const ListedFiles& files, int entry, int sub) {
  RowWriter writer(out);
  WriteRowFromCells(writer, files, entry, sub);
}

void WriteDeletedFileList(FILE* out, const ListedFiles& files) {
  WriteDeletedFileList(out, files, AfterScanThreads(), DefaultEntriesPerChunk);
}

void WriteDeletedFileList(FILE* out, const ListedFiles& files, int threads, int entriesPerChunk) {
  WriteDeletedFileHeader(out);
  const DeletedFileCatalog& catalog = files.scan.catalog;
  const int entries = catalog.CatalogCount() > 0 ? catalog.CatalogCount() : 0;
  const int perChunk = entriesPerChunk > 0 ? entriesPerChunk : DefaultEntriesPerChunk;
  const int chunks = entries / perChunk + (entries % perChunk != 0 ? 1 : 0);
  // Declared before the writers, whose cells it points to: it goes after them.
  KeptDirectoryCells kept(catalog);
  if (threads <= 1 || chunks <= 1) {
    RowWriter writer(out);
    CatalogRowWriter(catalog, kept, MaxKeptDirectoryBytes).WriteEntries(writer, 0, entries);
    return;
  }
  // One row writer, with the cells it makes, per worker, and one for the
  // writing thread, made only when a worker could not fill a chunk.
  const size_t keptPerWriter = MaxKeptDirectoryBytes / static_cast<size_t>(threads);
  std::vector<std::unique_ptr<CatalogRowWriter>> writers(static_cast<size_t>(threads) + 1);
  for (int i = 0; i < threads; ++i)
    writers[static_cast<size_t>(i)].reset(new CatalogRowWriter(catalog, kept, keptPerWriter));
  WriteChunksInOrder(
      out, static_cast<size_t>(chunks), threads, [&](size_t chunk, int worker, std::string& bytes) {
        std::unique_ptr<CatalogRowWriter>& writer = writers[static_cast<size_t>(worker)];
        if (!writer) writer.reset(new CatalogRowWriter(catalog, kept, keptPerWriter));
        StringSink sink(bytes);
        const int first = static_cast<int>(chunk) * perChunk;
        const int end = first + perChunk < entries ? first + perChunk : entries;
        writer->WriteEntries(sink, first, end);
      });
}

void WriteCarvedFileRows(FILE* out, const ListedFiles& files) {
  RowWriter writer(out);
  for (size_t i = 0; i < files.carved.files.size(); ++i)
    WriteRowFromCells(writer, files, static_cast<int>(i), CarvedSubId);
}
