#pragma once
// Carved files as rows of the deleted-file list: TableID is the file's index
// in the last search's result, SubID is CarvedSubId, the directory is
// "(free space)" and the status "Carved" ("Carved - Partial" for a file
// whose structure broke before its end). Free of any window.

#include <cstddef>

#include "file_rows.h"
#include "scanned_volume_carve.h"

extern const char* const CarvedFilesGroupText;  // "Carved-Files"
extern const char* const CarvedDirectoryText;   // "(free space)"

bool IsCarvedRow(const ListedFiles& files, const FileRow& row);

// A row of either kind that the list may show: a catalogued sub-entry or a
// carved file of the last search.
bool IsListedRow(const ListedFiles& files, int entry, int sub);

// Whether a carved file of this extension passes filter: every group that
// lists everything, the carved group, and its extension's row.
bool CarvedMatchesFilter(const char* extension, const char* filter);

// Appends, by first cluster, every carved file that a fill under filter (a
// type row's text) lists.
void AppendCarvedRows(const ListedFiles& files, const NameChar* filter, FileRows& rows);

// The text of a DeletedFileColumn of a carved row, in buffer.
const NameChar* CarvedCellText(const ListedFiles& files, const FileRow& row, int column,
                               CellBuffer& buffer);

// The status of a carved file as the list shows it.
const char* CarvedStatusText(const CarvedFile& file);

// The seven lines of the details pane for a carved file.
void BuildCarvedInfoText(const CarvedFile& file, char* buffer, size_t size);
