#pragma once
// The rules behind the two lists and the details pane, free of any window so
// that they build and are tested on every platform: which sub-entries a
// filter lists, how a row is graded, how two cell texts compare, and the
// texts of the details pane.

#include <cstddef>
#include <cstdint>

#include "catalog.h"
#include "name_text.h"

// The columns of the deleted-file list, in their order. "TableID" and
// "SubID" are hidden; they link a row to the catalogue.
enum DeletedFileColumn : int {
  ColumnFilename,
  ColumnTableId,
  ColumnSubId,
  ColumnRecoveryStatus,
  ColumnSize,
  ColumnSector,
  ColumnFragments,
  ColumnDirectory,
  DeletedFileColumnCount
};

// The five fixed rows at the top of the file-type list, by row index.
enum class FileGroup { AllFiles = 0, GoodFiles, PossibleFiles, DifficultFiles, AnalysedFiles };

// Texts of the five group rows, in FileGroup order.
extern const char* const FileGroupTexts[5];

// Whether name sub of record passes filter (null lists everything): a group
// row lists the rows that count under it, an extension row the names of that
// extension. Letter case is ignored, in every script.
bool MatchesFilter(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub,
                   const NameChar* filter);

// Calls visit for every sub-entry of the first count entries that passes
// filter, in catalogue order:
// exactly the rows that counted into the clicked row of the file-type list.
using ListedSubEntryVisitor = void (*)(void* context, int entry, int sub);
void VisitListedSubEntries(const DeletedFileCatalog& catalog, int32_t count, const NameChar* filter,
                           ListedSubEntryVisitor visit, void* context);

// The "Recovery-Status" cell of a row and the one group it counts under: an
// analysed row shows its verdict and counts under "Analysed-Files" only, any
// other its grade (GradeOf) and counts under that grade's group.
struct RowGrade {
  const char* text;
  FileGroup group;
};
RowGrade GradeOfRow(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub);

// The first cluster as column "Sector" shows it, all 64 bits of it: 0
// without runs.
int64_t FirstClusterOf(const DeletedFileCatalog& catalog, const SubEntry& sub);

// The status word of the details pane: the same verdict or grade as the
// list's, in the pane's own words.
const char* StatusWordOf(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub);

// The times the details pane shows: those of the record's
// $STANDARD_INFORMATION (what Windows shows), or the name's own where the
// record had none.
struct ShownTimes {
  uint64_t creation;
  uint64_t modification;
  uint64_t access;
};
ShownTimes TimesOf(const CatalogEntry& record, int sub);

// A cell text as a number: decimal, leading blanks and a sign allowed, stops
// at the first non-digit, no digits give 0, clamped to the 64-bit range (so
// that sizes past 2 GiB and clusters past 2^31 still sort by their value).
int64_t ParseCellNumber(const char* text);
int64_t ParseCellNumber(const NameChar* text);

// Only this many characters of a cell take part in a comparison; a
// surrogate pair is one character.
constexpr int SortKeyLength = 29;

// The units of text's first SortKeyLength characters.
size_t SortKeyUnits(const NameChar* text);

// Unit-by-unit comparison of the first SortKeyLength characters, giving -1,
// 0 or +1, negated when descending.
int CompareTextKeys(const NameChar* first, const NameChar* second, bool ascending);

// Comparison of two numbers: -1, 0 or +1, reversed when descending.
int CompareNumberKeys(int64_t first, int64_t second, bool ascending);

// "dd-mm-yyyy [hh:mm:ss]" of a FILETIME in UTC; "----" for a value that is
// no calendar date (2^63 and above). Writes into buffer and returns it.
constexpr size_t FileTimeTextSize = 32;
char* FormatFileTimeText(uint64_t fileTime, char* buffer, size_t size);

// The seven lines of the details pane for name sub of record, each ended
// with "\r\n", with the name and the directory as they are; size and grade
// are those of the data the name shares.
NameString BuildFileInfoText(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub,
                             const NameChar* directory);
