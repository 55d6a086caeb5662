// Times the deleted-file list and the file-type list on a large synthetic
// catalogue: the fill that ends a scan (with the type counts), a click on an
// extension's type row, a click back on "All Files", and a click on each
// column header, twice (both directions). Each step runs on the program's
// virtual list and on the baseline, the list as it was before (one item per
// row), in the same process; the rows of the two are compared after every
// step. Prints one table line per step.
// Usage: list_fill_bench [rows] [--no-baseline]

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "baseline_list.h"
#include "catalog.h"
#include "catalog_builder.h"
#include "list_cells.h"
#include "resource.h"
#include "views.h"

namespace {

HINSTANCE AppInstance;
HWND MainWindow;
// The synthetic catalogue both lists show.
ScanResult Bench;
const CarveResult NoFinds;

const char* const Extensions[] = {"jpg", "JPG", "doc", "txt", "pdf", "png", "zip", "exe",
                                  "dll", "mp3", "avi", "xls", "ppt", "gif", "bmp", "htm",
                                  "xml", "ini", "log", "dat", "tmp", "bak", "cab", "msi"};
constexpr int ExtensionCount = sizeof Extensions / sizeof Extensions[0];
constexpr int NamesPerEntry = 3;

// Names that begin with numbers (many of them alike, so the sorts meet
// ties), sizes on both sides of 2^31, up to five runs, a few analysed.
void MakeSyntheticCatalogue(int rows) {
  const int entries = (rows + NamesPerEntry - 1) / NamesPerEntry;
  CatalogLimits limits = CatalogLimitsFor(static_cast<uint64_t>(entries));
  limits.subEntries = static_cast<size_t>(entries) * NamesPerEntry + 64;
  limits.runs = static_cast<size_t>(entries) * NamesPerEntry * 5 + 64;
  Bench.catalog.Reserve(limits);
  int left = rows;
  for (int e = 0; e < entries; ++e) {
    CatalogEntryBuilder entry;
    for (int s = 0; s < NamesPerEntry && left > 0; ++s, --left) {
      const char* extension = Extensions[(e * 7 + s) % ExtensionCount];
      char name[64];
      std::snprintf(name, sizeof name, "%d_file%d.%s", (e * 37) % 1000, e, extension);
      NameDraft& sub = entry.AddName(name, static_cast<uint64_t>(e % 5000) * 1000003ull);
      sub.parentRecord = 5;
      if (e % 97 == 0) sub.RecoveryStatus = (s % 2) ? StatusIntact : StatusDestroyed;
      std::vector<RunEntry> runs(static_cast<size_t>((e + s) % 6), RunEntry{1, 1});
      if (!runs.empty()) runs[0].offset = (e % 11 == 0) ? 0 : 1000 + e;
      entry.Runs(runs);
    }
    if (entry.Append(Bench.catalog) < 0) std::fprintf(stderr, "entry %d left out\n", e);
  }
}

LRESULT CALLBACK BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    NMHDR* notification = reinterpret_cast<NMHDR*>(lParam);
    if (notification->idFrom == IDC_DELETED_FILE_LIST)
      return OnDeletedFileListNotify(window, notification);
    if (notification->idFrom == IDC_FILE_TYPE_LIST)
      return OnFileTypeListNotify(window, notification);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(const char* title, int x) {
  HWND window = CreateWindowExA(0, "TorvellinListBench", title, WS_OVERLAPPEDWINDOW, x, 0, 1000,
                                500, nullptr, nullptr, AppInstance, nullptr);
  ShowWindow(window, SW_SHOW);
  return window;
}

// A step ends once its window has painted, as the user would wait for it.
double Timed(HWND window, const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int RowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

std::string Cell(HWND list, int row, int column) {
  char text[1024];
  ReadCellText(list, row, column, text, sizeof text);
  return text;
}

// The rows of both lists agree in number and order; every cell of them
// when allCells, else the two cells that link a row to its file.
bool SameRows(bool allCells, std::string& difference) {
  HWND fresh = DeletedFileList, old = baseline::DeletedList();
  if (RowCount(fresh) != RowCount(old)) {
    difference = std::to_string(RowCount(fresh)) + " rows against " + std::to_string(RowCount(old));
    return false;
  }
  const int columns[] = {1, 2, 0, 3, 4, 5, 6, 7};
  const int used = allCells ? 8 : 2;
  for (int row = 0; row < RowCount(fresh); ++row) {
    for (int i = 0; i < used; ++i) {
      const std::string a = Cell(fresh, row, columns[i]), b = Cell(old, row, columns[i]);
      if (a != b) {
        difference = "row " + std::to_string(row) + " column " + std::to_string(columns[i]) + ": " +
                     a + " against " + b;
        return false;
      }
    }
  }
  return true;
}

bool SameTypeRows(std::string& difference) {
  HWND fresh = FileTypeList, old = baseline::TypeList();
  if (RowCount(fresh) != RowCount(old)) {
    difference = "type rows " + std::to_string(RowCount(fresh)) + " against " +
                 std::to_string(RowCount(old));
    return false;
  }
  for (int row = 0; row < RowCount(fresh); ++row) {
    for (int column = 0; column < 2; ++column) {
      if (Cell(fresh, row, column) != Cell(old, row, column)) {
        difference = "type row " + std::to_string(row) + ": " + Cell(fresh, row, column) +
                     " against " + Cell(old, row, column);
        return false;
      }
    }
  }
  return true;
}

// What the Scan command does once the scan has ended.
void FillAfterScan() {
  SendMessageA(FileTypeList, LVM_DELETEALLITEMS, 0, 0);
  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
  AddGroupRows();
  SetTypeGroupsComplete(false);
  FillDeletedFileList(nullptr);
  SetTypeGroupsComplete(true);
}

void ClickTypeRow(const char* text) {
  int row = 0;
  while (row < RowCount(FileTypeList) && Cell(FileTypeList, row, 0) != text) ++row;
  SendMessageA(FileTypeList, LVM_SETSELECTIONMARK, 0, row);
  NMHDR click{FileTypeList, IDC_FILE_TYPE_LIST, static_cast<UINT>(NM_CLICK)};
  OnFileTypeListNotify(MainWindow, &click);
}

void ClickColumn(int column) {
  NMLISTVIEW click{};
  click.hdr = {DeletedFileList, IDC_DELETED_FILE_LIST, static_cast<UINT>(LVN_COLUMNCLICK)};
  click.iItem = -1;
  click.iSubItem = column;
  OnDeletedFileListNotify(MainWindow, &click.hdr);
}

struct Step {
  std::string name;
  std::function<void()> fresh;
  std::function<void()> old;
  bool allCells;
};

}  // namespace

int main(int argc, char** argv) {
  int rows = 66140;
  bool withBaseline = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-baseline") == 0) {
      withBaseline = false;
    } else {
      rows = std::atoi(argv[i]);
    }
  }
  if (rows < 0) return 2;
  AppInstance = GetModuleHandleA(nullptr);
  InitCommonControls();
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = BenchWindowProc;
  windowClass.hInstance = AppInstance;
  windowClass.lpszClassName = "TorvellinListBench";
  RegisterClassA(&windowClass);
  // Both shown, as in the program: a list that redraws is slow only when
  // it is visible.
  MainWindow = MakeWindow("virtual", 0);
  DeletedFileList = CreateDeletedFileList(AppInstance, MainWindow, 200, 133, 800, 300);
  FileTypeList = CreateFileTypeList(AppInstance, MainWindow, 0, 133, 200, 300);
  HWND baselineWindow = MakeWindow("baseline", 20);
  baseline::CreateLists(AppInstance, baselineWindow, Bench.catalog);
  MakeSyntheticCatalogue(rows);
  ShowFilesInLists(Bench, NoFinds);

  std::vector<Step> steps = {
      {"fill with type counting", FillAfterScan, baseline::FillAfterScan, true},
      {"click on type row jpg", [] { ClickTypeRow("jpg"); }, [] { baseline::ClickTypeRow("jpg"); },
       false},
      {"click on type row All Files", [] { ClickTypeRow("All Files"); },
       [] { baseline::ClickTypeRow("All Files"); }, false},
  };
  for (int column = 0; column < 8; ++column) {
    for (const char* direction : {"ascending", "descending"}) {
      steps.push_back({"sort by column " + std::to_string(column) + " " + direction,
                       [column] { ClickColumn(column); },
                       [column] { baseline::ClickColumn(column); }, false});
    }
  }

  std::printf("rows: %d (%d catalogue entries)\n", rows,
              static_cast<int>(Bench.catalog.CatalogCount()));
  std::printf("| %-32s | %9s | %9s | %7s | %s |\n", "step", "virtual s", "before s", "ratio",
              "rows agree");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(11, '-').c_str(),
              std::string(11, '-').c_str(), std::string(9, '-').c_str(),
              std::string(12, '-').c_str());
  int failures = 0;
  for (const Step& step : steps) {
    const double fresh = Timed(MainWindow, step.fresh);
    if (!withBaseline) {
      std::printf("| %-32s | %9.3f | %9s | %7s | %s |\n", step.name.c_str(), fresh, "-", "-", "-");
      std::fflush(stdout);
      continue;
    }
    const double old = Timed(baselineWindow, step.old);
    std::string difference;
    bool same = SameRows(step.allCells, difference);
    if (same && step.allCells) same = SameTypeRows(difference);
    if (!same) ++failures;
    std::printf("| %-32s | %9.3f | %9.3f | %7.4f | %s |\n", step.name.c_str(), fresh, old,
                old > 0 ? fresh / old : 0.0, same ? "yes" : ("NO: " + difference).c_str());
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
