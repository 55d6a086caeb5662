#pragma once
// The ids the program must use for its resources, controls and commands, as
// the checks expect them. Written here, not taken from the program's sources,
// so that a wrong id in the program fails a check.

// Main window controls
constexpr int kDeletedFileListId = 15400;
constexpr int kFileTypeListId = 15401;
constexpr int kToolbarId = 31322;
constexpr int kStatusBarId = 100;

// Commands: toolbar buttons, menu items, accelerators
constexpr int kScanCommand = 16800;  // toolbar "Start"
constexpr int kAnalyseCommand = 16801;
constexpr int kOptionsCommand = 16803;
constexpr int kRecoverCommand = 16806;
constexpr int kRecoverAllCommand = 16807;
constexpr int kClearCommand = 16810;
constexpr int kScanMenuCommand = 32773;
constexpr int kRecoverMenuCommand = 32774;
constexpr int kAnalyseMenuCommand = 32775;
constexpr int kSearchFreeSpaceCommand = 32800;
constexpr int kInfoCommand = 104;
constexpr int kExitCommand = 105;

// Strings, icons, menu, accelerators
constexpr int kAppTitleString = 103;
constexpr int kWindowClassString = 109;
constexpr int kMainIconId = 107;
constexpr int kSmallIconId = 108;
constexpr int kMainMenuId = 109;
constexpr int kAcceleratorsId = 109;

// Bitmaps: the toolbar's pictures in the order of their image list, the
// picture panels, the sort arrows
constexpr int kStartPicture = 32776;
constexpr int kSparePicture1 = 32777;
constexpr int kAnalysePicture = 32778;
constexpr int kSparePicture2 = 32779;
constexpr int kRecoverPicture = 32780;
constexpr int kOptionsPicture = 32781;
constexpr int kClearPicture = 32782;
constexpr int kSparePicture3 = 32783;
constexpr int kSparePicture4 = 32784;
constexpr int kRecoverAllPicture = 32785;
constexpr int kFileTypesPanelPicture = 32790;
constexpr int kInfoPanelPicture = 32791;
constexpr int kPreviewPanelPicture = 32792;
constexpr int kDeletedFilesPanelPicture = 32793;
constexpr int kSortDescendingPicture = 32796;
constexpr int kSortAscendingPicture = 32797;

// Dialogs
constexpr int kInfoDialogId = 103;
constexpr int kProgressDialogId = 105;
constexpr int kSelectDriveDialogId = 110;
constexpr int kOptionsDialogId = 1000;
constexpr int kRecoverAllDialogId = 1100;

// Controls of the progress dialog
constexpr int kProgressWaitTextId = 1001;
constexpr int kProgressGroupId = 1002;
constexpr int kProgressLabelId = 1100;

// Controls of the drive dialog
constexpr int kDriveTextId = 1001;
constexpr int kDriveGroupId = 1002;
constexpr int kDriveComboId = 1101;

// Controls of the Options dialog
constexpr int kAllowScanAbortBoxId = 1001;
constexpr int kOptionsGroupId = 1002;
constexpr int kAutoIntegrityBoxId = 1003;

// Controls of the Info dialog
constexpr int kInfoGroupId = 1001;
constexpr int kInfoVersionId = 1003;

// Controls of the Recover All dialog
constexpr int kGoodBoxId = 1101;
constexpr int kAnalysedGroupId = 1102;
constexpr int kPossibleBoxId = 1103;
constexpr int kDifficultBoxId = 1104;
constexpr int kWithDestroyedBoxId = 1105;
constexpr int kRecoverAllGroupId = 1106;
constexpr int kSelectionGroupId = 1107;
constexpr int kAllFilesRadioId = 1108;
constexpr int kAnalysedOnlyRadioId = 1109;
constexpr int kTargetGroupId = 1110;
constexpr int kTargetEditId = 1111;
constexpr int kBrowseButtonId = 1112;
constexpr int kByExtensionRadioId = 1113;
constexpr int kCarvedRadioId = 1114;

// Controls of the platform's save dialog, which Recover opens
constexpr int kSaveFileTypeComboId = 0x470;
constexpr int kSaveReadOnlyBoxId = 0x410;
constexpr int kSaveFileNameComboId = 0x47c;  // the classic dialog
constexpr int kSaveFileNameEditId = 0x480;   // others
