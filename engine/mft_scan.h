#pragma once
// The MFT scan: reads the MFT of a volume record by record into a scan
// result of its own: the catalogue, the directory table, the report, and
// the volume, which stays open for everything that reads it afterwards.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "catalog.h"
#include "operation_progress.h"
#include "scanned_volume.h"

// How a scan reports.
struct ScanOptions {
  // Where its progress lines and summary go; standard output when null.
  FILE* output = nullptr;
  // Every record prints its progress line unless this is set, in which case
  // a line is printed only when the percentage it shows changes (for
  // consoles, where a line per record would be megabytes of output). The
  // summary is the same either way.
  bool progressOnChangeOnly = false;
  // Told each step and polled for a cancel; may be null.
  OperationProgress* progress = nullptr;
};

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
  int32_t blocksSeen;          // "FILE" records met
  int32_t catalogLeftOut;      // deleted files the catalogue had no memory for
  int32_t directoriesLeftOut;  // directory names the directory table had no memory for
};

// What one scan gives everything after it: the catalogue and the directory
// table it filled, its report, and the volume it read, still open (null
// when it could not be opened or is no NTFS volume that can be read).
struct ScanResult {
  DeletedFileCatalog catalog;
  ScanReport report{};
  std::unique_ptr<ScannedVolume> volume;
  char driveLetter = 0;  // of the volume asked for, whether or not it opened

  // 0 when the volume was scanned (also after a cancel or unreadable
  // records), -1 when it could not be.
  int Status() const { return report.failure == ScanFailure::None ? 0 : -1; }
  char ScanDriveLetter() const { return driveLetter; }
};

// True when some of the MFT could not be read (unreadable records or an
// early end): the listing is then incomplete.
bool ScanMissedRecords(const ScanReport& report);

// The lines the summary adds to the counts, each ending in a line feed
// (unreadable records, early end, left-out entries, how the MFT was found);
// "" when there is nothing to add. Returns buffer.
char* FormatScanNotes(const ScanReport& report, char* buffer, size_t size);

// Scans the volume of driveLetter (see OpenVolume) into a new result. Its
// status is -1 when the volume cannot be opened or read, is not NTFS or its
// boot sector describes no volume that can be read (report.failure says
// which; the last shows its reason in an error message), 0 otherwise (also
// after a cancel or unreadable records). The volume's checked geometry and
// MFT map go with the result for every later reader.
//
// The MFT is read as itself: its extents come from record 0 (or its mirror
// copy), in VCN order, and the progress percentage is the share of its
// bytes read (0 to 100).
std::unique_ptr<ScanResult> ScanVolume(char driveLetter, const ScanOptions& options = {});

// The same for a volume image or device named by its path; its drive letter
// is driveLetter. Any number of images can be scanned and kept at once.
std::unique_ptr<ScanResult> ScanVolumeFile(const char* path, char driveLetter,
                                           const ScanOptions& options = {});
