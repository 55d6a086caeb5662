#include "report_list.h"
#include "resource.h"
#include "views.h"

HWND DeletedFileList = nullptr;

namespace {

struct ColumnSpec {
  const char* header;
  int width;
};

// "TableID" and "SubID" are 0 pixels wide: hidden, but they link a row to
// the catalogue.
const ColumnSpec kColumns[] = {
    {"Filename", 300}, {"TableID", 0}, {"SubID", 0},      {"Recovery-Status", 150},
    {"Size", 70},      {"Sector", 70}, {"Fragments", 70}, {"Directory", 70},
};

}  // namespace

void AddListColumn(HWND list, int index, const char* header, int width) {
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<char*>(header);
  column.iSubItem = index;
  SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

HWND CreateReportList(HINSTANCE instance, HWND parent, int id, int x, int y, int width,
                      int height) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                      LVS_SHOWSELALWAYS | LVS_AUTOARRANGE | LVS_EDITLABELS;
  HWND list =
      CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", style, x, y, width, height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  const LPARAM extended = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
  return list;
}

HWND CreateDeletedFileList(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  HWND list = CreateReportList(instance, parent, IDC_DELETED_FILE_LIST, x, y, width, height);
  int index = 0;
  for (const ColumnSpec& column : kColumns) {
    AddListColumn(list, index++, column.header, column.width);
  }
  return list;
}
