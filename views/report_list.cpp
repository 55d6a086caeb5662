/*
 * Creates a report-view list control inside its parent and adds columns to it one by one, so the
 * list has to exist before its columns are added.
 */
#include "report_list.h"

#include <commctrl.h>

void AddListColumn(HWND list, int index, const char* header, int width) {
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<char*>(header);
  column.iSubItem = index;
  SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

HWND CreateReportList(HINSTANCE instance, HWND parent, int id, int x, int y, int width, int height,
                      DWORD extraStyle) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                      LVS_SHOWSELALWAYS | LVS_AUTOARRANGE | LVS_EDITLABELS | extraStyle;
  HWND list =
      CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", style, x, y, width, height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  // Extended list-view styles are no window styles, so they go in by message after creation. The
  // first value is the mask: other extended bits stay as they are.
  const LPARAM extended = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
  return list;
}
