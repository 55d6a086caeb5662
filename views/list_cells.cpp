/*
 * Wraps the list-view messages that read, write and append cells, with reading and appending in
 * both ANSI and UTF-16. SendMessage returns only once the list has handled the message, so callers
 * can pass buffers on their stack.
 */
#include "list_cells.h"

#include <commctrl.h>

#include <cstdlib>

void ReadCellText(HWND list, int row, int column, char* buffer, size_t size) {
  if (size == 0) return;
  // If the message fails and leaves the buffer alone, the text reads as empty.
  buffer[0] = '\0';
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = static_cast<int>(size);
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  buffer[size - 1] = '\0';
}

void ReadCellText(HWND list, int row, int column, NameChar* buffer, size_t size) {
  if (size == 0) return;
  buffer[0] = 0;
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = WideOf(buffer);
  // Counted in UTF-16 units, not bytes: an array of 1024 NameChar passes 1024, not its sizeof.
  item.cchTextMax = static_cast<int>(size);
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  buffer[size - 1] = 0;
}

int ReadCellNumber(HWND list, int row, int column) {
  char text[1024];
  ReadCellText(list, row, column, text, sizeof text);
  // atoi gives 0 for an empty cell, so 0 may also mean that there was nothing to read.
  return std::atoi(text);
}

void WriteCellText(HWND list, int row, int column, const char* text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int AppendRow(HWND list, const char* text) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // The row count is the index just past the last row: with 3 rows the new one goes in at 3.
  item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<char*>(text);
  item.lParam = 0;
  return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

int AppendRow(HWND list, const NameChar* text) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<wchar_t*>(WideOf(text));
  item.lParam = 0;
  return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

int SelectionMark(HWND list) {
  return static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
}
