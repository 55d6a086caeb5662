#pragma once
// The rows of the deleted-file list as the program keeps them: a catalogue
// index and a name index per row, in display order. Cell texts are made
// from the catalogue when they are asked for, so the rows copy no text.
// Free of any window, like the row rules.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "carve_search.h"
#include "catalog.h"
#include "directory_paths.h"
#include "mft_scan.h"
#include "name_text.h"
#include "row_rules.h"

struct FileRow {
  int32_t entry;
  int32_t sub;
};
using FileRows = std::vector<FileRow>;

// What the lists show, as their caller keeps it: one scan (its catalogue,
// and its volume for the preview) and the finds of its free-space search.
struct ListedFiles {
  const ScanResult& scan;
  const CarveResult& carved;
};

// Whether (entry, sub) names a sub-entry of the catalogue as it is now.
bool IsCatalogued(const ListedFiles& files, int entry, int sub);

// Appends, in catalogue order, every sub-entry that a fill under filter
// lists (null lists everything), then the carved files it lists.
void AppendListedRows(const ListedFiles& files, const NameChar* filter, FileRows& rows);

// Room for one cell's text: numbers and words in text, a directory path
// (of any length) in path.
constexpr size_t CellTextSize = 64;
struct CellBuffer {
  NameChar text[CellTextSize];
  NameString path;
};

// The text of a DeletedFileColumn of a catalogued row, names and paths as
// they are: it points into the catalogue or into buffer.
const NameChar* CellText(const ListedFiles& files, const FileRow& row, int column,
                         CellBuffer& buffer);

enum class SortKind { Text, Number };

// Sorts rows by column as the list's comparisons order two cells (the first
// SortKeyLength characters, as texts or as numbers): names in the order of
// NameSortKey, other texts unit by unit. Rows that compare equal keep their
// order. When from is given, it receives for each new position the old one.
void SortRows(const ListedFiles& files, FileRows& rows, int column, SortKind kind, bool ascending,
              std::vector<uint32_t>* from = nullptr);

// The first row from start on whose name begins with text (equals it when
// wholeName), letter case ignored; the search goes on from row 0 up to
// start when wrap is set. -1 when no row fits.
int FindRowByName(const ListedFiles& files, const FileRows& rows, int start, const NameChar* text,
                  bool wholeName, bool wrap);

// The counts of the file-type list, built in one pass over the listed rows:
// the rows the list already holds, then one row per new extension. A
// listed sub-entry counts into row 0 ("All Files"), into the row of its
// grade's group and into the first row whose text is its extension, letter
// case ignored (group rows included); an extension no row holds gets a new
// row, written as it was first met, counting 1.
class TypeCounts {
 public:
  void AddExistingRow(const NameChar* text, int32_t count);
  void Count(const CatalogEntry& record, int sub);
  // A carved file: into "All Files", the carved group's row and its
  // extension's row.
  void CountCarved(const char* extension);

  size_t RowCount() const { return rows_.size(); }
  const NameString& TextOf(size_t row) const { return rows_[row].text; }
  int32_t CountOf(size_t row) const { return rows_[row].count; }
  // Whether Count changed the row's count (new rows always count as changed).
  bool Changed(size_t row) const { return rows_[row].changed; }

 private:
  struct Row {
    NameString text;
    int32_t count;
    bool changed;
  };
  struct FoldedHash {
    size_t operator()(const NameChar* text) const {
      return static_cast<size_t>(HashNameIgnoringCase(text));
    }
  };
  struct FoldedEqual {
    bool operator()(const NameChar* a, const NameChar* b) const {
      return EqualNamesIgnoringCase(a, b);
    }
  };

  void Increment(size_t row);
  size_t AddRow(const NameChar* text, int32_t count, bool changed);

  // A deque, so that the texts the index points to never move.
  std::deque<Row> rows_;
  std::unordered_map<const NameChar*, size_t, FoldedHash, FoldedEqual> rowOfText_;
};
