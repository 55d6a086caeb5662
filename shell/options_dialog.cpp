/*
 * Shows the two options as check boxes and, on OK, copies them back to Settings and saves them.
 * Cancel closes the dialog with Settings untouched.
 */
#include <windows.h>

#include "app_state.h"
#include "resource.h"
#include "settings.h"

namespace {

// Only ever checks a box, so it relies on the box starting out unchecked.
void SetBox(HWND dialog, int box, uint8_t option) {
  if (option != 0) SendDlgItemMessageA(dialog, box, BM_SETCHECK, BST_CHECKED, 0);
}

// The template's frame places the dialog at the screen's corner; it opens
// over the window it belongs to instead.
void CentreOnOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner == nullptr) return;
  RECT outer, own;
  GetWindowRect(owner, &outer);
  GetWindowRect(dialog, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  // Half the spare width goes on the left: an owner from 100 to 1100 and a dialog 300 wide give
  // 100 + (1000 - 300) / 2 = 450. A dialog wider than its owner sticks out on both sides.
  const int x = outer.left + ((outer.right - outer.left) - width) / 2;
  const int y = outer.top + ((outer.bottom - outer.top) - height) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Yields exactly 0 or 1; any state other than unchecked counts as 1.
uint8_t BoxValue(HWND dialog, int box) {
  return SendDlgItemMessageA(dialog, box, BM_GETCHECK, 0, 0) != BST_UNCHECKED ? 1 : 0;
}

}  // namespace

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetBox(dialog, IDC_ALLOW_SCAN_ABORT, Settings.AllowScanAbort);
      SetBox(dialog, IDC_AUTO_INTEGRITY_SCAN, Settings.AutoIntegrityScan);
      CentreOnOwner(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          Settings.AllowScanAbort = BoxValue(dialog, IDC_ALLOW_SCAN_ABORT);
          Settings.AutoIntegrityScan = BoxValue(dialog, IDC_AUTO_INTEGRITY_SCAN);
          SaveSettings();
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
