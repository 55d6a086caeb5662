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

// One line per file of the free-space search, in the same columns.
void WriteCarvedFileRows(FILE* out, const ListedFiles& files);
