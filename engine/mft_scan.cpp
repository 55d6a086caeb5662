#include "mft_scan.h"

#include <cstring>

#include "block_reader.h"
#include "boot_sector.h"
#include "catalog.h"
#include "file_record.h"
#include "message.h"
#include "mft_extents.h"
#include "volume.h"

volatile int32_t ScanProgress = 0;
volatile int32_t BlocksSeen = 0;

namespace {

constexpr char NoDriveHandleText[] = "No Drive Handle... \nPlease login with Administrative-Rights";
constexpr char DriveReadErrorText[] = "Drive-Read-Error\nCould not read from the source-drive";
constexpr char ErrorCaption[] = "Error";
constexpr char ScanningText[] = "\rScanning MFT-Table";
constexpr int SummaryLeadingLineFeeds = 29;

constexpr uint16_t FlagsDeletedFile = 0;
constexpr uint16_t FlagsFileInUse = 1;
constexpr uint16_t FlagsDeletedDirectory = 2;
constexpr uint16_t FlagsDirectoryInUse = 3;

FILE* ScanOutputStream = nullptr;  // null: standard output
bool ProgressOnChangeOnly = false;

// The progress lines are written for every block, millions of times on a
// large volume: they are collected here and written in large pieces.
class OutputBuffer {
 public:
  void Append(const char* text, size_t length) {
    if (used_ + length > sizeof(buffer_)) Flush();
    if (length > sizeof(buffer_)) {
      std::fwrite(text, 1, length, Stream());
      return;
    }
    std::memcpy(buffer_ + used_, text, length);
    used_ += length;
  }
  void Flush() {
    if (used_ > 0) std::fwrite(buffer_, 1, used_, Stream());
    used_ = 0;
    std::fflush(Stream());
  }

 private:
  static FILE* Stream() { return ScanOutputStream != nullptr ? ScanOutputStream : stdout; }
  char buffer_[1 << 16];
  size_t used_ = 0;
};

OutputBuffer Output;

struct ScanStatistics {
  int32_t totalFiles;
  int32_t totalFolders;
  int32_t deletedFolders;
  int32_t fragmentedFiles;
};

// Reused for every block; the scan allocates nothing.
DecodedRecord Scratch;
const CatalogEntry EmptyEntry{};
uint8_t FirstMftRecord[MftRecordSize];
MftExtentCursor MftExtents;

class Scan {
 public:
  Scan(volatile int32_t* progress, volatile int32_t* counter, volatile const uint8_t* cancel)
      : progress_(progress), counter_(counter), cancel_(cancel) {}

  // The mirror lies beyond the MFT: every block from the MFT to the mirror.
  void ScanRange(VolumeHandle volume, uint64_t mftOffset, uint64_t mirrorOffset) {
    position_ = mftOffset;
    rangeEnd_ = mirrorOffset;
    measuredAgainstRange_ = true;
    ReserveCatalog(CatalogLimitsFor((mirrorOffset - mftOffset) / MftRecordSize + 1));
    if (!reader_.Begin(volume, mftOffset, UINT64_MAX)) return;
    while (HandleBlock(reader_.Next())) {
    }
  }

  // The mirror lies before the MFT: the MFT's own extents, in run order.
  void ScanMftExtents(VolumeHandle volume, uint64_t mftOffset, uint32_t bytesPerCluster) {
    uint32_t got = 0;
    if (!SeekVolume(volume, mftOffset) || !ReadVolume(volume, FirstMftRecord, MftRecordSize, got) ||
        got != MftRecordSize)
      return;
    if (!MftExtents.Begin(FirstMftRecord, bytesPerCluster)) return;
    ByteExtent extent;
    while (MftExtents.Next(extent)) extentTotal_ += extent.length;
    MftExtents.Rewind();
    measuredAgainstRange_ = false;
    ReserveCatalog(CatalogLimitsFor(extentTotal_ / MftRecordSize + 1));
    while (MftExtents.Next(extent)) {
      position_ = extent.offset;
      if (!reader_.Begin(volume, extent.offset, extent.length)) return;
      for (uint64_t left = extent.length; left > 0;) {
        BlockRead block = reader_.Next();
        if (!HandleBlock(block)) return;
        left -= block.size < left ? block.size : left;
      }
    }
  }

  void PrintSummary() {
    char text[512];
    std::memset(text, '\n', SummaryLeadingLineFeeds);
    int length = std::snprintf(
        text + SummaryLeadingLineFeeds, sizeof(text) - SummaryLeadingLineFeeds,
        "Summary:\n-----------------------\nTotal Files:             %i\nTotal Folders:           "
        "%i\nDeleted Files:           %i\nDeleted Folders:         %i\nTotal Fragmented Files:  "
        "%i%%\n\n",
        statistics_.totalFiles, statistics_.totalFolders, CatalogCount, statistics_.deletedFolders,
        statistics_.fragmentedFiles);
    Output.Append(text, SummaryLeadingLineFeeds + static_cast<size_t>(length));
    Output.Flush();
  }

 private:
  // One block as the read returned it; false ends the scan.
  bool HandleBlock(const BlockRead& block) {
    if (!block.ok) return false;
    ReportProgress();
    if (block.size == 0 || (measuredAgainstRange_ && position_ > rangeEnd_)) return false;
    position_ += block.size;
    scanned_ += block.size;
    bool isRecord = std::memcmp(block.data, "FILE", 4) == 0;
    if (!isRecord && std::memcmp(block.data, "INDX", 4) != 0) return true;
    // The summary reads the repaired block. The full decode, which has no
    // other effect, is done only where its entry is used: most records of a
    // volume are files in use, which are only counted.
    RepairFirstSector(block.data);
    if (counter_ != nullptr) *counter_ = *counter_ + 1;
    if (cancel_ != nullptr && *cancel_ != 0) return false;
    RecordSummary summary = SummarizeFileRecord(block.data);
    const CatalogEntry* entry = &EmptyEntry;  // what an index block decodes to
    if (isRecord && UsesEntry(summary.flags)) {
      DecodeFileRecord(block.data, Scratch);
      entry = &Scratch.entry;
    }
    Classify(summary, *entry);
    return true;
  }

  static bool UsesEntry(uint16_t flags) {
    return flags == FlagsDeletedFile || flags == FlagsDeletedDirectory ||
           flags == FlagsDirectoryInUse;
  }

  void Classify(const RecordSummary& summary, const CatalogEntry& entry) {
    switch (summary.flags) {
      case FlagsDeletedFile:
        // Records without a usable name (never-used records, index blocks,
        // extension records) are not files the user could recover.
        if (entry.subEntryCount > 0) AppendCatalogEntry(entry);
        break;
      case FlagsFileInUse:
        ++statistics_.totalFiles;
        if (summary.runCount >= 2) ++statistics_.fragmentedFiles;
        break;
      case FlagsDeletedDirectory:
        ++statistics_.deletedFolders;
        InsertDirectories(entry, false);
        break;
      case FlagsDirectoryInUse:
        ++statistics_.totalFolders;
        InsertDirectories(entry, true);
        break;
      default:
        break;
    }
  }

  static void InsertDirectories(const CatalogEntry& entry, bool inUse) {
    for (int i = 0; i < entry.subEntryCount; ++i)
      if (entry.subEntries[i].isDirectory)
        AppendDirectoryRecord(entry.subEntries[i], entry.sequenceNumber, inUse);
  }

  // The line every block prints, and the progress cell, from the second
  // block on.
  void ReportProgress() {
    if (!ProgressOnChangeOnly) Output.Append(ScanningText, sizeof(ScanningText) - 1);
    if (firstBlock_) {
      firstBlock_ = false;
      if (ProgressOnChangeOnly) Output.Append(ScanningText, sizeof(ScanningText) - 1);
      return;
    }
    uint64_t divisor = measuredAgainstRange_ ? rangeEnd_ : extentTotal_;
    if (divisor == 0) return;
    uint64_t numerator = measuredAgainstRange_ ? position_ : scanned_;
    int32_t percent = static_cast<int32_t>(numerator * 100 / divisor);
    if (percent != shownPercent_ || percentLength_ == 0) {
      if (ProgressOnChangeOnly && percentLength_ != 0)
        Output.Append(ScanningText, sizeof(ScanningText) - 1);
      shownPercent_ = percent;
      percentLength_ = std::snprintf(percentText_, sizeof(percentText_), "%i %%", percent);
      Output.Append(percentText_, static_cast<size_t>(percentLength_));
    } else if (!ProgressOnChangeOnly) {
      Output.Append(percentText_, static_cast<size_t>(percentLength_));
    }
    if (progress_ != nullptr) {
      uint64_t value = scanned_ * 100 / divisor;
      *progress_ = static_cast<int32_t>(measuredAgainstRange_ ? 2 * value : value);
    }
  }

  volatile int32_t* progress_;
  volatile int32_t* counter_;
  volatile const uint8_t* cancel_;
  BlockReader reader_;
  ScanStatistics statistics_{};
  uint64_t position_ = 0;  // of the current block
  uint64_t scanned_ = 0;   // bytes before the current block
  uint64_t rangeEnd_ = 0;
  uint64_t extentTotal_ = 0;
  bool measuredAgainstRange_ = true;
  bool firstBlock_ = true;
  int32_t shownPercent_ = 0;
  char percentText_[16] = {};
  int percentLength_ = 0;
};

}  // namespace

void SetScanOutput(FILE* out) { ScanOutputStream = out; }

void SetScanProgressOnChangeOnly(bool onChangeOnly) { ProgressOnChangeOnly = onChangeOnly; }

int ScanVolume(char driveLetter, volatile int32_t* progress, volatile int32_t* blockCounter,
               volatile const uint8_t* cancel) {
  VolumeHandle volume;
  if (!OpenVolume(driveLetter, volume)) {
    ShowErrorMessage(NoDriveHandleText, ErrorCaption);
    return -1;
  }
  BootSector boot;
  if (!ReadBootSector(volume, boot)) {
    ShowErrorMessage(DriveReadErrorText, ErrorCaption);
    CloseVolume(volume);
    return -1;
  }
  if (!IsNtfs(boot)) {
    CloseVolume(volume);
    return -1;
  }
  uint64_t mftOffset = MftOffset(boot);
  uint64_t mirrorOffset = ScanEndOffset(boot);
  ClearDirectoryTable();
  Scan scan(progress, blockCounter, cancel);
  if (mirrorOffset > mftOffset)
    scan.ScanRange(volume, mftOffset, mirrorOffset);
  else
    scan.ScanMftExtents(volume, mftOffset, BytesPerClusterOf(boot));
  scan.PrintSummary();
  CloseVolume(volume);
  return 0;
}
