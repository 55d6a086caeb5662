#include "carved_rows.h"
#include "file_info.h"
#include "list_cells.h"
#include "list_sorting.h"
#include "listed_rows.h"
#include "report_list.h"
#include "resource.h"
#include "views.h"

HWND DeletedFileList = nullptr;

namespace {

struct ColumnSpec {
  const char* header;
  int width;
};

// In DeletedFileColumn order.
const ColumnSpec kColumns[DeletedFileColumnCount] = {
    {"Filename", 300}, {"TableID", 0}, {"SubID", 0},      {"Recovery-Status", 150},
    {"Size", 70},      {"Sector", 70}, {"Fragments", 70}, {"Directory", 70},
};

FileRows Rows;

// The row at index, or null for an index the rows do not have or a row
// whose entry the catalogue no longer holds.
const FileRow* RowAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Rows.size()) return nullptr;
  const FileRow& row = Rows[static_cast<size_t>(index)];
  return IsListedRow(FilesInLists(), row.entry, row.sub) ? &row : nullptr;
}

// A list that talks to its parent in the code page asks this way: the
// texts as the code page can write them.
void AnswerTextRequest(NMLVDISPINFOA* request) {
  LVITEMA& item = request->item;
  if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0) return;
  item.pszText[0] = '\0';
  const FileRow* row = RowAt(item.iItem);
  if (row == nullptr) return;
  CellBuffer buffer;
  const NameChar* text = CellText(FilesInLists(), *row, item.iSubItem, buffer);
  if (!WideCharToMultiByte(CP_ACP, 0, WideOf(text), -1, item.pszText, item.cchTextMax, nullptr,
                           nullptr))
    item.pszText[item.cchTextMax - 1] = '\0';
}

// The list talks to the main window in UTF-16 (WM_NOTIFYFORMAT), so that
// names and paths reach the screen as they are, whatever the code page.
void AnswerWideTextRequest(NMLVDISPINFOW* request) {
  LVITEMW& item = request->item;
  if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0) return;
  item.pszText[0] = L'\0';
  const FileRow* row = RowAt(item.iItem);
  if (row == nullptr) return;
  CellBuffer buffer;
  lstrcpynW(item.pszText, WideOf(CellText(FilesInLists(), *row, item.iSubItem, buffer)),
            item.cchTextMax);
}

// Typing a name's first letters: the list asks for the row to go to.
LRESULT FindRow(int start, UINT flags, const NameChar* text) {
  if (text == nullptr || !(flags & (LVFI_STRING | LVFI_PARTIAL))) return -1;
  return FindRowByName(FilesInLists(), Rows, start, text, !(flags & LVFI_PARTIAL),
                       (flags & LVFI_WRAP) != 0);
}

LRESULT FindRowNarrow(const NMLVFINDITEMA* find) {
  if (find->lvfi.psz == nullptr) return -1;
  wchar_t text[1024];
  if (!MultiByteToWideChar(CP_ACP, 0, find->lvfi.psz, -1, text, 1024)) return -1;
  return FindRow(find->iStart, find->lvfi.flags, NameOfWide(text));
}

int ItemOf(UINT flag) {
  return static_cast<int>(
      SendMessageA(DeletedFileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(flag, 0)));
}

void SetItemState(int item, UINT state, UINT mask) {
  LVITEMA change{};
  change.state = state;
  change.stateMask = mask;
  SendMessageA(DeletedFileList, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
               reinterpret_cast<LPARAM>(&change));
}

// The new position of the row that stood at old before a sort.
int MovedTo(const std::vector<uint32_t>& from, int old) {
  if (old < 0) return -1;
  for (size_t i = 0; i < from.size(); ++i) {
    if (from[i] == static_cast<uint32_t>(old)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

HWND CreateDeletedFileList(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  HWND list =
      CreateReportList(instance, parent, IDC_DELETED_FILE_LIST, x, y, width, height, LVS_OWNERDATA);
  int index = 0;
  for (const ColumnSpec& column : kColumns) {
    AddListColumn(list, index++, column.header, column.width);
  }
  return list;
}

FileRows& ListedRows() { return Rows; }

void ShowListedRows() {
  SendMessageA(DeletedFileList, LVM_SETITEMCOUNT, static_cast<WPARAM>(Rows.size()), 0);
  InvalidateRect(DeletedFileList, nullptr, TRUE);
}

void SortListedRows(int column, SortKind kind, bool ascending) {
  const int mark = SelectionMark(DeletedFileList);
  const int selected = ItemOf(LVNI_SELECTED);
  const int focused = ItemOf(LVNI_FOCUSED);
  std::vector<uint32_t> from;
  SortRows(FilesInLists(), Rows, column, kind, ascending, &from, &ShownNameRanks());
  if (selected >= 0 || focused >= 0) {
    SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (selected >= 0) SetItemState(MovedTo(from, selected), LVIS_SELECTED, LVIS_SELECTED);
    if (focused >= 0) SetItemState(MovedTo(from, focused), LVIS_FOCUSED, LVIS_FOCUSED);
  }
  if (mark >= 0) {
    SendMessageA(DeletedFileList, LVM_SETSELECTIONMARK, 0, MovedTo(from, mark));
  }
  InvalidateRect(DeletedFileList, nullptr, TRUE);
}

LRESULT OnDeletedFileListNotify(HWND, NMHDR* notification) {
  switch (notification->code) {
    case LVN_GETDISPINFOA:
      AnswerTextRequest(reinterpret_cast<NMLVDISPINFOA*>(notification));
      return 0;
    case LVN_GETDISPINFOW:
      AnswerWideTextRequest(reinterpret_cast<NMLVDISPINFOW*>(notification));
      return 0;
    case LVN_ODFINDITEMA:
      return FindRowNarrow(reinterpret_cast<NMLVFINDITEMA*>(notification));
    case LVN_ODFINDITEMW: {
      const auto* find = reinterpret_cast<NMLVFINDITEMW*>(notification);
      return FindRow(find->iStart, find->lvfi.flags, NameOfWide(find->lvfi.psz));
    }
    case LVN_DELETEALLITEMS:
      // Every emptying of the list (a refill, Clear, a new scan) lets go of
      // the rows, whose entries may be about to leave the catalogue.
      Rows.clear();
      return 0;
    case LVN_ITEMCHANGED:
      // The selection mark may move after this notice (keyboard, typed
      // letters): look at it once the list is done.
      if (reinterpret_cast<NMLISTVIEW*>(notification)->uChanged & LVIF_STATE) RefreshPanesSoon();
      return 0;
    case LVN_COLUMNCLICK: {
      const int column = reinterpret_cast<NMLISTVIEW*>(notification)->iSubItem;
      SortByColumnClick(DeletedFileList, column, ComparisonForDeletedFileColumn(column));
      return 0;
    }
    case NM_CLICK:
      ShowSelectedFile();
      return 1;
  }
  return 0;
}
