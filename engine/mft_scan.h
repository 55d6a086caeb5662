#pragma once
// The MFT scan: reads a volume block by block from the MFT onward and fills
// the catalogue and the directory table.

#include <cstdint>
#include <cstdio>

// Progress of the running scan (2 x percent of the range), and the count of
// "FILE" and "INDX" blocks met. Written by the scan, read by other threads.
extern volatile int32_t ScanProgress;
extern volatile int32_t BlocksSeen;

// Where the scan's progress lines and summary go; standard output unless set.
void SetScanOutput(FILE* out);

// Scans the volume of driveLetter (see OpenVolume). Any of the three cells
// may be null. Returns -1 when the volume cannot be opened or read or is not
// NTFS, 0 otherwise (also after a cancel, a failed read or a full catalogue).
int ScanVolume(char driveLetter, volatile int32_t* progress, volatile int32_t* blockCounter,
               volatile const uint8_t* cancel);
