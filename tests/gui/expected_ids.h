#pragma once
// The ids the program must use for its main controls and commands, as the
// checks expect them. Written here, not taken from the program's sources, so
// that a wrong id in the program fails a check.

constexpr int kDeletedFileListId = 15400;
constexpr int kFileTypeListId = 15401;
constexpr int kToolbarId = 31322;
constexpr int kStatusBarId = 100;
constexpr int kScanCommand = 16800;
constexpr int kAnalyseCommand = 16801;
constexpr int kRecoverCommand = 16806;
constexpr int kRecoverAllCommand = 16807;
constexpr int kClearCommand = 16810;
constexpr int kDriveCombo = 1101;  // in the drive dialog
