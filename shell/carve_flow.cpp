// The Search Free Space command: the search runs on a worker behind the
// analysis's progress dialog; Cancel stops it and keeps what it found. The
// lists are then filled again with the finds beside the catalogue.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <utility>

#include "app_state.h"
#include "current_scan.h"
#include "list_sorting.h"
#include "progress_dialog.h"
#include "resource.h"
#include "scanned_volume_carve.h"
#include "views.h"

DWORD WINAPI FreeSpaceSearchWorker(LPVOID);

namespace {

// Written by the worker, read by the launcher once the worker has ended:
// the list may paint the rows of an earlier search while the worker runs.
CarveStart SearchStart = CarveStart::Ok;
CarveResult SearchResult;
// Set once a scan has read a volume; the menu item follows it.
bool SearchAllowed = false;

INT_PTR CALLBACK FreeSpaceSearchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    BeginProgressDialog(dialog, "Search Free Space", nullptr);
    StartWorker(FreeSpaceSearchWorker);
    return TRUE;
  }
  return HandleProgressDialogMessage(dialog, message, wParam);
}

void SortByLeadingNumber(HWND list) {
  SortTarget = list;
  ShowSortArrow(list, 0, true);
  SortRowsOfTarget(0, CompareRowsAsNumbers);
}

void RefillLists() {
  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
  SendMessageA(FileTypeList, LVM_DELETEALLITEMS, 0, 0);
  AddGroupRows();
  SetTypeGroupsComplete(false);
  FillDeletedFileList(nullptr);
  SetTypeGroupsComplete(true);
  SortByLeadingNumber(FileTypeList);
  SortByLeadingNumber(DeletedFileList);
}

}  // namespace

DWORD WINAPI FreeSpaceSearchWorker(LPVOID) {
  SearchStart = SearchScannedVolume(CurrentScan(), &TheWorkerProgress(), SearchResult);
  FinishWorker();
  return 0;
}

void ShowFoundCountInStatusBar() {
  char text[1024];
  const int found = CurrentScan().catalog.CatalogCount();
  if (CurrentFinds().searched)
    std::snprintf(text, sizeof text, "Found-Deleted-Files: %i (+%zu carved)", found,
                  CurrentFinds().files.size());
  else
    std::snprintf(text, sizeof text, "Found-Deleted-Files: %i", found);
  SendMessageA(MainStatusBar, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>(text));
}

void EnableFreeSpaceSearch(bool enabled) {
  SearchAllowed = enabled;
  EnableMenuItem(GetMenu(MainWindow), IDM_SEARCH_FREE_SPACE,
                 MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void RunFreeSpaceSearch() {
  if (!SearchAllowed) {
    MessageBoxA(MainWindow, "Please scan for Files", "Error", MB_OK);
    return;
  }
  TheWorkerProgress().Reset();
  SearchStart = CarveStart::Ok;
  RunProgressDialog(FreeSpaceSearchDialogProc);
  if (SearchStart != CarveStart::Ok) {
    MessageBoxA(MainWindow,
                SearchStart == CarveStart::CannotOpen
                    ? "The volume could not be opened to search its free space."
                    : "The volume's cluster bitmap could not be read: its free space is unknown.",
                "Error", MB_OK);
    return;
  }
  // No row may name a find of the old result once it is replaced.
  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
  ReplaceCurrentFinds(std::move(SearchResult));
  SearchResult = CarveResult{};
  RefillLists();
  ShowFoundCountInStatusBar();
}
