#pragma once
// The rows of the deleted-file list as the program keeps them: a catalogue
// index and a name index per row, in display order. Cell texts are made
// from the catalogue when they are asked for, so the rows copy no text.
// Free of any window, like the row rules.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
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
  NameString name;  // a name the catalogue keeps a byte a unit
};

// The text of a DeletedFileColumn of a catalogued row, names and paths as
// they are: it points into the catalogue or into buffer.
const NameChar* CellText(const ListedFiles& files, const FileRow& row, int column,
                         CellBuffer& buffer);

enum class SortKind { Text, Number };

// The place of every catalogued name in the "Filename" order (NameSortKey),
// made once for a catalogue: a sort by name then orders numbers, with no
// key of the system's made per click. Names that tie share their place.
// They can be made on a thread of their own while the list is looked at;
// the catalogue's names must then stay as they are until Forget.
class NameRanks {
 public:
  NameRanks() = default;
  NameRanks(const NameRanks&) = delete;
  NameRanks& operator=(const NameRanks&) = delete;
  ~NameRanks() { Forget(); }

  // Makes the places for catalog unless they are made for it already,
  // waiting for the thread that makes them.
  void MakeFor(const DeletedFileCatalog& catalog);
  // Starts making them on a thread of their own, unless they are made or
  // being made for catalog.
  void StartMaking(const DeletedFileCatalog& catalog);
  // Stops a thread at work and lets go of the places: the next MakeFor
  // makes them afresh. Whoever changes the catalogue's names or replaces
  // it calls this first.
  void Forget();
  uint32_t Of(int entry, int sub) const {
    return ranks_[firstOfEntry_[static_cast<size_t>(entry)] + static_cast<uint32_t>(sub)];
  }

 private:
  bool MadeFor(const DeletedFileCatalog& catalog) const;
  void Make(const DeletedFileCatalog* catalog, int32_t count, unsigned threads);

  const CatalogEntry* entries_ = nullptr;  // what the places are made for
  int32_t count_ = -1;
  std::vector<uint32_t> firstOfEntry_;  // index in ranks_ of each entry's first name
  std::vector<uint32_t> ranks_;
  std::thread maker_;
  const CatalogEntry* makerEntries_ = nullptr;  // what maker_ makes them for
  int32_t makerCount_ = -1;
  std::atomic<bool> stop_{false};
};

// Sorts rows by column as the list's comparisons order two cells (the first
// SortKeyLength characters, as texts or as numbers): names in the order of
// NameSortKey, other texts unit by unit. Rows that compare equal keep their
// order. When from is given, it receives for each new position the old one.
// Catalogued rows sort on numbers taken straight from the catalogue (names
// by their places in names, made there when missing; without names, by keys
// made for this sort); with carved rows among them, on the cells' texts.
void SortRows(const ListedFiles& files, FileRows& rows, int column, SortKind kind, bool ascending,
              std::vector<uint32_t>* from = nullptr, NameRanks* names = nullptr);

// The same order, always from the cells' texts, row by row: what the
// numbers above must agree with.
void SortRowsByCellTexts(const ListedFiles& files, FileRows& rows, int column, SortKind kind,
                         bool ascending, std::vector<uint32_t>* from = nullptr);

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
  void Count(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub);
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
  NameString scratch_;  // the extension being counted
  std::unordered_map<const NameChar*, size_t, FoldedHash, FoldedEqual> rowOfText_;
};
