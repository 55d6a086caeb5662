/*
 * Builds the two-column list of types and counts; the new handle is only returned, FileTypeList is
 * not set here.
 */
#include "report_list.h"
#include "resource.h"
#include "views.h"

HWND FileTypeList = nullptr;

HWND CreateFileTypeList(HINSTANCE instance, HWND parent, int x, int y, int width, int height) {
  HWND list = CreateReportList(instance, parent, IDC_FILE_TYPE_LIST, x, y, width, height);
  AddListColumn(list, 0, "Dateityp", 140);
  AddListColumn(list, 1, "Anzahl", 50);
  return list;
}
