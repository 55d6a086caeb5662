#include "file_rows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "name_order.h"

namespace {

// The first SortKeyLength characters of a cell.
using SortText = NameString;

void CopySortText(const NameChar* cell, SortText& key) { key.assign(cell, SortKeyUnits(cell)); }

// Every row of a directory shows the same path, and finding it searches the
// directory table: look each directory up once per sort.
class SortTextOfRows {
 public:
  explicit SortTextOfRows(int column) : column_(column) {}

  void Take(const FileRow& row, SortText& key) {
    if (column_ != ColumnDirectory) {
      CellBuffer buffer;
      CopySortText(CellText(row, column_, buffer), key);
      return;
    }
    const uint64_t parent = Catalog[row.entry].subEntries[row.sub].parentRecord;
    auto known = directories_.find(parent);
    if (known == directories_.end()) {
      CellBuffer buffer;
      SortText text;
      CopySortText(CellText(row, column_, buffer), text);
      known = directories_.emplace(parent, text).first;
    }
    key = known->second;
  }

 private:
  int column_;
  std::unordered_map<uint64_t, SortText> directories_;
};

template <typename Key>
void SortByKeys(FileRows& rows, const std::vector<Key>& keys, bool ascending,
                int (*compare)(const Key&, const Key&, bool), std::vector<uint32_t>* from) {
  std::vector<uint32_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return compare(keys[a], keys[b], ascending) < 0;
  });
  FileRows sorted(rows.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = rows[order[i]];
  rows.swap(sorted);
  if (from != nullptr) from->swap(order);
}

int CompareSortTexts(const SortText& a, const SortText& b, bool ascending) {
  return CompareTextKeys(a.c_str(), b.c_str(), ascending);
}

int CompareNameKeys(const std::string& a, const std::string& b, bool ascending) {
  const int order = a.compare(b);
  const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
  return ascending ? sign : -sign;
}

int CompareSortNumbers(const int32_t& a, const int32_t& b, bool ascending) {
  return CompareNumberKeys(a, b, ascending);
}

void AppendRow(void* rows, int entry, int sub) {
  static_cast<FileRows*>(rows)->push_back({entry, sub});
}

}  // namespace

bool IsCatalogued(int entry, int sub) {
  return entry >= 0 && entry < CatalogCount && sub >= 0 && sub < Catalog[entry].subEntryCount;
}

void AppendListedRows(const NameChar* filter, FileRows& rows) {
  const int32_t count = CatalogCount < 0 ? 0 : CatalogCount;
  VisitListedSubEntries(Catalog, count, filter, AppendRow, &rows);
}

const NameChar* CellText(const FileRow& row, int column, CellBuffer& buffer) {
  const SubEntry& file = Catalog[row.entry].subEntries[row.sub];
  char text[32] = "";
  switch (column) {
    case ColumnFilename:
      return file.name;
    case ColumnDirectory:
      return LookupDirectoryPath(file.parentRecord, buffer.text);
    case ColumnTableId:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(row.entry));
      break;
    case ColumnSubId:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(row.sub));
      break;
    case ColumnRecoveryStatus:
      return CopyAsciiName(GradeOfRow(file).text, buffer.text, DirectoryPathSize);
    case ColumnSize:
      std::snprintf(text, sizeof text, "%" PRIu64, file.dataSize);
      break;
    case ColumnSector:
      std::snprintf(text, sizeof text, "%" PRIu32, FirstClusterOf(file));
      break;
    case ColumnFragments:
      std::snprintf(text, sizeof text, "%" PRId32, file.runCount);
      break;
  }
  return CopyAsciiName(text, buffer.text, DirectoryPathSize);
}

void SortRows(FileRows& rows, int column, SortKind kind, bool ascending,
              std::vector<uint32_t>* from) {
  if (kind == SortKind::Text && column == ColumnFilename) {
    std::vector<std::string> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      keys[i] = NameSortKey(Catalog[rows[i].entry].subEntries[rows[i].sub].name);
    SortByKeys(rows, keys, ascending, CompareNameKeys, from);
    return;
  }
  SortTextOfRows textOf(column);
  std::vector<SortText> texts(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) textOf.Take(rows[i], texts[i]);
  if (kind == SortKind::Text) {
    SortByKeys(rows, texts, ascending, CompareSortTexts, from);
    return;
  }
  std::vector<int32_t> numbers(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) numbers[i] = ParseCellNumber(texts[i].c_str());
  SortByKeys(rows, numbers, ascending, CompareSortNumbers, from);
}

int FindRowByName(const FileRows& rows, int start, const NameChar* text, bool wholeName,
                  bool wrap) {
  const int count = static_cast<int>(rows.size());
  if (start < 0 || start >= count) start = 0;
  auto fits = [&](int i) {
    const NameChar* name = Catalog[rows[i].entry].subEntries[rows[i].sub].name;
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

void TypeCounts::Count(const SubEntry& sub) {
  Increment(static_cast<size_t>(FileGroup::AllFiles));
  Increment(static_cast<size_t>(GradeOfRow(sub).group));
  const auto known = rowOfText_.find(sub.extension);
  if (known != rowOfText_.end()) {
    Increment(known->second);
  } else {
    AddRow(sub.extension, 1, true);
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
