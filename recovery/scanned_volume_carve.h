#pragma once
// The search of free space on the volume a scan read. Its result is kept by
// whoever keeps the scan (the window, the console tool), beside the
// catalogue, and listed with it.

#include "carve_search.h"
#include "mft_scan.h"
#include "output_path.h"
#include "recovery_result.h"

// The SubID of a carved row: a carved file is no name of a record; its
// TableID is its index in the search's result.
constexpr int CarvedSubId = -1;

bool IsCarvedFile(const CarveResult& carved, int index, int sub);

enum class CarveStart { Ok, CannotOpen, NoMft, NoBitmap };

// The free space of the scanned volume that the search looks at: free in
// $Bitmap, less the clusters of catalogued files.
CarveStart FreeSpaceOfScan(const ScanResult& scan, FreeSpaceMap& space, CarveGeometry& geometry);

// Searches the free clusters of the scanned volume that no catalogued
// deleted file claims into out (also when cancelled: it keeps what was
// found), through the scan's open volume. A worker searches into a result
// of its own, which the GUI thread takes over once the worker has ended.
CarveStart SearchScannedVolume(const ScanResult& scan, OperationProgress* progress,
                               CarveResult& out);

// Copies carved file index of carved, found on the volume of scan, to
// outputPath.
RecoveryResult RecoverCarvedFileOfScan(const ScanResult& scan, const CarveResult& carved, int index,
                                       const PathChar* outputPath);

// Fills buffer (1024 bytes) with the first bytes of carved file index.
void ReadCarvedFirstBytes(const ScanResult& scan, const CarveResult& carved, uint8_t* buffer,
                          int index);
