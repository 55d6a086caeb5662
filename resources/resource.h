#pragma once
// Resource and control ids of the Windows program.

// Strings, icons, menu, accelerators
#define IDS_APP_TITLE 103
#define IDS_WINDOW_CLASS 109
#define IDI_MAIN_ICON 107
#define IDI_SMALL_ICON 108
#define IDM_MAIN_MENU 109
#define IDA_MAIN_ACCELERATORS 109

// Commands
#define IDM_INFO 104
#define IDM_EXIT 105
#define IDM_SCAN 32773
#define IDM_RECOVER 32774
#define IDM_ANALYSE 32775
#define IDM_SEARCH_FREE_SPACE 32800
#define IDB_START 16800
#define IDB_ANALYSE 16801
#define IDB_OPTIONS 16803
#define IDB_RECOVER 16806
#define IDB_RECOVER_ALL 16807
#define IDB_CLEAR 16810

// Dialogs
#define IDD_INFO 103
#define IDD_PROGRESS 105
#define IDD_SELECT_DRIVE 110
#define IDD_OPTIONS 1000
#define IDD_RECOVER_ALL 1100

// Controls of the progress dialog (105)
#define IDC_PROGRESS_WAIT_TEXT 1001
#define IDC_PROGRESS_GROUP 1002
#define IDC_PROGRESS_LABEL 1100

// Controls of the drive dialog (110)
#define IDC_DRIVE_TEXT 1001
#define IDC_DRIVE_GROUP 1002
#define IDC_DRIVE_COMBO 1101

// Controls of the options dialog (1000)
#define IDC_ALLOW_SCAN_ABORT 1001
#define IDC_OPTIONS_GROUP 1002
#define IDC_AUTO_INTEGRITY_SCAN 1003

// Controls of the info dialog (103)
#define IDC_INFO_GROUP 1001
#define IDC_INFO_VERSION 1003

// Controls of the Recover All dialog (1100)
#define IDC_RA_GOOD 1101
#define IDC_RA_ANALYSED_GROUP 1102
#define IDC_RA_POSSIBLE 1103
#define IDC_RA_DIFFICULT 1104
#define IDC_RA_WITH_DESTROYED 1105
#define IDC_RA_ALL_GROUP 1106
#define IDC_RA_SELECTION_GROUP 1107
#define IDC_RA_ALL_FILES 1108
#define IDC_RA_ANALYSED_ONLY 1109
#define IDC_RA_TARGET_GROUP 1110
#define IDC_RA_TARGET_EDIT 1111
#define IDC_RA_BROWSE 1112
#define IDC_RA_BY_EXTENSION 1113
#define IDC_RA_CARVED 1114

// Main window controls
#define IDC_DELETED_FILE_LIST 15400
#define IDC_FILE_TYPE_LIST 15401
#define IDC_MAIN_TOOLBAR 31322
#define IDC_MAIN_STATUS_BAR 100

// Bitmaps: the toolbar's pictures, in the order of its image list (the
// spare ones fill the list's places that no button shows)
#define IDB_PICTURE_START 32776
#define IDB_PICTURE_SPARE_1 32777
#define IDB_PICTURE_ANALYSE 32778
#define IDB_PICTURE_SPARE_2 32779
#define IDB_PICTURE_RECOVER 32780
#define IDB_PICTURE_OPTIONS 32781
#define IDB_PICTURE_CLEAR 32782
#define IDB_PICTURE_SPARE_3 32783
#define IDB_PICTURE_SPARE_4 32784
#define IDB_PICTURE_RECOVER_ALL 32785
#define IDB_TOOLBAR_FIRST IDB_PICTURE_START
#define IDB_TOOLBAR_LAST IDB_PICTURE_RECOVER_ALL
// the picture panels and the sort arrows
#define IDB_PANEL_FILE_TYPES 32790
#define IDB_PANEL_INFO 32791
#define IDB_PANEL_PREVIEW 32792
#define IDB_PANEL_DELETED_FILES 32793
#define IDB_SORT_DESCENDING 32796
#define IDB_SORT_ASCENDING 32797
