#include "file_info.h"
#include "listed_rows.h"
#include "views.h"

namespace {

void SetRedraw(BOOL redraw) {
  SendMessageA(DeletedFileList, WM_SETREDRAW, redraw, 0);
  SendMessageA(FileTypeList, WM_SETREDRAW, redraw, 0);
}

}  // namespace

void FillDeletedFileList(const NameChar* filter) {
  SetRedraw(FALSE);
  FileRows& rows = ListedRows();
  // The fill appends to what the list shows; a caller that emptied the list
  // emptied the rows with it.
  const size_t shown = static_cast<size_t>(SendMessageA(DeletedFileList, LVM_GETITEMCOUNT, 0, 0));
  if (rows.size() > shown) rows.resize(shown);
  const size_t first = rows.size();
  // A fill from an empty list shows other rows than the panes' file came
  // from: the panes must not go on showing it, nor Recover act on it.
  if (first == 0) ForgetShownFile();
  AppendListedRows(FilesInLists(), filter, rows);
  if (!TypeGroupsAreComplete()) CountTypesOfRows(rows, first);
  ShowListedRows();
  SetRedraw(TRUE);
  InvalidateRect(FileTypeList, nullptr, TRUE);
  // While the user looks at the list, the names' order is made for the
  // first sort by "Filename".
  ShownNameRanks().StartMaking(FilesInLists().scan.catalog);
}
