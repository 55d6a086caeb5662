#include "file_info.h"

#include <cstring>

#include "carved_rows.h"
#include "catalog.h"
#include "directory_paths.h"
#include "file_data.h"
#include "file_rows.h"
#include "file_signatures.h"
#include "list_cells.h"
#include "row_rules.h"
#include "views.h"

namespace {

// A timer of the list control's window; an id the control's own timers
// are unlikely to use.
constexpr UINT_PTR PaneRefreshTimer = 0x54764C31;

// The file the panes show; none until the first one.
int ShownEntry = -1;
int ShownSub = -1;

void ShowFile(int entry, int sub) {
  ShowFilePreview(entry, sub);
  ShowFileInfo(FilesInLists(), entry, sub);
  ShownEntry = entry;
  ShownSub = sub;
}

void CALLBACK RefreshPanesNow(HWND window, UINT, UINT_PTR timer, DWORD) {
  KillTimer(window, timer);
  int entry = 0, sub = 0;
  if (!MarkedFile(entry, sub)) return;
  if (entry != ShownEntry || sub != ShownSub) ShowFile(entry, sub);
}

}  // namespace

bool MarkedFile(int& entry, int& sub) {
  const int row = SelectionMark(DeletedFileList);
  if (row < 0) return false;
  entry = ReadCellNumber(DeletedFileList, row, ColumnTableId);
  sub = ReadCellNumber(DeletedFileList, row, ColumnSubId);
  // A mark left past the rows reads the cells of no row, which name no file.
  return IsListedRow(FilesInLists(), entry, sub);
}

void ForgetShownFile() {
  SendMessageA(DeletedFileList, LVM_SETSELECTIONMARK, 0, -1);
  SetWindowTextW(InfoPane, L"No File Selected");
  SetWindowTextA(PreviewPane, "");
  ShownEntry = -1;
  ShownSub = -1;
}

void ShowFileInfo(const ListedFiles& files, int entry, int sub) {
  if (IsCarvedFile(files.carved, entry, sub)) {
    char text[1024];
    BuildCarvedInfoText(files.carved.files[static_cast<size_t>(entry)], text, sizeof text);
    SetWindowTextA(InfoPane, text);
    return;
  }
  if (!IsCatalogued(files, entry, sub)) return;
  const CatalogEntry& record = files.scan.catalog.Catalog()[entry];
  NameString directory;
  LookupDirectoryPath(files.scan.catalog, record.subEntries[sub].parentRecord, directory);
  // The pane is a UTF-16 window: the name and the path show as they are,
  // the path whole however deep the directory lies.
  SetWindowTextW(
      InfoPane,
      WideOf(BuildFileInfoText(files.scan.catalog, record, sub, directory.c_str()).c_str()));
}

void ShowFilePreview(int entry, int sub) {
  const ListedFiles files = FilesInLists();
  // One more byte than the buffer, so that 1024 non-zero bytes still end.
  uint8_t preview[HeaderBufferSize + 1] = {};
  if (IsCarvedFile(files.carved, entry, sub)) {
    ReadCarvedFirstBytes(files.scan, files.carved, preview, entry);
  } else if (IsCatalogued(files, entry, sub)) {
    const CatalogEntry& record = files.scan.catalog.Catalog()[entry];
    if (record.isResident) {
      // A resident file shows its resident bytes, whatever its runs say.
      const uint8_t* resident = files.scan.catalog.ResidentData(record);
      if (resident != nullptr)
        std::memcpy(
            preview, resident,
            record.residentSize < HeaderBufferSize ? record.residentSize : HeaderBufferSize);
    } else {
      // The recovery's own reading, so the preview shows the bytes a
      // recovery would write (decoded ones for a compressed file).
      ReadFirstBytes(files.scan, preview, entry, sub);
    }
  }
  SetWindowTextA(PreviewPane, reinterpret_cast<const char*>(preview));
}

void ShowSelectedFile() {
  int entry = 0, sub = 0;
  if (!MarkedFile(entry, sub)) return;
  ShowFile(entry, sub);
}

void RefreshPanesSoon() {
  // A timer message comes only once the queue is empty, after the list
  // has finished moving the mark.
  SetTimer(DeletedFileList, PaneRefreshTimer, USER_TIMER_MINIMUM, RefreshPanesNow);
}
