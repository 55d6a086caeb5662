#include "resource.h"
#include "views.h"

namespace {

// A bitmap static takes the size of its bitmap, whatever size it was
// created with. The controls that stand on a panel lie above it; clipping
// them out keeps its painting off theirs, whichever of them paints last.
HWND CreatePicturePanel(HINSTANCE instance, HWND parent, int bitmap, int x, int y, int width,
                        int height) {
  HWND panel = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_BITMAP,
                               x, y, width, height, parent, nullptr, instance, nullptr);
  HBITMAP picture = LoadBitmapA(instance, MAKEINTRESOURCEA(bitmap));
  SendMessageA(panel, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  return panel;
}

}  // namespace

HWND CreateFileTypesPanel(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  return CreatePicturePanel(instance, parent, IDB_PANEL_FILE_TYPES, x, y, width, height);
}

HWND CreateInfoPanel(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  return CreatePicturePanel(instance, parent, IDB_PANEL_INFO, x, y, width, height);
}

HWND CreateDeletedFilesPanel(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  return CreatePicturePanel(instance, parent, IDB_PANEL_DELETED_FILES, x, y, width, height);
}

HWND CreatePreviewPanel(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  return CreatePicturePanel(instance, parent, IDB_PANEL_PREVIEW, x, y, width, height);
}
