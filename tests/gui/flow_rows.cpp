/*
 * Reads the program's two list controls into plain rows and works out from a Manifest what the
 * deleted-file list should show. ReadRows and ReadTypeRows take a snapshot cell by cell through
 * the gui helpers, while ExpectedRows derives its texts from the manifest alone. CheckTypeCounts
 * ties the lists together: it recounts the given rows by grade and by extension and compares the
 * result with the file-type list.
 */
#include "flow_rows.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "driver.h"

namespace flow {

std::vector<Row> ReadRows(HWND list) {
  std::vector<Row> rows;
  // One buffer serves all cells of the list instead of a new one for each cell.
  const gui::RemoteBuffer remote = gui::ListCellBuffer(list);
  auto cell = [&](int row, int column) { return gui::ListCell(remote, list, row, column); };
  const int count = gui::ListRowCount(list);
  for (int i = 0; i < count; ++i) {
    // The columns fill the fields of Row by position, so the two orders must stay the same.
    rows.push_back({cell(i, 0), cell(i, 1), cell(i, 2), cell(i, 3), cell(i, 4), cell(i, 5),
                    cell(i, 6), cell(i, 7)});
  }
  return rows;
}

std::vector<TypeRow> ReadTypeRows(HWND list) {
  std::vector<TypeRow> rows;
  const int count = gui::ListRowCount(list);
  for (int i = 0; i < count; ++i) {
    // A cell without leading digits counts as 0.
    rows.push_back({gui::ListCell(list, i, 0), atoll(gui::ListCell(list, i, 1).c_str())});
  }
  return rows;
}

int FindRow(HWND list, int column, const std::string& text) {
  const int count = gui::ListRowCount(list);
  for (int i = 0; i < count; ++i) {
    if (gui::ListCell(list, i, column) == text) return i;
  }
  return -1;
}

// Only the last dot counts: "a.tar.gz" gives "gz". A name without a dot and one that ends in a dot
// both give an empty text.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string Lower(std::string text) {
  // Letters of every script, as the system lowers them.
  std::wstring wide = gui::WideOfUtf8(text);
  // Lowers in place, so the length stays the same; an empty text has no first character to point
  // to.
  if (!wide.empty()) CharLowerBuffW(&wide[0], static_cast<DWORD>(wide.size()));
  return gui::Utf8OfWide(wide.c_str(), wide.size());
}

std::vector<ExpectedRow> ExpectedRows(const Manifest& manifest) {
  std::vector<const DeletedFile*> files;
  for (const DeletedFile& file : manifest.files) files.push_back(&file);
  // The table ID is the place in record order, not the record number: records 40 and 12 give 12
  // the ID 0 and 40 the ID 1.
  std::sort(files.begin(), files.end(),
            [](const DeletedFile* a, const DeletedFile* b) { return a->record < b->record; });
  std::vector<ExpectedRow> rows;
  for (size_t entry = 0; entry < files.size(); ++entry) {
    const DeletedFile& file = *files[entry];
    for (size_t sub = 0; sub < file.names.size(); ++sub) {
      // Every name of a record shows the runs of the data they share.
      const size_t runs = file.resident ? 0 : file.runs.size();
      // Resident data, no runs, or a sparse first run (-1) all give 0 here.
      const long long first = runs > 0 && file.runs[0].first > 0 ? file.runs[0].first : 0;
      // A first cluster of 0 is GOOD however many runs there are. With a first cluster of 500,
      // three runs are Possible and four are Difficulty.
      const std::string status = first == 0 ? "GOOD" : runs > 3 ? "Difficulty" : "Possible";
      const Name& name = file.names[sub];
      const std::string& directory = name.directory;
      // The row points into manifest.files, so the manifest must outlive the rows and its files
      // must not be moved or changed meanwhile.
      rows.push_back({name.name, std::to_string(entry), std::to_string(sub), status,
                      std::to_string(file.size), std::to_string(first), std::to_string(runs),
                      directory, &file});
    }
  }
  return rows;
}

void CheckTypeCounts(const std::string& name, HWND typeList, const std::vector<Row>& rows) {
  const std::vector<TypeRow> types = ReadTypeRows(typeList);
  // The checks below index the first five rows, so a shorter list ends here.
  if (!gui::Check(name + ": five group rows first", types.size() >= 5)) return;
  const char* const groups[] = {"All Files", "Good-Files", "Possible-Files", "Difficult-Files",
                                "Analysed-Files"};
  for (int i = 0; i < 5; ++i)
    gui::CheckText(name + ": group row " + std::to_string(i), groups[i], types[i].text);
  gui::CheckNumber(name + ": All Files counts every row", rows.size(), types[0].count);
  gui::CheckNumber(name + ": the four grades add up to All Files", types[0].count,
                   types[1].count + types[2].count + types[3].count + types[4].count);
  std::map<std::string, long long> byGrade;
  std::map<std::string, long long> byExtension;
  for (const Row& row : rows) {
    ++byGrade[row.status];
    ++byExtension[Lower(ExtensionOf(row.name))];
  }
  // A grade that no row has reads as 0 from the map, so an empty group is compared like any other.
  gui::CheckNumber(name + ": Good-Files counts the GOOD rows", byGrade["GOOD"], types[1].count);
  gui::CheckNumber(name + ": Possible-Files counts the Possible rows", byGrade["Possible"],
                   types[2].count);
  gui::CheckNumber(name + ": Difficult-Files counts the Difficulty rows", byGrade["Difficulty"],
                   types[3].count);
  // Two verdicts share this group, so their counts are added.
  gui::CheckNumber(name + ": Analysed-Files counts the verdicts",
                   byGrade["File ok"] + byGrade["File - Destroyed"], types[4].count);
  std::map<std::string, long long> shown;
  // Type rows start after the five groups. Both maps use lower-case keys, so JPG and jpg add up to
  // one entry, and files without an extension are counted under the empty text.
  for (size_t i = 5; i < types.size(); ++i) shown[Lower(types[i].text)] += types[i].count;
  gui::Check(name + ": one type row per extension with its count", shown == byExtension,
             std::to_string(shown.size()) + " type rows for " + std::to_string(byExtension.size()) +
                 " extensions");
}

}  // namespace flow
