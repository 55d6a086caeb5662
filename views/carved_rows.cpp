/*
 * Presents carved files in the list that otherwise shows catalogued ones. A row stores just an
 * index into files.carved.files and CarvedSubId, so its texts are made from the CarvedFile each
 * time they are asked for. AppendCarvedRows creates the rows after the catalogued ones, and
 * CellText sends a row here once IsCarvedRow has told the two kinds apart.
 */
#include "carved_rows.h"

#include <cinttypes>
#include <cstdio>

#include "row_rules.h"
#include "text_compare.h"

const char* const CarvedFilesGroupText = "Carved-Files";
const char* const CarvedDirectoryText = "(free space)";

namespace {

// Does not check the index: the caller must have established IsCarvedRow for the row.
const CarvedFile& CarvedOf(const ListedFiles& files, const FileRow& row) {
  return files.carved.files[static_cast<size_t>(row.entry)];
}

bool ListsEverything(const char* filter) {
  return filter == nullptr || EqualIgnoringCase(filter, FileGroupTexts[0]);
}

}  // namespace

bool IsCarvedRow(const ListedFiles& files, const FileRow& row) {
  return IsCarvedFile(files.carved, row.entry, row.sub);
}

bool IsListedRow(const ListedFiles& files, int entry, int sub) {
  return IsCatalogued(files, entry, sub) || IsCarvedFile(files.carved, entry, sub);
}

bool CarvedMatchesFilter(const char* extension, const char* filter) {
  return ListsEverything(filter) || EqualIgnoringCase(filter, CarvedFilesGroupText) ||
         EqualIgnoringCase(filter, extension);
}

void AppendCarvedRows(const ListedFiles& files, const NameChar* filter, FileRows& rows) {
  // Carved names and extensions are ASCII: a filter of another script lists
  // no carved file.
  char ascii[260];
  if (filter != nullptr && !AsciiOfName(filter, ascii, sizeof ascii)) return;
  // The index becomes the row's entry, so a filtered fill keeps gaps: if only files 0 and 3 match,
  // the rows hold 0 and 3.
  const auto& found = files.carved.files;
  for (size_t i = 0; i < found.size(); ++i)
    if (CarvedMatchesFilter(found[i].extension, filter != nullptr ? ascii : nullptr))
      rows.push_back({static_cast<int32_t>(i), CarvedSubId});
}

const char* CarvedStatusText(const CarvedFile& file) {
  return file.partial ? "Carved - Partial" : "Carved";
}

const NameChar* CarvedCellText(const ListedFiles& files, const FileRow& row, int column,
                               CellBuffer& buffer) {
  const CarvedFile& file = CarvedOf(files, row);
  // Starts empty so that a column without a case gives an empty cell.
  char text[64] = "";
  const size_t size = sizeof text;
  switch (column) {
    case ColumnFilename:
      CarvedFileName(file, text, size);
      break;
    case ColumnTableId:
      // MarkedFile reads this cell and the SubID cell back as numbers to identify the selected
      // file, so both must stay plain decimal.
      std::snprintf(text, size, "%d", static_cast<int>(row.entry));
      break;
    case ColumnSubId:
      std::snprintf(text, size, "%d", CarvedSubId);
      break;
    case ColumnRecoveryStatus:
      std::snprintf(text, size, "%s", CarvedStatusText(file));
      break;
    case ColumnSize:
      std::snprintf(text, size, "%" PRIu64, file.length);
      break;
    case ColumnSector:
      std::snprintf(text, size, "%" PRIu64, file.firstCluster);
      break;
    case ColumnFragments:
      std::snprintf(text, size, "1");
      break;
    case ColumnDirectory:
      std::snprintf(text, size, "%s", CarvedDirectoryText);
      break;
  }
  return CopyAsciiName(text, buffer.text, CellTextSize);
}

void BuildCarvedInfoText(const CarvedFile& file, char* buffer, size_t size) {
  char name[64];
  CarvedFileName(file, name, sizeof name);
  // The edit control breaks lines at \r\n, not at a bare \n; a text longer than size is cut but
  // still terminated.
  std::snprintf(buffer, size,
                "Filename: %s \r\n"
                "Size:       %" PRIu64
                " Bytes\r\n"
                "Recovery-Status: %s\r\n"
                "Create: ----\r\n"
                "Access: ----\r\n"
                "Modify: ----\r\n"
                "Directory: %s \r\n",
                name, file.length, CarvedStatusText(file), CarvedDirectoryText);
}
