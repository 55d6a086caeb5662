#pragma once
// The recovery-status analysis: judges each analysable file's first bytes.

#include <cstdint>

#include "progress.h"

// Walks the catalogue and sets RecoveryStatus of every analysable sub-entry
// to StatusIntact or StatusDestroyed. Polls cancel once per entry; reports
// "Scanned Files %i" after every sub-entry. cancel and progress may be null.
void AnalyseRecoveryStatus(volatile const uint8_t* cancel, ProgressCallback progress,
                           void* context);
