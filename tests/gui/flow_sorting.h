#pragma once
// Sorting the deleted-file list by a click on a column header, and what the
// sort must then show.

#include <windows.h>

#include <string>
#include <vector>

#include "driver.h"
#include "flow_rows.h"

namespace flow {

// A row as one line, for the details of a failed check.
std::string Describe(const Row& row);

// A cell's number as the program reads it: its leading digits, 0 for none.
long Number(const std::string& text);

// Clicks the header of column and checks that the rows are those of before,
// each still linked to its file, in the column's order (names as Windows
// compares texts, letter case ignored; grades as texts; every other column
// as numbers), with the arrow on that column.
void CheckSort(const std::string& name, gui::App& app, HWND list, int column, bool ascending,
               const std::vector<Row>& before);

}  // namespace flow
