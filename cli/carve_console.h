#pragma once
// The free-space search as the console commands run it.

#include "mft_scan.h"
#include "scanned_volume_carve.h"

// Searches the free space of the volume of scan into carved, with its
// progress and summary on standard error. ExitDone, or ExitVolumeFailed
// when the volume's bitmap cannot be read.
int RunCarveOfScan(const ScanResult& scan, CarveResult& carved);
