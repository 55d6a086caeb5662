#pragma once
// The free-space search as the console commands run it.

// Searches the scanned volume's free space into LastCarveResult, with its
// progress and summary on standard error. ExitDone, or ExitVolumeFailed
// when the volume's bitmap cannot be read.
int RunCarveOfScan();
