#include "file_rows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>

#include "carved_rows.h"
#include "file_data.h"
#include "name_order.h"

namespace {

// Every row of a directory shows the same path, and finding it searches the
// directory table: look each directory up once per sort.
class CellNumbers {
 public:
  CellNumbers(const ListedFiles& files, int column) : files_(files), column_(column) {}

  int64_t Of(const FileRow& row) {
    if (column_ != ColumnDirectory || IsCarvedRow(files_, row)) return NumberOfCell(row);
    const uint64_t parent =
        files_.scan.catalog.Catalog()[row.entry].subEntries[row.sub].parentRecord;
    auto known = directories_.find(parent);
    if (known == directories_.end()) known = directories_.emplace(parent, NumberOfCell(row)).first;
    return known->second;
  }

 private:
  // Only the first SortKeyLength characters take part, as in a text sort.
  int64_t NumberOfCell(const FileRow& row) const {
    CellBuffer buffer;
    const NameChar* cell = CellText(files_, row, column_, buffer);
    NameChar key[2 * SortKeyLength + 1];
    const size_t units = SortKeyUnits(cell);
    std::copy(cell, cell + units, key);
    key[units] = 0;
    return ParseCellNumber(key);
  }

  const ListedFiles& files_;
  int column_;
  std::unordered_map<uint64_t, int64_t> directories_;
};

// The first SortKeyLength characters of every row's cell, one after the
// other in one string: a sort of many rows makes no string per row.
class CellTexts {
 public:
  CellTexts(const ListedFiles& files, const FileRows& rows, int column) {
    starts_.reserve(rows.size() + 1);
    for (const FileRow& row : rows) {
      starts_.push_back(static_cast<uint32_t>(units_.size()));
      CellBuffer buffer;
      const NameChar* cell = CellText(files, row, column, buffer);
      units_.append(cell, SortKeyUnits(cell));
    }
    starts_.push_back(static_cast<uint32_t>(units_.size()));
  }
  // Unit by unit, as CompareTextKeys compares.
  int Compare(uint32_t a, uint32_t b) const {
    return units_.compare(starts_[a], starts_[a + 1] - starts_[a], units_, starts_[b],
                          starts_[b + 1] - starts_[b]);
  }

 private:
  NameString units_;
  std::vector<uint32_t> starts_;
};

// The names' sort keys, one after the other in one string, with their first
// eight bytes beside each as a number: most comparisons end there, without
// a look into the string.
class NameKeys {
 public:
  NameKeys(const ListedFiles& files, const FileRows& rows) {
    keys_.reserve(rows.size());
    for (const FileRow& row : rows) {
      // Through the cell: a carved row's name is made, not catalogued.
      CellBuffer buffer;
      const std::string key = NameSortKey(CellText(files, row, ColumnFilename, buffer));
      uint64_t prefix = 0;
      for (size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
      keys_.push_back(
          {prefix, static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(key.size())});
      bytes_ += key;
    }
  }
  int Compare(uint32_t a, uint32_t b) const {
    const Key& x = keys_[a];
    const Key& y = keys_[b];
    if (x.prefix != y.prefix) return x.prefix < y.prefix ? -1 : 1;
    return bytes_.compare(x.start, x.length, bytes_, y.start, y.length);
  }

 private:
  struct Key {
    uint64_t prefix;
    uint32_t start;
    uint32_t length;
  };
  std::vector<Key> keys_;
  std::string bytes_;
};

void SortByOrder(FileRows& rows, std::vector<uint32_t>& order, std::vector<uint32_t>* from) {
  FileRows sorted(rows.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = rows[order[i]];
  rows.swap(sorted);
  if (from != nullptr) from->swap(order);
}

// Stable: rows whose keys compare equal keep their order.
template <typename Compare>
void SortRowsBy(FileRows& rows, Compare compare, std::vector<uint32_t>* from) {
  std::vector<uint32_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
  SortByOrder(rows, order, from);
}

int Directed(int order, bool ascending) {
  const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
  return ascending ? sign : -sign;
}

void AppendRow(void* rows, int entry, int sub) {
  static_cast<FileRows*>(rows)->push_back({entry, sub});
}

// Stable and in linear time: the positions of keys in ascending key order,
// equal keys in their order, by one pass per key byte that is not the same
// in every key.
std::vector<uint32_t> PositionsByKey(const std::vector<uint64_t>& keys) {
  const size_t count = keys.size();
  std::vector<uint32_t> order(count), spare(count);
  std::iota(order.begin(), order.end(), 0u);
  std::vector<uint32_t> counts(8 * 256, 0);
  for (const uint64_t key : keys)
    for (int byte = 0; byte < 8; ++byte) ++counts[byte * 256 + ((key >> (8 * byte)) & 0xFF)];
  for (int byte = 0; byte < 8; ++byte) {
    uint32_t* bucket = &counts[static_cast<size_t>(byte) * 256];
    if (count == 0 || bucket[(keys[0] >> (8 * byte)) & 0xFF] == count) continue;
    uint32_t start = 0;
    for (int value = 0; value < 256; ++value) {
      const uint32_t n = bucket[value];
      bucket[value] = start;
      start += n;
    }
    for (const uint32_t position : order)
      spare[bucket[(keys[position] >> (8 * byte)) & 0xFF]++] = position;
    order.swap(spare);
  }
  return order;
}

// A cell's number as an unsigned key of the same order.
uint64_t OrderedKey(int64_t number) { return static_cast<uint64_t>(number) ^ (uint64_t{1} << 63); }

bool IsSpaceUnit(NameChar unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// The number a catalogued row's cell converts to, taken from the catalogue
// without its text where the text's form says what it is.
int64_t CatalogCellNumber(const ListedFiles& files, const FileRow& row, int column) {
  const CatalogEntry& record = files.scan.catalog.Catalog()[row.entry];
  const SubEntry& data = DataHolderOf(record, row.sub);
  switch (column) {
    case ColumnTableId:
      return row.entry;
    case ColumnSubId:
      return row.sub;
    case ColumnSize:
      // Beyond the 64-bit range of a signed number the text converts to
      // its limit.
      return data.dataSize > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                              : static_cast<int64_t>(data.dataSize);
    case ColumnSector:
      return FirstClusterOf(files.scan.catalog, data);
    case ColumnFragments:
      return data.runCount;
    case ColumnDirectory:
      // Every directory text begins with a backslash, or is "MFT" and a
      // number, or is empty: no digit, blank or sign comes first.
      return 0;
    case ColumnRecoveryStatus:
      return 0;  // words
    case ColumnFilename: {
      NameString scratch;
      const NameChar first = files.scan.catalog.Name(record.subEntries[row.sub], scratch)[0];
      const bool mayBeNumber =
          (first >= u'0' && first <= u'9') || first == u'+' || first == u'-' || IsSpaceUnit(first);
      if (!mayBeNumber) return 0;
      break;
    }
  }
  return CellNumbers(files, column).Of(row);
}

// The "Recovery-Status" words of the rows, as places among the words met:
// a handful of texts, compared once each.
std::vector<uint64_t> GradeKeys(const ListedFiles& files, const FileRows& rows) {
  std::vector<const char*> texts;
  std::vector<uint64_t> keys(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const char* text =
        GradeOfRow(files.scan.catalog, files.scan.catalog.Catalog()[rows[i].entry], rows[i].sub)
            .text;
    size_t id = 0;
    while (id < texts.size() && texts[id] != text) ++id;
    if (id == texts.size()) texts.push_back(text);
    keys[i] = id;
  }
  std::vector<uint64_t> placeOf(texts.size(), 0);
  for (size_t a = 0; a < texts.size(); ++a) {
    const NameString first = AsciiName(texts[a]);
    for (size_t b = 0; b < texts.size(); ++b) {
      const NameString second = AsciiName(texts[b]);
      if (CompareTextKeys(second.c_str(), first.c_str(), true) < 0) ++placeOf[a];
    }
  }
  for (uint64_t& key : keys) key = placeOf[key];
  return keys;
}

// Keys whose unsigned order is the order of the cells, ascending; empty
// when the column's cells have no such keys here.
std::vector<uint64_t> CatalogSortKeys(const ListedFiles& files, const FileRows& rows, int column,
                                      SortKind kind, NameRanks* names) {
  std::vector<uint64_t> keys;
  if (kind == SortKind::Number) {
    keys.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      keys[i] = OrderedKey(CatalogCellNumber(files, rows[i], column));
  } else if (column == ColumnRecoveryStatus) {
    keys = GradeKeys(files, rows);
  } else if (column == ColumnFilename && names != nullptr) {
    names->MakeFor(files.scan.catalog);
    keys.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) keys[i] = names->Of(rows[i].entry, rows[i].sub);
  }
  return keys;
}

bool HasCarvedRows(const ListedFiles& files, const FileRows& rows) {
  if (files.carved.files.empty()) return false;
  for (const FileRow& row : rows)
    if (IsCarvedRow(files, row)) return true;
  return false;
}

// The system's keys of many names, made on several threads at once: each
// thread keeps its own string of keys.
struct NameKeyRun {
  std::string bytes;
};

// A name's key: where it lies in its run's bytes, and its first eight bytes
// as a number, where most comparisons end. 16 bytes a name.
struct NameKey {
  uint64_t prefix;
  uint32_t start;
  uint16_t length;
  uint16_t run;
};
static_assert(sizeof(NameKey) == 16, "a key's place stays small");

// The keys of the names of entries [begin, end), into run and, for name i
// of the catalogue's order, into keys[i].
void MakeNameKeys(const DeletedFileCatalog* catalog, int32_t begin, int32_t end,
                  const std::vector<uint32_t>& firstOfEntry, const std::atomic<bool>& stop,
                  uint16_t runIndex, NameKeyRun& run, std::vector<NameKey>& keys) {
  const size_t names =
      (end < static_cast<int32_t>(firstOfEntry.size()) ? firstOfEntry[static_cast<size_t>(end)]
                                                       : keys.size()) -
      (begin < end ? firstOfEntry[static_cast<size_t>(begin)] : 0);
  run.bytes.reserve(names * 40);
  const CatalogEntry* entries = catalog->Catalog();
  NameString scratch;
  for (int32_t e = begin; e < end; ++e) {
    if ((e & 1023) == 0 && stop.load(std::memory_order_relaxed)) return;
    for (int32_t s = 0; s < entries[e].subEntryCount; ++s) {
      const size_t start = run.bytes.size();
      AppendNameSortKey(catalog->Name(entries[e].subEntries[s], scratch), run.bytes);
      const size_t length = std::min<size_t>(run.bytes.size() - start, UINT16_MAX);
      uint64_t prefix = 0;
      for (size_t i = 0; i < 8; ++i)
        prefix =
            (prefix << 8) | (i < length ? static_cast<unsigned char>(run.bytes[start + i]) : 0u);
      keys[firstOfEntry[static_cast<size_t>(e)] + static_cast<size_t>(s)] = {
          prefix, static_cast<uint32_t>(start), static_cast<uint16_t>(length), runIndex};
    }
  }
}

// The order of NameKeys::Compare, on keys kept in several runs.
class NameKeyOrder {
 public:
  explicit NameKeyOrder(const std::vector<NameKeyRun>& runs) : runs_(runs) {}
  int Compare(const NameKey& x, const NameKey& y) const {
    if (x.prefix != y.prefix) return x.prefix < y.prefix ? -1 : 1;
    return runs_[x.run].bytes.compare(x.start, x.length, runs_[y.run].bytes, y.start, y.length);
  }

 private:
  const std::vector<NameKeyRun>& runs_;
};

// The positions of keys in their order (ties in any order): pieces sorted
// on threads of their own, then merged.
std::vector<uint32_t> SortedKeyPositions(const std::vector<NameKey>& keys,
                                         const NameKeyOrder& order, size_t threads) {
  std::vector<uint32_t> sorted(keys.size());
  std::iota(sorted.begin(), sorted.end(), 0u);
  auto less = [&](uint32_t a, uint32_t b) { return order.Compare(keys[a], keys[b]) < 0; };
  std::vector<size_t> bounds;
  for (size_t t = 0; t <= threads; ++t) bounds.push_back(keys.size() * t / threads);
  std::vector<std::thread> workers;
  for (size_t t = 1; t < threads; ++t)
    workers.emplace_back([&, t] {
      std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(bounds[t]),
                sorted.begin() + static_cast<std::ptrdiff_t>(bounds[t + 1]), less);
    });
  std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(bounds[1]), less);
  for (std::thread& worker : workers) worker.join();
  for (size_t width = 1; width < threads; width *= 2) {
    for (size_t t = 0; t + width < threads; t += 2 * width) {
      const auto first = sorted.begin();
      std::inplace_merge(
          first + static_cast<std::ptrdiff_t>(bounds[t]),
          first + static_cast<std::ptrdiff_t>(bounds[t + width]),
          first + static_cast<std::ptrdiff_t>(bounds[std::min(t + 2 * width, threads)]), less);
    }
  }
  return sorted;
}

}  // namespace

bool IsCatalogued(const ListedFiles& files, int entry, int sub) {
  const DeletedFileCatalog& catalog = files.scan.catalog;
  return entry >= 0 && entry < catalog.CatalogCount() && sub >= 0 &&
         sub < catalog.Catalog()[entry].subEntryCount;
}

void AppendListedRows(const ListedFiles& files, const NameChar* filter, FileRows& rows) {
  const DeletedFileCatalog& catalog = files.scan.catalog;
  const int32_t count = catalog.CatalogCount() < 0 ? 0 : catalog.CatalogCount();
  VisitListedSubEntries(catalog, count, filter, AppendRow, &rows);
  AppendCarvedRows(files, filter, rows);
}

const NameChar* CellText(const ListedFiles& files, const FileRow& row, int column,
                         CellBuffer& buffer) {
  if (IsCarvedRow(files, row)) return CarvedCellText(files, row, column, buffer);
  const CatalogEntry& record = files.scan.catalog.Catalog()[row.entry];
  const SubEntry& file = record.subEntries[row.sub];
  // Size, first cluster and runs are the data's, which a hard link shares.
  const SubEntry& data = DataHolderOf(record, row.sub);
  char text[32] = "";
  switch (column) {
    case ColumnFilename:
      return files.scan.catalog.Name(file, buffer.name);
    case ColumnDirectory:
      return LookupDirectoryPath(files.scan.catalog, file.parentRecord, buffer.path);
    case ColumnTableId:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(row.entry));
      break;
    case ColumnSubId:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(row.sub));
      break;
    case ColumnRecoveryStatus:
      return CopyAsciiName(GradeOfRow(files.scan.catalog, record, row.sub).text, buffer.text,
                           CellTextSize);
    case ColumnSize:
      std::snprintf(text, sizeof text, "%" PRIu64, data.dataSize);
      break;
    case ColumnSector:
      std::snprintf(text, sizeof text, "%" PRId64, FirstClusterOf(files.scan.catalog, data));
      break;
    case ColumnFragments:
      std::snprintf(text, sizeof text, "%" PRId32, data.runCount);
      break;
  }
  return CopyAsciiName(text, buffer.text, CellTextSize);
}

void SortRowsByCellTexts(const ListedFiles& files, FileRows& rows, int column, SortKind kind,
                         bool ascending, std::vector<uint32_t>* from) {
  if (kind == SortKind::Text && column == ColumnFilename) {
    const NameKeys keys(files, rows);
    SortRowsBy(
        rows, [&](uint32_t a, uint32_t b) { return Directed(keys.Compare(a, b), ascending); },
        from);
    return;
  }
  if (kind == SortKind::Text) {
    const CellTexts texts(files, rows, column);
    SortRowsBy(
        rows, [&](uint32_t a, uint32_t b) { return Directed(texts.Compare(a, b), ascending); },
        from);
    return;
  }
  CellNumbers numberOf(files, column);
  std::vector<int64_t> numbers(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) numbers[i] = numberOf.Of(rows[i]);
  SortRowsBy(
      rows,
      [&](uint32_t a, uint32_t b) { return CompareNumberKeys(numbers[a], numbers[b], ascending); },
      from);
}

void SortRows(const ListedFiles& files, FileRows& rows, int column, SortKind kind, bool ascending,
              std::vector<uint32_t>* from, NameRanks* names) {
  std::vector<uint64_t> keys;
  if (!HasCarvedRows(files, rows)) keys = CatalogSortKeys(files, rows, column, kind, names);
  if (keys.size() != rows.size() || rows.empty()) {
    SortRowsByCellTexts(files, rows, column, kind, ascending, from);
    return;
  }
  // Descending is the ascending order of the complements: equal keys stay
  // equal and keep their order, as a stable sort keeps it.
  if (!ascending)
    for (uint64_t& key : keys) key = ~key;
  std::vector<uint32_t> order = PositionsByKey(keys);
  SortByOrder(rows, order, from);
}

bool NameRanks::MadeFor(const DeletedFileCatalog& catalog) const {
  return entries_ != nullptr && entries_ == catalog.Catalog() && count_ == catalog.CatalogCount();
}

void NameRanks::Forget() {
  if (maker_.joinable()) {
    stop_.store(true);
    maker_.join();
  }
  stop_.store(false);
  entries_ = nullptr;
  count_ = -1;
  firstOfEntry_ = {};
  ranks_ = {};
}

void NameRanks::MakeFor(const DeletedFileCatalog& catalog) {
  if (maker_.joinable()) {
    if (makerEntries_ == catalog.Catalog() && makerCount_ == catalog.CatalogCount())
      maker_.join();
    else
      Forget();
  }
  if (MadeFor(catalog)) return;
  Forget();
  const unsigned cores = std::thread::hardware_concurrency();
  Make(&catalog, catalog.CatalogCount(), std::min(cores == 0 ? 1u : cores, 8u));
}

void NameRanks::StartMaking(const DeletedFileCatalog& catalog) {
  if (catalog.CatalogCount() <= 0) return;
  if (maker_.joinable() && makerEntries_ == catalog.Catalog() &&
      makerCount_ == catalog.CatalogCount())
    return;
  if (MadeFor(catalog)) return;
  Forget();
  makerEntries_ = catalog.Catalog();
  makerCount_ = catalog.CatalogCount();
  // Half the cores: the window goes on answering beside it.
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned threads = std::max(1u, std::min(cores / 2, 4u));
  maker_ = std::thread(&NameRanks::Make, this, &catalog, makerCount_, threads);
}

void NameRanks::Make(const DeletedFileCatalog* catalog, int32_t count, unsigned threadCount) {
  const CatalogEntry* entries = catalog->Catalog();
  if (count < 0) count = 0;
  std::vector<uint32_t> firstOfEntry(static_cast<size_t>(count));
  uint32_t total = 0;
  for (int32_t e = 0; e < count; ++e) {
    firstOfEntry[static_cast<size_t>(e)] = total;
    total += static_cast<uint32_t>(entries[e].subEntryCount);
  }
  // The system's keys cost most: they are made on several cores, each
  // thread on its share of the entries, straight into the keys' places.
  const size_t threads = total < 4096 ? 1 : threadCount;
  std::vector<NameKeyRun> runs(threads);
  std::vector<NameKey> keys(total);
  auto share = [&](size_t t) { return static_cast<int32_t>(int64_t{count} * t / threads); };
  std::vector<std::thread> workers;
  for (size_t t = 1; t < threads; ++t)
    workers.emplace_back(MakeNameKeys, catalog, share(t), share(t + 1), std::cref(firstOfEntry),
                         std::cref(stop_), static_cast<uint16_t>(t), std::ref(runs[t]),
                         std::ref(keys));
  MakeNameKeys(catalog, 0, share(1), firstOfEntry, stop_, 0, runs[0], keys);
  for (std::thread& worker : workers) worker.join();
  if (stop_.load()) return;

  const NameKeyOrder order(runs);
  std::vector<uint32_t> sorted = SortedKeyPositions(keys, order, threads);
  if (stop_.load()) return;
  std::vector<uint32_t> ranks(total);
  uint32_t rank = 0;
  for (size_t i = 0; i < total; ++i) {
    if (i > 0 && order.Compare(keys[sorted[i - 1]], keys[sorted[i]]) != 0) ++rank;
    ranks[sorted[i]] = rank;
  }
  firstOfEntry_.swap(firstOfEntry);
  ranks_.swap(ranks);
  entries_ = entries;
  count_ = count;
}

int FindRowByName(const ListedFiles& files, const FileRows& rows, int start, const NameChar* text,
                  bool wholeName, bool wrap) {
  const int count = static_cast<int>(rows.size());
  if (start < 0 || start >= count) start = 0;
  CellBuffer carved;
  NameString scratch;
  auto fits = [&](int i) {
    const NameChar* name =
        IsCarvedRow(files, rows[i])
            ? CarvedCellText(files, rows[i], ColumnFilename, carved)
            : files.scan.catalog.Name(
                  files.scan.catalog.Catalog()[rows[i].entry].subEntries[rows[i].sub], scratch);
    return wholeName ? EqualNamesIgnoringCase(name, text) : NameStartsWithIgnoringCase(name, text);
  };
  for (int i = start; i < count; ++i) {
    if (fits(i)) return i;
  }
  for (int i = 0; wrap && i < start; ++i) {
    if (fits(i)) return i;
  }
  return -1;
}

void TypeCounts::AddExistingRow(const NameChar* text, int32_t count) { AddRow(text, count, false); }

void TypeCounts::Count(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub) {
  Increment(static_cast<size_t>(FileGroup::AllFiles));
  Increment(static_cast<size_t>(GradeOfRow(catalog, record, sub).group));
  const NameChar* extension = catalog.Extension(record.subEntries[sub], scratch_);
  const auto known = rowOfText_.find(extension);
  if (known != rowOfText_.end()) {
    Increment(known->second);
  } else {
    AddRow(extension, 1, true);
  }
}

void TypeCounts::CountCarved(const char* extension) {
  Increment(static_cast<size_t>(FileGroup::AllFiles));
  for (const char* text : {CarvedFilesGroupText, extension}) {
    const NameString name = AsciiName(text);
    const auto known = rowOfText_.find(name.c_str());
    if (known != rowOfText_.end())
      Increment(known->second);
    else
      AddRow(name.c_str(), 1, true);
  }
}

void TypeCounts::Increment(size_t row) {
  if (row >= rows_.size()) return;
  Row& counted = rows_[row];
  // Counts wrap as the list's 32-bit texts did.
  counted.count = static_cast<int32_t>(static_cast<uint32_t>(counted.count) + 1u);
  counted.changed = true;
}

size_t TypeCounts::AddRow(const NameChar* text, int32_t count, bool changed) {
  rows_.push_back({text, count, changed});
  const size_t row = rows_.size() - 1;
  // The first row of a text keeps it.
  rowOfText_.emplace(rows_.back().text.c_str(), row);
  return row;
}
