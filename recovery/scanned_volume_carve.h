#pragma once
// The search of free space on the volume the catalogue describes, and its
// last result, which the window and the console tool list beside the
// catalogue. The one place that ties the search to the scan's globals.

#include "carve_search.h"
#include "output_path.h"
#include "recovery_result.h"

extern CarveResult LastCarveResult;

// The SubID of a carved row: a carved file is no name of a record; its
// TableID is its index in LastCarveResult.
constexpr int CarvedSubId = -1;

bool IsCarvedFile(int index, int sub);

// Empties LastCarveResult (a new scan, Clear).
void ClearCarveResult();

enum class CarveStart { Ok, CannotOpen, NoMft, NoBitmap };

// The free space of the scanned volume (open as volume) that the search
// looks at: free in $Bitmap, less the clusters of catalogued files.
CarveStart FreeSpaceOfScan(VolumeHandle volume, FreeSpaceMap& space, CarveGeometry& geometry);

// Searches the free clusters of the scanned volume that no catalogued
// deleted file claims into out (also when cancelled: it keeps what was
// found). A worker searches into a result of its own, which the GUI thread
// takes as LastCarveResult once the worker has ended.
CarveStart SearchScannedVolume(volatile const uint8_t* cancel, ProgressCallback progress,
                               void* context, CarveResult& out);

// Copies carved file index of LastCarveResult to outputPath.
RecoveryResult RecoverCarvedFileOfScan(int index, const PathChar* outputPath);

// Fills buffer (1024 bytes) with the first bytes of carved file index.
void ReadCarvedFirstBytes(uint8_t* buffer, int index);
