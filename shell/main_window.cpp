#include "main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "app_state.h"
#include "current_scan.h"
#include "file_recovery.h"
#include "progress_dialog.h"
#include "recovery_result.h"
#include "resource.h"
#include "scanned_volume_carve.h"
#include "target_volume.h"
#include "views.h"
#include "wide_message.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
char AppTitle[100];
char WindowClassName[100];

namespace {

constexpr int kTextBufferSize = 1024;

void CreateChildControls(HINSTANCE instance, HWND window) {
  DeletedFileList = CreateDeletedFileList(instance, window, 200, 133, 800, 300);
  FileTypeList = CreateFileTypeList(instance, window, 0, 133, 200, 300);
  MainToolbar = CreateMainToolbar(window, IDC_MAIN_TOOLBAR);
  CreateFileTypesPanel(instance, window, 0, 80, 200, 55);
  CreateInfoPanel(instance, window, 0, 445, 200, 55);
  CreateDeletedFilesPanel(instance, window, 200, 80, 800, 55);
  CreatePreviewPanel(instance, window, 200, 444, 800, 55);
  TypeCaptionBox = CreateTypeCaptionBox(instance, window, 75, 105, 110, 200);
  MainStatusBar = CreateMainStatusBar(window);
  PreviewPane = CreatePreviewPane(instance, window, 200, 598, 800, 200);
  InfoPane = CreateInfoPane(instance, window, 0, 598, 200, 200);
}

// The toolbar and the status bar place themselves along their edges when
// they are moved; the widths and heights of the rest follow the client area
// as they come, so a small window simply hides the panes.
void LayOutControls() {
  RECT client;
  GetClientRect(MainWindow, &client);
  MoveWindow(DeletedFileList, 200, 133, client.right - 200, 300, TRUE);
  MoveWindow(MainToolbar, 0, 0, 0, 0, TRUE);
  MoveWindow(PreviewPane, 200, 498, client.right - 200, client.bottom - 520, TRUE);
  MoveWindow(InfoPane, 0, 498, 200, client.bottom - 520, TRUE);
  MoveWindow(MainStatusBar, 0, 0, 0, 0, TRUE);
}

bool DeletedFileListHasRows() {
  if (SendMessageA(DeletedFileList, LVM_GETITEMCOUNT, 0, 0) > 0) return true;
  MessageBoxA(MainWindow, "Please scan for Files", "Error", MB_OK);
  return false;
}

// The wide dialog: the path it gives may hold any name, and the file is
// created under it as it is.
bool AskRecoveryPath(wchar_t (&path)[kTextBufferSize]) {
  static const wchar_t kFilter[] = L"*.*\0*.*\0";
  lstrcpyW(path, L"*.*");
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = MainWindow;
  dialog.lpstrFilter = kFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = kTextBufferSize;
  dialog.lpstrTitle = L"Recover-File";
  dialog.Flags = OFN_HIDEREADONLY;
  return GetSaveFileNameW(&dialog) != FALSE;
}

// The box of one file's recovery: "File-Recovered" only for a whole file.
void ShowRecoveryResult(const RecoveryResult& result) {
  if (result.outcome == RecoveryOutcome::Complete) {
    MessageBoxA(MainWindow, "File-Recovered", "Torvellin", MB_OK);
    return;
  }
  const std::string reason = DescribeRecoveryResult(result);
  const std::string text = result.outcome == RecoveryOutcome::Incomplete
                               ? "The file was recovered incomplete: " + reason + "."
                               : "The file could not be recovered: " + reason + ".";
  ShowMessage(MainWindow, text, "Error", MB_OK);
}

void RecoverSelectedFile() {
  if (!DeletedFileListHasRows()) return;
  int entry = 0, sub = 0;
  if (!MarkedFile(entry, sub)) {
    // No row was clicked yet: there are no indexes to recover from.
    MessageBoxA(MainWindow, "Please select a File", "Error", MB_OK);
    return;
  }
  wchar_t path[kTextBufferSize];
  if (!AskRecoveryPath(path)) return;
  wchar_t directory[kTextBufferSize];
  if (DirectoryOfPath(path, directory, kTextBufferSize) &&
      !ConfirmTargetOnScannedVolume(MainWindow, directory))
    return;
  ShowRecoveryResult(sub == CarvedSubId
                         ? RecoverCarvedFileOfScan(CurrentScan(), CurrentFinds(), entry, path)
                         : RecoverFile(CurrentScan(), entry, sub, path));
}

void RecoverAllFiles() {
  if (!DeletedFileListHasRows()) return;
  if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_RECOVER_ALL), MainWindow,
                      RecoverAllDialogProc, 0) != IDOK) {
    return;
  }
  TheWorkerProgress().Reset();
  DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_PROGRESS), MainWindow,
                  RecoverAllProgressDialogProc, 0);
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
  ShowSortArrow(DeletedFileList, ColumnFilename, true);
  ShowSortArrow(FileTypeList, 0, true);
  return true;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // The sizes sent while the window is first shown come before the
      // controls exist.
      if (MainWindow) LayOutControls();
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
