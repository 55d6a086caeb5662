// Times FillDeletedFileList on a full catalogue: 66140 entries of three
// names each, with a few dozen extensions, and the sorts that follow.
// Usage: list_fill_bench [entries]

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "app_state.h"
#include "catalog.h"
#include "catalog_builder.h"
#include "list_sorting.h"
#include "views.h"

HINSTANCE AppInstance;
HWND MainWindow;
uint8_t TypeGroupsComplete;

namespace {

const char* const Extensions[] = {"jpg", "JPG", "doc", "txt", "pdf", "png", "zip", "exe",
                                  "dll", "mp3", "avi", "xls", "ppt", "gif", "bmp", "htm",
                                  "xml", "ini", "log", "dat", "tmp", "bak", "cab", "msi"};
constexpr int ExtensionCount = sizeof Extensions / sizeof Extensions[0];

constexpr int NamesPerEntry = 3;

void MakeSyntheticCatalogue(int entries) {
  ReserveCatalogFor(static_cast<size_t>(entries));
  for (int e = 0; e < entries; ++e) {
    CatalogEntryBuilder entry;
    for (int s = 0; s < NamesPerEntry; ++s) {
      const char* extension = Extensions[(e * 7 + s) % ExtensionCount];
      char name[64];
      std::snprintf(name, sizeof name, "%d_file%d.%s", (e * 37) % 1000, e, extension);
      SubEntry& sub = entry.AddName(name, static_cast<uint64_t>(e) * 511);
      sub.parentRecord = 5;
      std::vector<RunEntry> runs(static_cast<size_t>(e % 6), RunEntry{1, 1});
      if (!runs.empty()) runs[0].offset = 1000 + e;
      entry.Runs(runs);
    }
    entry.Append();
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 66140;
  if (entries < 0) return 2;
  AppInstance = GetModuleHandleA(nullptr);
  InitCommonControls();
  MainWindow = CreateWindowExA(0, "STATIC", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 800, nullptr,
                               nullptr, AppInstance, nullptr);
  DeletedFileList = CreateDeletedFileList(AppInstance, MainWindow, 200, 133, 800, 300);
  FileTypeList = CreateFileTypeList(AppInstance, MainWindow, 0, 133, 200, 300);
  // Visible, as in the program: a list that redraws on every row is slow
  // only when it is shown.
  ShowWindow(MainWindow, SW_SHOW);
  UpdateWindow(MainWindow);
  MakeSyntheticCatalogue(entries);

  AddGroupRows();
  TypeGroupsComplete = 0;
  auto start = std::chrono::steady_clock::now();
  FillDeletedFileList(nullptr);
  std::printf("fill with counting: %d rows, %d type rows, %.2f s\n", RowCount(DeletedFileList),
              RowCount(FileTypeList), Seconds(start));
  TypeGroupsComplete = 1;

  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
  start = std::chrono::steady_clock::now();
  FillDeletedFileList(nullptr);
  std::printf("fill without counting: %d rows, %.2f s\n", RowCount(DeletedFileList),
              Seconds(start));

  for (int column : {0, 4}) {
    start = std::chrono::steady_clock::now();
    SortByColumnClick(DeletedFileList, column,
                      column == 0 ? CompareRowsAsText : CompareRowsAsNumbers);
    std::printf("sort by column %d: %.2f s\n", column, Seconds(start));
  }
  return 0;
}
