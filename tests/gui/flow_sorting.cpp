#include "flow_sorting.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "flow_clicks.h"

namespace flow {

std::string Describe(const Row& row) {
  return row.name + " | " + row.tableId + "/" + row.subId + " | " + row.status + " | " + row.size +
         " | " + row.sector + " | " + row.fragments + " | " + row.directory;
}

long Number(const std::string& text) { return strtol(text.c_str(), nullptr, 10); }

namespace {

// The catalogue link of each row: (TableID, SubID) to name.
std::map<std::pair<std::string, std::string>, std::string> Links(const std::vector<Row>& rows) {
  std::map<std::pair<std::string, std::string>, std::string> links;
  for (const Row& row : rows) links[{row.tableId, row.subId}] = row.name;
  return links;
}

// The cell of a row in a column of the list, hidden ones left out.
const std::string& Cell(const Row& row, int column) {
  switch (column) {
    case 0:
      return row.name;
    case 3:
      return row.status;
    case 4:
      return row.size;
    case 5:
      return row.sector;
    case 6:
      return row.fragments;
    default:
      return row.directory;
  }
}

// The first 29 characters of a text, a surrogate pair counting as one.
std::wstring First29(const std::string& text) {
  const std::wstring wide = gui::WideOfUtf8(text);
  size_t units = 0;
  for (int characters = 0; characters < 29 && units < wide.size(); ++characters)
    units += IS_HIGH_SURROGATE(wide[units]) && units + 1 < wide.size() &&
                     IS_LOW_SURROGATE(wide[units + 1])
                 ? 2
                 : 1;
  return wide.substr(0, units);
}

// Names sort as Windows compares texts for people, letter case ignored;
// grades as plain texts; both on their first 29 characters. Every other
// column sorts as numbers.
int Order(const Row& first, const Row& second, int column) {
  const std::string& a = Cell(first, column);
  const std::string& b = Cell(second, column);
  if (column == 0) {
    const std::wstring x = First29(a), y = First29(b);
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.c_str(),
                          static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size())) -
           CSTR_EQUAL;
  }
  if (column == 3) return strncmp(a.c_str(), b.c_str(), 29);
  return Number(a) < Number(b) ? -1 : Number(a) > Number(b) ? 1 : 0;
}

}  // namespace

void CheckSort(const std::string& name, gui::App& app, HWND list, int column, bool ascending,
               const std::vector<Row>& before) {
  const std::vector<Row> shown = ReadRows(list);
  gui::Check(name + ": click on header " + std::to_string(column), ClickColumn(app, list, column));
  const std::vector<Row> rows = ReadRows(list);
  const std::string what =
      name + ": sort column " + std::to_string(column) + (ascending ? " ascending" : " descending");
  gui::CheckNumber(what + " keeps every row", before.size(), rows.size());
  gui::Check(what + " keeps each row's link to its file", Links(rows) == Links(before));
  // Where each row stood just before the click: rows that compare equal
  // keep that order.
  std::map<std::pair<std::string, std::string>, size_t> placeBefore;
  for (size_t i = 0; i < shown.size(); ++i) placeBefore[{shown[i].tableId, shown[i].subId}] = i;
  auto place = [&](const Row& row) { return placeBefore[{row.tableId, row.subId}]; };
  bool ordered = true, stable = true;
  std::string detail, tie;
  for (size_t i = 1; i < rows.size() && ordered; ++i) {
    const int order = Order(rows[i - 1], rows[i], column);
    const std::string pair = "rows " + std::to_string(i - 1) + " and " + std::to_string(i) + ": " +
                             Describe(rows[i - 1]) + " before " + Describe(rows[i]);
    if (ascending ? order > 0 : order < 0) {
      ordered = false;
      detail = pair;
    } else if (order == 0 && stable && place(rows[i - 1]) > place(rows[i])) {
      stable = false;
      tie = pair;
    }
  }
  gui::Check(what + " orders the rows", ordered, detail);
  gui::Check(what + " keeps the order of rows that compare equal", stable, tie);
  int format = 0;
  HBITMAP bitmap = nullptr;
  gui::Check(
      what + " shows the arrow on that column",
      gui::HeaderItemBitmap(list, column, &format, &bitmap) && (format & HDF_BITMAP) && bitmap);
}

}  // namespace flow
