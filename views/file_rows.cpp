#include "file_rows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "carved_rows.h"
#include "file_data.h"

namespace {

struct SortText {
  char text[SortKeyLength + 1];
};

void CopySortText(const char* cell, SortText& key) {
  const size_t length = strnlen(cell, SortKeyLength);
  std::memcpy(key.text, cell, length);
  key.text[length] = '\0';
}

// Every row of a directory shows the same path, and finding it searches the
// directory table: look each directory up once per sort.
class SortTextOfRows {
 public:
  explicit SortTextOfRows(int column) : column_(column) {}

  void Take(const FileRow& row, SortText& key) {
    if (column_ != ColumnDirectory || IsCarvedRow(row)) {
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
  return CompareTextKeys(a.text, b.text, ascending);
}

int CompareSortNumbers(const int64_t& a, const int64_t& b, bool ascending) {
  return CompareNumberKeys(a, b, ascending);
}

void AppendRow(void* rows, int entry, int sub) {
  static_cast<FileRows*>(rows)->push_back({entry, sub});
}

}  // namespace

bool IsCatalogued(int entry, int sub) {
  return entry >= 0 && entry < CatalogCount && sub >= 0 && sub < Catalog[entry].subEntryCount;
}

void AppendListedRows(const char* filter, FileRows& rows) {
  const int32_t count = CatalogCount < 0 ? 0 : CatalogCount;
  VisitListedSubEntries(Catalog, count, filter, AppendRow, &rows);
  AppendCarvedRows(filter, rows);
}

const char* CellText(const FileRow& row, int column, CellBuffer& buffer) {
  if (IsCarvedRow(row)) return CarvedCellText(row, column, buffer);
  const CatalogEntry& record = Catalog[row.entry];
  const SubEntry& file = record.subEntries[row.sub];
  // Size, first cluster and runs are the data's, which a hard link shares.
  const SubEntry& data = DataHolderOf(record, row.sub);
  char* text = buffer.text;
  const size_t size = sizeof buffer.text;
  switch (column) {
    case ColumnFilename:
      return file.name;
    case ColumnTableId:
      std::snprintf(text, size, "%d", static_cast<int>(row.entry));
      return text;
    case ColumnSubId:
      std::snprintf(text, size, "%d", static_cast<int>(row.sub));
      return text;
    case ColumnRecoveryStatus:
      return GradeOfRow(record, row.sub).text;
    case ColumnSize:
      std::snprintf(text, size, "%" PRIu64, data.dataSize);
      return text;
    case ColumnSector:
      std::snprintf(text, size, "%" PRId64, FirstClusterOf(data));
      return text;
    case ColumnFragments:
      std::snprintf(text, size, "%" PRId32, data.runCount);
      return text;
    case ColumnDirectory:
      return LookupDirectoryPath(file.parentRecord, buffer.path);
  }
  return "";
}

void SortRows(FileRows& rows, int column, SortKind kind, bool ascending,
              std::vector<uint32_t>* from) {
  SortTextOfRows textOf(column);
  std::vector<SortText> texts(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) textOf.Take(rows[i], texts[i]);
  if (kind == SortKind::Text) {
    SortByKeys(rows, texts, ascending, CompareSortTexts, from);
    return;
  }
  std::vector<int64_t> numbers(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) numbers[i] = ParseCellNumber(texts[i].text);
  SortByKeys(rows, numbers, ascending, CompareSortNumbers, from);
}

int FindRowByName(const FileRows& rows, int start, const char* text, bool wholeName, bool wrap) {
  const int count = static_cast<int>(rows.size());
  if (start < 0 || start >= count) start = 0;
  CellBuffer carved;
  auto fits = [&](int i) {
    const char* name = IsCarvedRow(rows[i]) ? CarvedCellText(rows[i], ColumnFilename, carved)
                                            : Catalog[rows[i].entry].subEntries[rows[i].sub].name;
    return wholeName ? EqualIgnoringCase(name, text) : StartsWithIgnoringCase(name, text);
  };
  for (int i = start; i < count; ++i) {
    if (fits(i)) return i;
  }
  for (int i = 0; wrap && i < start; ++i) {
    if (fits(i)) return i;
  }
  return -1;
}

void TypeCounts::AddExistingRow(const char* text, int32_t count) { AddRow(text, count, false); }

void TypeCounts::Count(const CatalogEntry& record, int sub) {
  Increment(static_cast<size_t>(FileGroup::AllFiles));
  Increment(static_cast<size_t>(GradeOfRow(record, sub).group));
  const char* extension = record.subEntries[sub].extension;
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
    const auto known = rowOfText_.find(text);
    if (known != rowOfText_.end())
      Increment(known->second);
    else
      AddRow(text, 1, true);
  }
}

void TypeCounts::Increment(size_t row) {
  if (row >= rows_.size()) return;
  Row& counted = rows_[row];
  // Counts wrap as the list's 32-bit texts did.
  counted.count = static_cast<int32_t>(static_cast<uint32_t>(counted.count) + 1u);
  counted.changed = true;
}

size_t TypeCounts::AddRow(const char* text, int32_t count, bool changed) {
  rows_.push_back({text, count, changed});
  const size_t row = rows_.size() - 1;
  // The first row of a text keeps it.
  rowOfText_.emplace(rows_.back().text.c_str(), row);
  return row;
}
