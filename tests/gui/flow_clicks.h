#pragma once
// Real clicks on rows and column headers, repeated only when one had no
// effect, each waiting until the program is through with it.

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <cstdio>

#include "driver.h"
#include "flow_steps.h"

namespace flow {

// A real left click at a point of the screen, as the user makes it.
void ClickScreen(POINT point);

// A rectangle that a control reports into memory of its own process.
bool RemoteRect(HWND control, UINT message, WPARAM index, RECT seed, RECT* out);

POINT ScreenPoint(HWND window, int x, int y);

// Clicks at point until done holds, at most three times; a click that had no
// effect changed nothing, so a second one is safe. Each repeat is reported,
// since a click that lands carries its own position and should not need one.
template <typename Predicate>
bool ClickUntil(gui::App& app, POINT point, Predicate done, const char* what) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) printf("NOTE click on %s repeated\n", what);
    // Two clicks within the double-click time would make a double click.
    Sleep(GetDoubleClickTime() + 50);
    ClickScreen(point);
    if (WaitFor(app, done, 3000)) return true;
  }
  return false;
}

// Where a click on the first column of row lands, scrolled into view.
bool RowPoint(HWND list, int row, POINT* point);

// Clicks the first column of row; done tells when the click has had its
// effect.
template <typename Predicate>
bool ClickRow(gui::App& app, HWND list, int row, Predicate done) {
  POINT point{};
  return RowPoint(list, row, &point) && ClickUntil(app, point, done, "a list row");
}

// The bitmap the header of column shows, null when it shows none.
HBITMAP HeaderBitmap(HWND list, int column);

// Clicks the header of column; the click is through once the column shows a
// freshly loaded arrow (a new handle) and the sort behind it has returned.
bool ClickColumn(gui::App& app, HWND list, int column);

}  // namespace flow
