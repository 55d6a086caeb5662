#include "main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "app_state.h"
#include "current_scan.h"
#include "list_cells.h"
#include "resource.h"
#include "scanned_volume_carve.h"
#include "views.h"
#include "window_layout.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
char AppTitle[100];
char WindowClassName[100];

namespace {

// The bands of pictures under the lists, which move with them.
HWND InfoPanel = nullptr;
HWND PreviewPanel = nullptr;

void CreateChildControls(HINSTANCE instance, HWND window) {
  DeletedFileList = CreateDeletedFileList(instance, window, 200, 133, 800, 300);
  FileTypeList = CreateFileTypeList(instance, window, 0, 133, 200, 300);
  MainToolbar = CreateMainToolbar(window, IDC_MAIN_TOOLBAR);
  CreateFileTypesPanel(instance, window, 0, 80, 200, 55);
  InfoPanel = CreateInfoPanel(instance, window, 0, 445, 200, 55);
  CreateDeletedFilesPanel(instance, window, 200, 80, 800, 55);
  PreviewPanel = CreatePreviewPanel(instance, window, 200, 444, 800, 55);
  TypeCaptionBox = CreateTypeCaptionBox(instance, window, 75, 105, 110, 200);
  MainStatusBar = CreateMainStatusBar(window);
  PreviewPane = CreatePreviewPane(instance, window, 200, 598, 800, 200);
  InfoPane = CreateInfoPane(instance, window, 0, 598, 200, 200);
}

void Place(HWND control, const LayoutRect& rect) {
  MoveWindow(control, rect.x, rect.y, rect.width, rect.height, TRUE);
}

// A picture band keeps its bitmap's size; only its place follows the lists.
void Move(HWND band, const LayoutRect& rect) {
  SetWindowPos(band, nullptr, rect.x, rect.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The toolbar and the status bar place themselves along their edges when
// they are moved; the lists, the bands under them and the panes follow the
// client area (window_layout.h), so that at any size every control stays
// whole above the status bar.
void LayOutControls() {
  RECT client;
  GetClientRect(MainWindow, &client);
  MoveWindow(MainToolbar, 0, 0, 0, 0, TRUE);
  MoveWindow(MainStatusBar, 0, 0, 0, 0, TRUE);
  RECT bar;
  GetWindowRect(MainStatusBar, &bar);
  MapWindowPoints(nullptr, MainWindow, reinterpret_cast<POINT*>(&bar), 2);
  const MainLayout layout = ComputeMainLayout(client.right, client.bottom, bar.top);
  Place(DeletedFileList, layout.deletedFileList);
  Place(FileTypeList, layout.fileTypeList);
  Move(InfoPanel, layout.infoPanel);
  Move(PreviewPanel, layout.previewPanel);
  Place(PreviewPane, layout.previewPane);
  Place(InfoPane, layout.infoPane);
}

// The right edge of the toolbar's last button: the window keeps it whole.
int ToolbarButtonsRight() {
  const LRESULT count = SendMessageA(MainToolbar, TB_BUTTONCOUNT, 0, 0);
  RECT last{};
  if (count <= 0 ||
      !SendMessageA(MainToolbar, TB_GETITEMRECT, count - 1, reinterpret_cast<LPARAM>(&last)))
    return 0;
  return last.right;
}

// The smallest window whose client area holds the layout and the toolbar
// uncut.
void LimitWindowSize(MINMAXINFO* limits) {
  const int toolbar = MainToolbar != nullptr ? ToolbarButtonsRight() : 0;
  RECT frame{0, 0, toolbar > MinimumClientWidth ? toolbar : MinimumClientWidth,
             MinimumClientHeight};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, TRUE);
  limits->ptMinTrackSize.x = frame.right - frame.left;
  limits->ptMinTrackSize.y = frame.bottom - frame.top;
}

bool DeletedFileListHasRows() {
  if (SendMessageA(DeletedFileList, LVM_GETITEMCOUNT, 0, 0) > 0) return true;
  MessageBoxA(MainWindow, "Please scan for Files", "Error", MB_OK);
  return false;
}

void RecoverSelectedFile() {
  if (!DeletedFileListHasRows()) return;
  int entry = 0, sub = 0;
  if (!MarkedFile(entry, sub)) {
    // No listed row holds the mark: there is no file to recover.
    MessageBoxA(MainWindow, "Please select a File", "Error", MB_OK);
    return;
  }
  NameChar name[1024];
  ReadCellText(DeletedFileList, SelectionMark(DeletedFileList), ColumnFilename, name, 1024);
  RecoverMarkedFile(entry, sub, name);
}

void RecoverAllFiles() {
  if (!DeletedFileListHasRows()) return;
  if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_RECOVER_ALL), MainWindow,
                      RecoverAllDialogProc, 0) != IDOK) {
    return;
  }
  RunRecoverAll();
}

void ClearLists() {
  SendMessageA(DeletedFileList, LVM_DELETEALLITEMS, 0, 0);
  SendMessageA(FileTypeList, LVM_DELETEALLITEMS, 0, 0);
  ClearCurrentScan();
  EnableFreeSpaceSearch(false);
}

// False for an id that is not one of the program's commands.
bool RunCommand(unsigned command) {
  switch (command) {
    case IDM_INFO:
      DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_INFO), MainWindow, InfoDialogProc, 0);
      return true;
    case IDM_EXIT:
      DestroyWindow(MainWindow);
      return true;
    case IDB_START:
    case IDM_SCAN:
      RunScan();
      return true;
    case IDB_ANALYSE:
    case IDM_ANALYSE:
      if (DeletedFileListHasRows()) RunRecoveryStatusAnalysis();
      return true;
    case IDM_SEARCH_FREE_SPACE:
      // An empty list is when the search matters most: it needs a scan only.
      RunFreeSpaceSearch();
      return true;
    case IDB_OPTIONS:
      DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_OPTIONS), MainWindow, OptionsDialogProc, 0);
      return true;
    case IDB_RECOVER:
    case IDM_RECOVER:
      RecoverSelectedFile();
      return true;
    case IDB_RECOVER_ALL:
      RecoverAllFiles();
      return true;
    case IDB_CLEAR:
      ClearLists();
      return true;
  }
  return false;
}

LRESULT DispatchNotification(NMHDR* notification) {
  switch (notification->idFrom) {
    case IDC_DELETED_FILE_LIST:
      return OnDeletedFileListNotify(MainWindow, notification);
    case IDC_FILE_TYPE_LIST:
      return OnFileTypeListNotify(MainWindow, notification);
  }
  return 0;
}

}  // namespace

bool MoveFocusOnTab(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || MainWindow == nullptr)
    return false;
  // In reading order: the types, the files, the details, the preview.
  const HWND order[] = {FileTypeList, DeletedFileList, InfoPane, PreviewPane};
  constexpr int count = sizeof order / sizeof order[0];
  int current = -1;
  for (int i = 0; i < count; ++i)
    if (message.hwnd == order[i] || IsChild(order[i], message.hwnd)) current = i;
  if (current < 0 && message.hwnd != MainWindow) return false;
  const bool backwards = GetKeyState(VK_SHIFT) < 0;
  int next;
  if (current < 0)
    next = backwards ? count - 1 : 0;
  else
    next = (current + (backwards ? count - 1 : 1)) % count;
  SetFocus(order[next]);
  return true;
}

void RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN_ICON));
  // LoadIcon would take the small icon at the large size.
  windowClass.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_SMALL_ICON),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
  windowClass.lpszMenuName = MAKEINTRESOURCEA(IDM_MAIN_MENU);
  windowClass.lpszClassName = WindowClassName;
  RegisterClassExA(&windowClass);
}

bool CreateMainWindow(HINSTANCE instance, int showCommand) {
  AppInstance = instance;
  HWND window = CreateWindowExA(0, WindowClassName, AppTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                                CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
  if (!window) return false;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  InitCommonControls();
  MainWindow = window;
  CreateChildControls(instance, window);
  ShowFilesInLists(CurrentScan(), CurrentFinds());
  // The Filename header shows an arrow only once a sort was done.
  ShowSortArrow(FileTypeList, 0, true);
  return true;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // The scan outlives the window only until the program ends.
      StopReadingShownFiles();
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // The sizes sent while the window is first shown come before the
      // controls exist.
      if (MainWindow) LayOutControls();
      return 0;
    case WM_GETMINMAXINFO:
      LimitWindowSize(reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NOTIFY:
      return DispatchNotification(reinterpret_cast<NMHDR*>(lParam));
    case WM_NOTIFYFORMAT:
      // The deleted-file list asks for its texts in UTF-16, so that names
      // and paths show as they are; every other control talks as the
      // window does.
      if (lParam == NF_QUERY &&
          GetDlgCtrlID(reinterpret_cast<HWND>(wParam)) == IDC_DELETED_FILE_LIST)
        return NFR_UNICODE;
      break;
    case WM_COMMAND:
      if (RunCommand(LOWORD(wParam))) return 0;
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
