#pragma once
// The deleted-file list as text: one tab-separated line per sub-entry of the
// catalogue, in catalogue order, with the cell texts of the program's list.

#include <cstdio>

#include "file_rows.h"

// The header line: the list's column names.
void WriteDeletedFileHeader(FILE* out);

// One line for sub-entry sub of catalogue entry entry.
void WriteDeletedFileRow(FILE* out, const ListedFiles& files, int entry, int sub);

// The header and every row.
void WriteDeletedFileList(FILE* out, const ListedFiles& files);

// The same, the rows made on threads (AfterScanThreads in the form above)
// in chunks of entriesPerChunk catalogue entries, written in order:
// the same bytes at any count.
constexpr int DefaultEntriesPerChunk = 1024;
void WriteDeletedFileList(FILE* out, const ListedFiles& files, int threads, int entriesPerChunk);

// One line per file of the free-space search, in the same columns.
void WriteCarvedFileRows(FILE* out, const ListedFiles& files);
