#pragma once
// The MFT scan: reads the MFT of a volume record by record and fills the
// catalogue and the directory table.

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Progress of the running scan, and the count of "FILE" records met.
// Written by the scan, read by other threads.
extern volatile int32_t ScanProgress;
extern volatile int32_t BlocksSeen;

// Where the scan's progress lines and summary go; standard output unless set.
void SetScanOutput(FILE* out);

// Every record prints its progress line unless this is set, in which case a
// line is printed only when the percentage it shows changes (for consoles,
// where a line per record would be megabytes of output). The summary is the
// same either way.
void SetScanProgressOnChangeOnly(bool onChangeOnly);

enum class ScanFailure { None, CannotOpen, CannotRead, NotNtfs, BadGeometry };

struct RecordRange {
  uint64_t first;
  uint64_t last;
};
constexpr int MaxNamedRanges = 8;

// What the last scan met besides files: why it failed, which records could
// not be read, whether the volume ended before its MFT did, and how the MFT
// was found.
struct ScanReport {
  ScanFailure failure;
  int32_t unreadableRecords;
  RecordRange unreadable[MaxNamedRanges];  // the first ranges, merged
  int32_t unreadableRangeCount;            // may exceed MaxNamedRanges
  bool endedEarly;
  uint64_t missingFrom;  // first record the volume did not hold
  uint64_t recordCount;  // records of the MFT
  uint64_t volumeEnd;    // byte where the volume ended
  bool mftFromMirror;    // record 0 unusable; its $MFTMirr copy gave the extents
  bool mftByPosition;    // neither: blocks read from the boot sector's MFT position on
  bool cancelled;
  uint32_t recordSize;              // bytes of an MFT record as the scan read them
  uint32_t bootRecordSize;          // as the boot sector states them
  bool recordSizeFromRecord0;       // the two differ; record 0's own size was taken
  int32_t extensionRecordsLeftOut;  // extension records there was no memory to keep
  bool mirrorOutside;               // the mirror lies past the volume's end: not used
  uint64_t mirrorCluster;
};
extern ScanReport LastScanReport;

// True when some of the MFT could not be read (unreadable records or an
// early end): the listing is then incomplete.
bool ScanMissedRecords(const ScanReport& report);

// The lines the summary adds to the counts, each ending in a line feed
// (unreadable records, early end, left-out entries, how the MFT was found);
// "" when there is nothing to add. Returns buffer.
char* FormatScanNotes(const ScanReport& report, char* buffer, size_t size);

// Scans the volume of driveLetter (see OpenVolume). Any of the three cells
// may be null. Returns -1 when the volume cannot be opened or read, is not
// NTFS or its boot sector describes no volume that can be read
// (LastScanReport.failure says which; the last shows its reason in an error
// message), 0 otherwise (also after a cancel or unreadable records). The
// checked geometry is left in VolumeGeometry for every later reader.
//
// The MFT is read as itself: its extents come from record 0 (or its mirror
// copy), in VCN order, and the progress cell holds the percentage of its
// bytes read (0 to 100).
int ScanVolume(char driveLetter, volatile int32_t* progress, volatile int32_t* blockCounter,
               volatile const uint8_t* cancel);
