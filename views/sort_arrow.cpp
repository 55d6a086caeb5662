/*
 * Marks the sorted column of a list with an arrow bitmap in its header and takes the mark off the
 * other columns, freeing each replaced bitmap.
 */
#include "resource.h"
#include "views.h"

namespace {

void ReleaseItemBitmap(const HDITEMA& item) {
  if ((item.fmt & HDF_BITMAP) && item.hbm) DeleteObject(item.hbm);
}

}  // namespace

void ShowSortArrow(HWND list, int column, bool ascending) {
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  const int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    HDITEMA item{};
    item.mask = HDI_FORMAT | HDI_BITMAP;
    SendMessageA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
    // Each call loads a new bitmap, so the old one must be deleted or it would leak. The header
    // still holds the deleted handle until HDM_SETITEMA below replaces it.
    ReleaseItemBitmap(item);
    if (i == column) {
      const int bitmap = ascending ? IDB_SORT_ASCENDING : IDB_SORT_DESCENDING;
      item.fmt |= HDF_BITMAP | HDF_BITMAP_ON_RIGHT;
      item.hbm =
          static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(bitmap),
                                          IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    } else {
      item.fmt &= ~(HDF_BITMAP | HDF_BITMAP_ON_RIGHT);
      item.hbm = nullptr;
    }
    SendMessageA(header, HDM_SETITEMA, i, reinterpret_cast<LPARAM>(&item));
  }
}
