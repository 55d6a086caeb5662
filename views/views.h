#pragma once
// The main window's controls and what the rest of the program asks of them.

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <cstdint>

#include "file_rows.h"
#include "row_rules.h"

extern HWND DeletedFileList;
extern HWND FileTypeList;
extern HWND PreviewPane;
extern HWND InfoPane;
extern HWND MainToolbar;
extern HWND MainStatusBar;
extern HWND TypeCaptionBox;

// Creation (main window start-up).
HWND CreateDeletedFileList(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
HWND CreateFileTypeList(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
HWND CreateTypeCaptionBox(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
HWND CreatePreviewPane(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
HWND CreateInfoPane(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
HWND CreateMainToolbar(HWND parent, int menuId);
HWND CreateMainStatusBar(HWND parent);
HWND CreateFileTypesPanel(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
HWND CreateInfoPanel(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
HWND CreateDeletedFilesPanel(HINSTANCE instance, HWND parent, int x, int y, int width, int height);
HWND CreatePreviewPanel(HINSTANCE instance, HWND parent, int x, int y, int width, int height);

// Column sort state shared by both lists.
extern bool ColumnSortAscending[8];
extern HWND SortTarget;
void ShowSortArrow(HWND list, int column, bool ascending);

// What the lists show, given by the caller that keeps the scan: called
// whenever that changes (a new scan, a search, Clear), before the next
// fill. Every fill, cell and pane reads what it was given last, which must
// live until the next call.
void ShowFilesInLists(const ScanResult& scan, const CarveResult& carved);
ListedFiles FilesInLists();
// The places of the shown catalogue's names in the "Filename" order, kept
// until the next ShowFilesInLists.
NameRanks& ShownNameRanks();
// Stops every reading of the shown catalogue beside the GUI thread: called
// before that catalogue changes or goes.
void StopReadingShownFiles();

// False while the next fill of DeletedFileList must also build the counts
// of FileTypeList.
void SetTypeGroupsComplete(bool complete);
bool TypeGroupsAreComplete();

// The text of the file-type row clicked last ("" before any): the
// extension Recover All takes "by extension".
void RememberSelectedType(const NameChar* text);
const NameChar* SelectedTypeText();

// Deleted-file list: filling, sorting, notifications.
void FillDeletedFileList(const NameChar* filter);
int CALLBACK CompareRowsAsText(LPARAM row1, LPARAM row2, LPARAM column);
int CALLBACK CompareRowsAsNumbers(LPARAM row1, LPARAM row2, LPARAM column);
LRESULT OnDeletedFileListNotify(HWND mainWindow, NMHDR* notification);

// File-type list.
void AddGroupRows();
// Counts rows first and after into the file-type list, in one pass.
void CountTypesOfRows(const FileRows& rows, size_t first);
LRESULT OnFileTypeListNotify(HWND mainWindow, NMHDR* notification);

// Details and preview of the selected file.
void ShowFileInfo(const ListedFiles& files, int entry, int sub);

// The catalogue indexes of the file in the row that holds the selection
// mark of DeletedFileList, read from its "TableID" and "SubID" cells; false
// when no row holds the mark.
bool MarkedFile(int& entry, int& sub);
