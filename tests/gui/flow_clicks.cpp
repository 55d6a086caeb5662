/*
 * Finds where rows and column headers lie on the screen and clicks there. RemoteRect asks the
 * control for a rectangle in client coordinates, ScreenPoint converts a point in it, and
 * ClickUntil does the clicking.
 */
#include "flow_clicks.h"

namespace flow {

void ClickScreen(POINT point) { gui::ClickAt(point.x, point.y); }

// The seed is written first because some messages read their input from the rectangle:
// LVM_GETITEMRECT takes the wanted part from left.
bool RemoteRect(HWND control, UINT message, WPARAM index, RECT seed, RECT* out) {
  gui::RemoteBuffer remote(control, sizeof(RECT));
  if (!remote.ok() || !remote.Write(0, &seed, sizeof seed)) return false;
  if (!SendMessageA(control, message, index, remote.param())) return false;
  return remote.Read(0, out, sizeof *out);
}

POINT ScreenPoint(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  return point;
}

bool RowPoint(HWND list, int row, POINT* point) {
  // Scrolling comes first, since it moves the row and would outdate a rectangle fetched earlier.
  SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
  RECT rect{};
  rect.left = LVIR_LABEL;
  if (!RemoteRect(list, LVM_GETITEMRECT, row, rect, &rect)) return false;
  *point = ScreenPoint(list, rect.left + 8, (rect.top + rect.bottom) / 2);
  return true;
}

HBITMAP HeaderBitmap(HWND list, int column) {
  int format = 0;
  HBITMAP bitmap = nullptr;
  gui::HeaderItemBitmap(list, column, &format, &bitmap);
  return (format & HDF_BITMAP) ? bitmap : nullptr;
}

bool ClickColumn(gui::App& app, HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  RECT rect{};
  if (!RemoteRect(header, HDM_GETITEMRECT, column, rect, &rect)) return false;
  // Must be read before the click, as the new arrow is recognised by its differing handle.
  const HBITMAP before = HeaderBitmap(list, column);
  return ClickUntil(
      app, ScreenPoint(header, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2),
      [&] {
        const HBITMAP now = HeaderBitmap(list, column);
        return now != nullptr && now != before;
      },
      "a column header");
}

}  // namespace flow
