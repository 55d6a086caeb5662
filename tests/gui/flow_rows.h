#pragma once
// The rows of the two lists as the program shows them, and the rows the
// deleted-file list must show for a fixture manifest.

#include <windows.h>

#include <string>
#include <vector>

#include "flow_manifest.h"

namespace flow {

struct Row {
  std::string name, tableId, subId, status, size, sector, fragments, directory;
};
std::vector<Row> ReadRows(HWND list);

struct TypeRow {
  std::string text;
  long long count;
};
std::vector<TypeRow> ReadTypeRows(HWND list);

// The first row whose cell in column has this text, or -1.
int FindRow(HWND list, int column, const std::string& text);

std::string ExtensionOf(const std::string& name);
// The text with the letters of every script in small letters.
std::string Lower(std::string text);

struct ExpectedRow {
  std::string name, tableId, subId, status, size, sector, fragments, directory;
  const DeletedFile* file;
};

// The rows a scan lists, in catalogue order: one per name; the record's data
// runs are kept with its last name, the names before it show none.
std::vector<ExpectedRow> ExpectedRows(const Manifest& manifest);

// The file-type list's group rows and type rows hold the counts of rows.
void CheckTypeCounts(const std::string& name, HWND typeList, const std::vector<Row>& rows);

}  // namespace flow
