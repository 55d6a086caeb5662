#pragma once
// The VOLUME argument of the console commands: an image or device path, or
// on Windows a drive letter such as "d:".

// True when VOLUME opens for reading; otherwise says so on standard error
// with the path and the system's reason ("cannot open VOLUME x.img: No such
// file or directory"). The scan's own message is the window's ("Please login
// with Administrative-Rights"), which would not say what is wrong.
bool CheckVolumeOpens(const char* volume);

#include <memory>

#include "mft_scan.h"

// Scans VOLUME into scan as the program's scan worker does (its progress and
// summary on standard error), then rebuilds the directory paths. The scan
// keeps the volume open for every later read. Returns ExitDone, or
// ExitVolumeFailed after the scan's message when the volume cannot be
// opened or read or is not NTFS.
int ScanVolumeArgument(const char* volume, std::unique_ptr<ScanResult>& scan);

// Lets the scan's memory go with the process rather than freeing it piece by
// piece: at a million records that takes milliseconds after the last row is
// out. Only where leaks are not being looked for; elsewhere it frees as before.
void LeaveScanToExit(std::unique_ptr<ScanResult>& scan);
