#pragma once
// The recovery-status analysis: judges each analysable file's first bytes.

#include <cstdint>

#include "mft_scan.h"
#include "operation_progress.h"

// Walks the catalogue of scan and sets RecoveryStatus of every analysable
// sub-entry to StatusIntact or StatusDestroyed, reading through the scan's
// open volume. The entries are taken in the order of their first clusters
// (a cold volume is read from its start to its end rather than back and
// forth), entries with equal ones in catalogue order. Polls for a cancel
// once per entry; reports "Scanned Files %i" with the number of entries done
// after every sub-entry. progress may be null.
void AnalyseRecoveryStatus(ScanResult& scan, OperationProgress* progress);
