// The Scan command on the standard fixture as drive d:, and what the two
// lists, the file-type filter, the column sorts and a row click then show.
#include <algorithm>
#include <set>

#include "flow_support.h"
#include "screen.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

// Rows are compared by position, so the manifest's order has to be the list's order. A wrong count
// is reported first and does not stop the loop, which runs to the shorter length: with 10 rows
// expected and 9 read, rows 0 to 8 are still compared. One row missing in the middle makes the
// rows after it differ as well.
void CheckRowsAgainstManifest(const std::string& name, const std::vector<flow::Row>& rows,
                              const std::vector<flow::ExpectedRow>& expected) {
  CheckNumber(name + ": one row per name of every deleted file", expected.size(), rows.size());
  for (size_t i = 0; i < rows.size() && i < expected.size(); ++i) {
    const flow::ExpectedRow& want = expected[i];
    // The expected row goes through the same Describe as the row read, so a mismatch prints both
    // in one format.
    const flow::Row wanted{want.name, want.tableId, want.subId,     want.status,
                           want.size, want.sector,  want.fragments, want.directory};
    CheckText(name + ": row " + std::to_string(i), flow::Describe(wanted), flow::Describe(rows[i]));
  }
}

// `all` must be the rows of the unfiltered list: the expected count is the number of them that
// `listed` accepts. Count and predicate work together, the count catching rows left out and the
// predicate rows that do not belong. A missing type row ends the check early, as there is nothing
// to click.
void CheckFilter(const std::string& name, gui::App& app, HWND typeList, HWND list,
                 const std::string& filter, bool (*listed)(const flow::Row&),
                 const std::vector<flow::Row>& all) {
  const int typeRow = flow::FindRow(typeList, 0, filter);
  if (!Check(name + ": type row " + filter + " exists", typeRow >= 0)) return;
  // The refill ends by showing the arrow of column 0 afresh.
  const HBITMAP arrow = flow::HeaderBitmap(list, 0);
  // The arrow's handle was taken before the click, so a different handle means the refill has
  // reached its end. Rows read earlier could be a half-filled list.
  Check(name + ": click on type row " + filter, flow::ClickRow(app, typeList, typeRow, [&] {
          return flow::HeaderBitmap(list, 0) != arrow;
        }));
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  const size_t expected = std::count_if(all.begin(), all.end(), listed);
  CheckNumber(name + ": filter " + filter + " lists its rows", expected, rows.size());
  Check(name + ": filter " + filter + " lists nothing else",
        std::all_of(rows.begin(), rows.end(), listed));
}

// A header click on the file-type list sorts its rows, groups and
// extensions alike, texts for column 0 and counts for column 1.
void CheckTypeSort(const std::string& name, gui::App& app, HWND typeList, int column,
                   bool ascending) {
  // Counted before the click, so that a sort which loses or doubles a row fails even when the
  // remaining rows are in order.
  const size_t before = flow::ReadTypeRows(typeList).size();
  Check(name + ": click on type header " + std::to_string(column),
        flow::ClickColumn(app, typeList, column));
  const std::vector<flow::TypeRow> rows = flow::ReadTypeRows(typeList);
  const std::string what = name + ": type list by column " + std::to_string(column) +
                           (ascending ? " ascending" : " descending");
  CheckNumber(what + " keeps every row", before, rows.size());
  bool ordered = true;
  for (size_t i = 1; i < rows.size(); ++i) {
    // Texts are compared over their first 29 bytes at most, so two that differ only after that
    // count as equal. Counts 2 then 5 give -1, and 5 then 2 give 1.
    const int order = column == 0 ? strncmp(rows[i - 1].text.c_str(), rows[i].text.c_str(), 29)
                      : rows[i - 1].count < rows[i].count ? -1
                      : rows[i - 1].count > rows[i].count ? 1
                                                          : 0;
    // Equal neighbours give 0 and pass in both directions, so the order among ties is left open.
    if (ascending ? order > 0 : order < 0) ordered = false;
  }
  Check(what + " orders the rows", ordered);
}

// Splits at CR LF. Text that ends with a line end adds no empty last line, and empty text gives no
// lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // The mark makes an unfinished last line differ from the expected text: "a\r\nb" gives "a" and
  // "b (no line end)".
  if (start < text.size()) lines.push_back(text.substr(start) + " (no line end)");
  return lines;
}

// Judges the shape "dd-mm-yyyy [hh:mm:ss]", which is 21 characters. Six conversions mean all
// numbers were read and %c found nothing after the bracket. sscanf also counts six when the
// closing bracket is absent or a number has one digit, and the length rules those out.
bool LooksLikeTime(const std::string& text) {
  int d, m, y, h, min, s;
  char tail;
  return sscanf(text.c_str(), "%2d-%2d-%4d [%2d:%2d:%2d]%c", &d, &m, &y, &h, &min, &s, &tail) ==
             6 &&
         text.size() == 21;
}

// `firstLines` must hold at least one entry, since its first tells when the pane has changed, and
// three fill the lines ahead of the dates. The file has to be in the list as currently filtered.
void CheckDetails(const std::string& name, gui::App& app, HWND list, const std::string& file,
                  const std::vector<std::string>& firstLines, const std::string& directory,
                  const std::string& preview) {
  const int row = flow::FindRow(list, 0, file);
  if (!Check(name + ": row of " + file, row >= 0)) return;
  HWND info = app.ControlAt("Edit", 0, -1);
  HWND previewPane = app.ControlAt("Edit", 200, -1);
  Check(name + ": click on the row of " + file, flow::ClickRow(app, list, row, [&] {
          return gui::WindowText(info).compare(0, firstLines[0].size(), firstLines[0]) == 0;
        }));
  const std::vector<std::string> lines = Lines(gui::WindowText(info));
  if (!CheckNumber(name + ": " + file + " details have seven lines", 7, lines.size())) return;
  for (size_t i = 0; i < firstLines.size(); ++i) {
    CheckText(name + ": " + file + " details line " + std::to_string(i + 1), firstLines[i],
              lines[i]);
  }
  const char* const stamps[] = {"Create: ", "Access: ", "Modify: "};
  for (int i = 0; i < 3; ++i) {
    const std::string& line = lines[3 + i];
    // Each prefix is eight characters long. The comparison stands first because substr(8) would
    // throw on a shorter line.
    Check(name + ": " + file + " details line " + std::to_string(4 + i) + " is a UTC date",
          line.compare(0, 8, stamps[i]) == 0 && LooksLikeTime(line.substr(8)), line);
  }
  // The blank after the directory belongs to the expected text.
  CheckText(name + ": " + file + " details line 7", "Directory: " + directory + " ", lines[6]);
  // WM_GETTEXT across processes brings back at most 1023 characters; the
  // length tells the rest.
  CheckNumber(name + ": " + file + " preview length", preview.size(),
              SendMessageA(previewPane, WM_GETTEXTLENGTH, 0, 0));
  CheckText(name + ": " + file + " preview", preview.substr(0, 1023),
            gui::WindowTextBytes(previewPane));
}

// The preview of a file read straight from the image: the bytes at its first
// cluster up to the first zero byte.
std::string PreviewFromImage(const std::string& image, long long cluster, long long clusterSize) {
  // The offset is cluster number times cluster size: cluster 10 of 4096 bytes starts at byte
  // 40960. strnlen is bounded by the bytes read, so data without a zero byte is kept whole.
  std::string bytes = flow::ReadImageBytes(image, cluster * clusterSize, 1024);
  return bytes.substr(0, strnlen(bytes.c_str(), bytes.size()));
}

// The columns keep the widths the program gives them; what a layout fault
// would do is cut the last one off, at the list's edge or at the window's,
// while there is room for it. Where its right edge lies on the screen tells.
void CheckLastColumnShown(const std::string& name, gui::App& app, HWND list) {
  // The header is a window of its own inside the list, and its item count less one is the last
  // column's index. The test for `last > 0` below also turns away an empty header (-1) and a
  // failed count (-2).
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  const int last = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) - 1;
  RECT column{};
  if (!Check(name + ": last column's header",
             last > 0 && flow::RemoteRect(header, HDM_GETITEMRECT, last, column, &column))) {
    return;
  }
  // The column, the list and the main window each measure from their own client area. All three
  // right edges are turned into screen coordinates before they are compared.
  const POINT end = flow::ScreenPoint(header, column.right, 0);
  const RECT listClient = gui::ClientRect(list);
  const POINT listEnd = flow::ScreenPoint(list, listClient.right, 0);
  const RECT windowClient = gui::ClientRect(app.Window());
  const POINT windowEnd = flow::ScreenPoint(app.Window(), windowClient.right, 0);
  Check(name + ": last column shown whole", end.x <= listEnd.x && end.x <= windowEnd.x,
        "it ends at " + std::to_string(end.x) + ", the list at " + std::to_string(listEnd.x) +
            ", the window at " + std::to_string(windowEnd.x));
}

// The extension is lowered first, so "A.TXT" counts as txt too.
bool IsTxt(const flow::Row& row) { return flow::Lower(flow::ExtensionOf(row.name)) == "txt"; }
// Three fragments are not yet difficult, four are.
bool IsDifficult(const flow::Row& row) { return flow::Number(row.fragments) > 3; }
bool IsAny(const flow::Row&) { return true; }

}  // namespace

// The steps build on each other: the full list is read once after the scan and serves as the
// reference for the filters and sorts, and the details need the list unfiltered again.
GUI_SCENARIO(scan_standard_fixture_lists) {
  const std::string name = "scan standard";
  const gui::Options& options = gui::GetOptions();
  const std::string image = options.fixtureDir + "\\standard-4k.img";
  const flow::Manifest manifest = flow::LoadManifest(options.fixtureDir + "\\standard-4k.json");
  if (!Check(name + ": manifest read", manifest.ok, options.fixtureDir + "\\standard-4k.json"))
    return;
  const std::string directory = gui::MakeScratchDirectory("scan_standard");
  // Written before the start, because the program reads its settings then.
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, {});
  if (!app) return;

  flow::ScanWindows seen;
  if (!Check(name + ": drive dialog", flow::StartScan(*app, options.driveLetter, seen))) return;
  Check(name + ": drive list holds drives only",
        !seen.driveEntries.empty() &&
            std::all_of(seen.driveEntries.begin(), seen.driveEntries.end(),
                        [](const std::string& e) {
                          // A drive entry has the form "[-d-]": five characters with the letter in
                          // the middle. A directory such as "[abc]" has the same length but fails
                          // on its second character.
                          return e.size() == 5 && e.compare(0, 2, "[-") == 0 &&
                                 e.compare(3, 2, "-]") == 0;
                        }),
        seen.driveEntries.empty() ? "empty" : seen.driveEntries.back());
  // The test for an empty list comes first because min_element would then return end(), which must
  // not be dereferenced.
  Check(
      name + ": first drive in sort order preselected",
      !seen.driveEntries.empty() &&
          seen.preselected == *std::min_element(seen.driveEntries.begin(), seen.driveEntries.end()),
      seen.preselected);
  Check(name + ": progress dialog ends", flow::WaitScanEnd(*app, seen));
  flow::WaitIdle(*app);

  CheckText(name + ": status drive", std::string("Scanned Drive: ") + options.driveLetter + ":\\",
            flow::StatusText(*app, 0));
  CheckText(name + ": status file system", "File-System-Type: NTFS", flow::StatusText(*app, 1));
  CheckText(name + ": status count",
            "Found-Deleted-Files: " + std::to_string(manifest.deletedFiles),
            flow::StatusText(*app, 2));

  HWND list = app->Control(kDeletedFileListId);
  HWND typeList = app->Control(kFileTypeListId);
  // Read before any filter or sort, so these rows are in the order the scan left them.
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  const std::vector<flow::ExpectedRow> expected = flow::ExpectedRows(manifest);
  CheckRowsAgainstManifest(name, rows, expected);
  flow::CheckTypeCounts(name, typeList, rows);

  const std::vector<flow::TypeRow> typesBefore = flow::ReadTypeRows(typeList);
  CheckFilter(name, *app, typeList, list, "txt", IsTxt, rows);
  CheckFilter(name, *app, typeList, list, "Difficult-Files", IsDifficult, rows);
  // "All Files" has to come last: it brings back the full list that the sorts and details below
  // work on.
  CheckFilter(name, *app, typeList, list, "All Files", IsAny, rows);
  const std::vector<flow::TypeRow> typesAfter = flow::ReadTypeRows(typeList);
  // The form of std::equal with both ends also fails when the two lists differ in length.
  Check(name + ": filter clicks leave the type rows as they were",
        std::equal(typesBefore.begin(), typesBefore.end(), typesAfter.begin(), typesAfter.end(),
                   [](const flow::TypeRow& a, const flow::TypeRow& b) {
                     return a.text == b.text && a.count == b.count;
                   }));

  // Maximised, every column header is in reach of a click and the panes
  // below the lists have room to show their texts.
  ShowWindow(app->Window(), SW_MAXIMIZE);
  flow::WaitIdle(*app);
  // Every column a user can click: the first click sorts up, the next down.
  for (int column : {4, 0, 3, 5, 6, 7}) {
    // Column 0 gets exactly two clicks and so ends descending. The type list's check of its own
    // column 0 below depends on that.
    flow::CheckSort(name, *app, list, column, true, rows);
    flow::CheckSort(name, *app, list, column, false, rows);
  }
  CheckTypeSort(name, *app, typeList, 1, true);
  // Both lists share the direction of column 0: the list's last sort of
  // "Filename" went down, so "Dateityp" now goes up.
  CheckTypeSort(name, *app, typeList, 0, true);
  // The second click on this column, so its direction turns; the click on column 0 in between does
  // not count for it.
  CheckTypeSort(name, *app, typeList, 1, false);

  CheckDetails(name, *app, list, "hello.txt",
               {"Filename: hello.txt ", "Size:       5 Bytes", "Recovery-Status: GOOD"},
               "\\Documents", "hello");
  for (const flow::ExpectedRow& row : expected) {
    if (row.name != "memo-1500.txt") continue;
    // The row's sector value is used as a cluster number: the preview is read at that value times
    // the cluster size. The file's 1500 bytes exceed the 1024 read, so the expected text comes
    // from its beginning alone.
    CheckDetails(
        name, *app, list, row.name,
        {"Filename: memo-1500.txt ", "Size:       1500 Bytes", "Recovery-Status: Possible"},
        "\\Documents", PreviewFromImage(image, atoll(row.sector.c_str()), manifest.clusterSize));
  }
  CheckLastColumnShown(name, *app, list);
  // Taken last, while the window is still maximised and the row clicked for the details is
  // selected. An empty `problem` means success.
  const std::string problem = gui::PaintedScreenshot("main_window_after_scan", {app->Window()});
  Check(name + ": screenshot with a row selected, fully painted", problem.empty(), problem);
  gui::ExitAndCheck(name, *app);
}
