#include "file_rows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <numeric>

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

}  // namespace

bool IsCatalogued(const ListedFiles& files, int entry, int sub) {
  const DeletedFileCatalog& catalog = files.scan.catalog;
  return entry >= 0 && entry < catalog.CatalogCount() && sub >= 0 &&
         sub < catalog.Catalog()[entry].subEntryCount;
}

void AppendListedRows(const ListedFiles& files, const NameChar* filter, FileRows& rows) {
  const DeletedFileCatalog& catalog = files.scan.catalog;
  const int32_t count = catalog.CatalogCount() < 0 ? 0 : catalog.CatalogCount();
  VisitListedSubEntries(catalog.Catalog(), count, filter, AppendRow, &rows);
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
      return file.name;
    case ColumnDirectory:
      return LookupDirectoryPath(files.scan.catalog, file.parentRecord, buffer.path);
    case ColumnTableId:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(row.entry));
      break;
    case ColumnSubId:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(row.sub));
      break;
    case ColumnRecoveryStatus:
      return CopyAsciiName(GradeOfRow(record, row.sub).text, buffer.text, CellTextSize);
    case ColumnSize:
      std::snprintf(text, sizeof text, "%" PRIu64, data.dataSize);
      break;
    case ColumnSector:
      std::snprintf(text, sizeof text, "%" PRId64, FirstClusterOf(data));
      break;
    case ColumnFragments:
      std::snprintf(text, sizeof text, "%" PRId32, data.runCount);
      break;
  }
  return CopyAsciiName(text, buffer.text, CellTextSize);
}

void SortRows(const ListedFiles& files, FileRows& rows, int column, SortKind kind, bool ascending,
              std::vector<uint32_t>* from) {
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

int FindRowByName(const ListedFiles& files, const FileRows& rows, int start, const NameChar* text,
                  bool wholeName, bool wrap) {
  const int count = static_cast<int>(rows.size());
  if (start < 0 || start >= count) start = 0;
  CellBuffer carved;
  auto fits = [&](int i) {
    const NameChar* name =
        IsCarvedRow(files, rows[i])
            ? CarvedCellText(files, rows[i], ColumnFilename, carved)
            : files.scan.catalog.Catalog()[rows[i].entry].subEntries[rows[i].sub].name;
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

void TypeCounts::Count(const CatalogEntry& record, int sub) {
  Increment(static_cast<size_t>(FileGroup::AllFiles));
  Increment(static_cast<size_t>(GradeOfRow(record, sub).group));
  const NameChar* extension = record.subEntries[sub].Extension();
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
