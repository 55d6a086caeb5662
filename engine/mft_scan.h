#pragma once
// The MFT scan: reads a volume block by block from the MFT onward and fills
// the catalogue and the directory table.

#include <cstdint>
#include <cstdio>

// Progress of the running scan, and the count of "FILE" and "INDX" blocks
// met. Written by the scan, read by other threads.
extern volatile int32_t ScanProgress;
extern volatile int32_t BlocksSeen;

// Where the scan's progress lines and summary go; standard output unless set.
void SetScanOutput(FILE* out);

// Every block prints its progress line unless this is set, in which case a
// line is printed only when the percentage it shows changes (for consoles,
// where a line per block would be megabytes of output). The summary is the
// same either way.
void SetScanProgressOnChangeOnly(bool onChangeOnly);

// Scans the volume of driveLetter (see OpenVolume). Any of the three cells
// may be null. Returns -1 when the volume cannot be opened or read or is not
// NTFS, 0 otherwise (also after a cancel, a failed read or a full catalogue).
//
// The blocks scanned run from the MFT to the MFT mirror. When the mirror
// does not lie beyond the MFT, the MFT's own extents are scanned instead,
// taken from the run list of its first record, and the progress cell then
// holds the percentage of those extents scanned (0 to 100).
int ScanVolume(char driveLetter, volatile int32_t* progress, volatile int32_t* blockCounter,
               volatile const uint8_t* cancel);
