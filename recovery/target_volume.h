#pragma once
// Whether a place to write recovered files lies on the volume being read:
// every write there can land on the clusters of the deleted files.

#include "scanned_volume.h"

// True when directory lies on the scanned volume. On Windows the volume of
// directory (GetVolumePathNameA) is compared with the scanned drive letter. Elsewhere, where an
// image file or device is read: a directory on that block device, on a loop device backed by that
// image, or on a mount whose source is that image or device (a FUSE mount of the image). False when
// it cannot be told (directory missing, mounted through another layer).
bool IsOnScannedVolume(const ScannedVolume& scanned, const char* directory);

// The directory that holds the file path: what precedes its last separator,
// or "." for a bare name. out holds size bytes; false when it does not fit.
bool DirectoryOfPath(const char* path, char* out, unsigned size);

#ifdef _WIN32
// The same for paths in UTF-16, as the wide dialogs give them; the narrow
// forms above take the code page's text.
bool IsOnScannedVolume(const ScannedVolume& scanned, const wchar_t* directory);
bool DirectoryOfPath(const wchar_t* path, wchar_t* out, unsigned size);
#endif
