#pragma once
// The window's current scan and the finds of its free-space search: the one
// place of the shell that keeps them. A new scan replaces both whole (the
// old volume is closed with its result), Clear empties them. Read and
// changed on the GUI thread while no worker runs; a worker is handed what
// it works on, and a scan's worker makes a result of its own.

#include <memory>

#include "carve_search.h"
#include "mft_scan.h"

ScanResult& CurrentScan();
CarveResult& CurrentFinds();

// Makes scan the current one, with no finds, and the lists show it.
void ReplaceCurrentScan(std::unique_ptr<ScanResult> scan);
// The current scan's finds become finds.
void ReplaceCurrentFinds(CarveResult finds);
// An empty scan without a volume, as at start.
void ClearCurrentScan();
