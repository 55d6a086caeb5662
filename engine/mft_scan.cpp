#include "mft_scan.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "extension_records.h"
#include "file_record.h"
#include "message.h"
#include "mft_map.h"
#include "mft_record.h"
#include "mft_stream.h"
#include "scan_pipeline.h"
#include "scan_record.h"
#include "volume.h"

namespace {

constexpr char NoDriveHandleText[] = "No Drive Handle... \nPlease login with Administrative-Rights";
constexpr char DriveReadErrorText[] = "Drive-Read-Error\nCould not read from the source-drive";
constexpr char GeometryErrorText[] =
    "Volume-Geometry-Error\nThe boot sector describes no volume that can be read: %s";
constexpr char ErrorCaption[] = "Error";
constexpr char ScanningText[] = "\rScanning MFT-Table";
constexpr int SummaryLeadingLineFeeds = 29;

// The progress lines are written for every block, millions of times on a
// large volume: they are collected here and written in large pieces.
class OutputBuffer {
 public:
  explicit OutputBuffer(FILE* stream) : stream_(stream != nullptr ? stream : stdout) {}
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
  FILE* Stream() const { return stream_; }
  FILE* stream_;
  char buffer_[1 << 16];
  size_t used_ = 0;
};

struct ScanStatistics {
  int32_t totalFiles;
  int32_t totalFolders;
  int32_t deletedFolders;
  int32_t fragmentedFiles;
};

// Files in use whose data has two runs or more, marked by base record
// number: a file counts once, however many of its records show it.
class FragmentedFiles {
 public:
  bool Reserve(uint64_t recordCount) {
    bits_.clear();
    count_ = 0;
    try {
      bits_.assign(static_cast<size_t>((recordCount + 63) / 64), 0);
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }
  void Mark(uint64_t record) {
    // A number past the MFT's records (a damaged reference) counts nothing.
    if (record / 64 >= bits_.size()) return;
    uint64_t& word = bits_[static_cast<size_t>(record / 64)];
    const uint64_t bit = uint64_t{1} << (record % 64);
    if ((word & bit) == 0) ++count_;
    word |= bit;
  }
  int32_t Count() const { return count_; }

 private:
  std::vector<uint64_t> bits_;
  int32_t count_ = 0;
};

// Without a usable record 0, record-sized blocks from the boot sector's MFT
// position to the mirror (when it lies beyond) or to the volume's end.
void MapByPosition(const CheckedGeometry& geometry, MftMap& map) {
  map = MftMap{};
  map.bytesPerSector = geometry.bytesPerSector;
  map.bytesPerCluster = geometry.bytesPerCluster;
  map.recordSize = geometry.recordSize;
  const uint64_t start = geometry.mftOffset;
  const uint64_t volumeEnd = geometry.volumeBytes;
  uint64_t end = geometry.mirrorOffset > start ? geometry.mirrorOffset : volumeEnd;
  if (end > volumeEnd) end = volumeEnd;
  if (end <= start) return;
  const uint64_t clusters = (end - start) / map.bytesPerCluster;
  map.extents.push_back({0, static_cast<int64_t>(geometry.mftCluster), clusters});
  map.recordCount = clusters * map.bytesPerCluster / map.recordSize;
  map.dataSize = map.recordCount * map.recordSize;
}

class Scan : public PipelineSink {
 public:
  Scan(const ScanOptions& options, DeletedFileCatalog& catalog)
      : progress_(options.progress),
        progressOnChangeOnly_(options.progressOnChangeOnly),
        catalog_(catalog),
        output_(options.output),
        scratch_(new DecodedRecord) {}

  void Run(VolumeHandle volume, const MftMap& map, ScanReport& report) {
    // A damaged record 0 or boot sector can claim an MFT larger than memory.
    catalog_.ReserveUpTo(map.recordCount);
    extensions_.Reserve(map.recordCount, map.recordSize);
    fragmented_.Reserve(map.recordCount);
    recordSize_ = map.recordSize;
    numberedByPosition_ = report.mftByPosition;
    report_ = &report;
    totalBytes_ = map.recordCount * map.recordSize;
    const int threads = ScanThreads();
    PipelineEnd end{};
    if (PipelineSuits(map, threads) &&
        RunScanPipeline(volume, map, numberedByPosition_, threads, *this, end)) {
      Finish(map, report, end);
      return;
    }
    stream_.Begin(volume, map);
    while (true) {
      const StreamRecord record = stream_.Next();
      if (record.kind == StreamRecord::End) break;
      ReportProgress(stream_.BytesDone());
      if (record.kind == StreamRecord::Unreadable) {
        NoteUnreadable(record.number, report);
        continue;
      }
      if (progress_ != nullptr && progress_->CancelRequested()) {
        report.cancelled = true;
        break;
      }
      Apply(PrepareScanRecord(record.data, recordSize_, record.number, numberedByPosition_,
                              *scratch_),
            record.data);
    }
    Finish(map, report, {stream_.EndedEarly(), stream_.MissingFrom(), stream_.VolumeEnd()});
  }

  // A record from the threads of the pipeline, in record order, as the loop
  // above takes it from the stream.
  bool Take(const PipelineRecord& record) override {
    ReportProgress((record.position + 1) * recordSize_);
    if (record.unreadable) {
      NoteUnreadable(record.position, *report_);
      return true;
    }
    if (progress_ != nullptr && progress_->CancelRequested()) {
      report_->cancelled = true;
      return false;
    }
    if (record.outcome.entry == nullptr && (record.outcome.kind == RecordOutcome::DeletedFile ||
                                            record.outcome.kind == RecordOutcome::Directory)) {
      // The batch's store was full: decoded here, from the fixed-up record.
      RecordOutcome outcome = record.outcome;
      DecodeSoundRecord(record.data, outcome.sound, recordSize_, outcome.number, *scratch_);
      outcome.entry = &scratch_->entry;
      outcome.fromIndexRoot = scratch_->fromIndexRoot;
      Apply(outcome, record.data);
      return true;
    }
    Apply(record.outcome, record.data);
    return true;
  }

  void Finish(const MftMap& map, ScanReport& report, const PipelineEnd& end) {
    // Once every record is in: extension records to their base records.
    extensions_.Join(recordSize_, catalog_);
    // The watcher's last look: the files the join added count too.
    if (progress_ != nullptr) progress_->ScanStep(shownPercent_, catalog_.CatalogCount());
    statistics_.fragmentedFiles = fragmented_.Count();
    report.extensionRecordsLeftOut = extensions_.LeftOut();
    report.recordCount = map.recordCount;
    report.blocksSeen = blocksSeen_;
    report.catalogLeftOut = catalog_.CatalogLeftOut();
    report.directoriesLeftOut = catalog_.DirectoriesLeftOut();
    if (end.endedEarly && !report.cancelled) {
      report.endedEarly = true;
      report.missingFrom = end.missingFrom;
      report.volumeEnd = end.volumeEnd;
    }
  }

  void PrintSummary(const ScanReport& report) {
    char text[2048];
    std::memset(text, '\n', SummaryLeadingLineFeeds);
    int length = std::snprintf(
        text + SummaryLeadingLineFeeds, sizeof(text) - SummaryLeadingLineFeeds,
        "Summary:\n-----------------------\nTotal Files:             %i\nTotal Folders:           "
        "%i\nDeleted Files:           %i\nDeleted Folders:         %i\nTotal Fragmented Files:  "
        "%i%%\n\n",
        statistics_.totalFiles, statistics_.totalFolders, catalog_.CatalogCount(),
        statistics_.deletedFolders, statistics_.fragmentedFiles);
    output_.Append(text, SummaryLeadingLineFeeds + static_cast<size_t>(length));
    FormatScanNotes(report, text, sizeof(text));
    output_.Append(text, std::strlen(text));
    output_.Flush();
  }

 private:
  static void NoteUnreadable(uint64_t number, ScanReport& report) {
    ++report.unreadableRecords;
    const int32_t count = report.unreadableRangeCount;
    if (count > 0 && count <= MaxNamedRanges && report.unreadable[count - 1].last + 1 == number) {
      report.unreadable[count - 1].last = number;
      return;
    }
    if (count < MaxNamedRanges) report.unreadable[count] = {number, number};
    ++report.unreadableRangeCount;
  }

  void Apply(const RecordOutcome& outcome, const uint8_t* data) {
    if (outcome.kind == RecordOutcome::NotFile) return;
    ++blocksSeen_;
    const uint64_t number = outcome.number;
    switch (outcome.kind) {
      case RecordOutcome::Extension:
        HandleExtension(data, outcome.sound, number, outcome.flags, outcome.summary);
        break;
      case RecordOutcome::FileInUse:
        ++statistics_.totalFiles;
        if (outcome.fragmented) fragmented_.Mark(number);
        break;
      case RecordOutcome::DeletedFile: {
        const EntryDraft& entry = *outcome.entry;
        // A name keeps its record's number in 32 bits, as many as NTFS
        // numbers records with; only a damaged map leads past them.
        if (number > UINT32_MAX) {
          catalog_.CountLeftOut();
          break;
        }
        // Its names or data may lie in extension records met before or
        // after it: it is catalogued once all are in.
        if (entry.hasAttributeList)
          extensions_.KeepDeletedBase(data, outcome.sound, number, entry.sequenceNumber);
        // Records without a usable name (never-used records) are not files
        // the user could recover.
        else if (entry.subEntryCount > 0)
          catalog_.AppendCatalogEntry(entry);
        break;
      }
      case RecordOutcome::Directory: {
        const EntryDraft& entry = *outcome.entry;
        const bool inUse = (outcome.flags & RecordInUse) != 0;
        ++(inUse ? statistics_.totalFolders : statistics_.deletedFolders);
        InsertDirectories(entry, outcome.fromIndexRoot, number, inUse);
        if (entry.hasAttributeList)
          extensions_.NoteDirectoryBase(number, entry.sequenceNumber, inUse);
        break;
      }
      default:
        break;
    }
  }

  // An extension record is no file of its own: what it holds is kept for
  // its base, and a file in use is marked fragmented when its data goes on
  // here.
  void HandleExtension(const uint8_t* data, uint32_t sound, uint64_t number, uint16_t flags,
                       const RecordSummary& summary) {
    const bool inUse = (flags & RecordInUse) != 0;
    const uint64_t base = summary.baseReference & ReferenceRecordMask;
    if (inUse && (summary.runCount >= 2 || summary.dataContinues)) fragmented_.Mark(base);
    const bool kept = inUse ? summary.hasDirectoryName : summary.hasName || summary.hasData;
    if (kept)
      extensions_.KeepExtension(data, sound, number, inUse, summary.hasDirectoryName,
                                summary.baseReference);
  }

  // A directory's own names. The names of its index root are its
  // children's, carrying its own number: they could name no directory, and
  // would take the room of directories that follow.
  void InsertDirectories(const EntryDraft& entry, const bool* fromIndexRoot, uint64_t number,
                         bool inUse) {
    for (int i = 0; i < entry.subEntryCount; ++i)
      if (entry.subEntries[i].isDirectory && !fromIndexRoot[i])
        catalog_.AppendDirectoryRecord(entry.subEntries[i], number, entry.sequenceNumber, inUse);
  }

  // The line every record prints, and the progress cell, from the second
  // record on: the share of the MFT's bytes read.
  void ReportProgress(uint64_t bytesDone) {
    if (!progressOnChangeOnly_) output_.Append(ScanningText, sizeof(ScanningText) - 1);
    if (firstRecord_) {
      firstRecord_ = false;
      if (progressOnChangeOnly_) output_.Append(ScanningText, sizeof(ScanningText) - 1);
      return;
    }
    const uint64_t divisor = totalBytes_;
    if (divisor == 0) return;
    int32_t percent = static_cast<int32_t>(bytesDone * 100 / divisor);
    if (percent != shownPercent_ || percentLength_ == 0) {
      if (progressOnChangeOnly_ && percentLength_ != 0)
        output_.Append(ScanningText, sizeof(ScanningText) - 1);
      shownPercent_ = percent;
      percentLength_ = std::snprintf(percentText_, sizeof(percentText_), "%i %%", percent);
      output_.Append(percentText_, static_cast<size_t>(percentLength_));
    } else if (!progressOnChangeOnly_) {
      output_.Append(percentText_, static_cast<size_t>(percentLength_));
    }
    if (progress_ != nullptr) progress_->ScanStep(percent, catalog_.CatalogCount());
  }

  OperationProgress* progress_;
  bool progressOnChangeOnly_;
  DeletedFileCatalog& catalog_;
  OutputBuffer output_;
  // Reused for every record; the scan allocates nothing.
  std::unique_ptr<DecodedRecord> scratch_;
  MftRecordStream stream_;
  // Sized before the scan, with the catalogue.
  ExtensionRecords extensions_;
  FragmentedFiles fragmented_;
  ScanStatistics statistics_{};
  ScanReport* report_ = nullptr;
  uint64_t totalBytes_ = 0;
  int32_t blocksSeen_ = 0;
  uint32_t recordSize_ = MftRecordSize;
  bool numberedByPosition_ = false;
  bool firstRecord_ = true;
  int32_t shownPercent_ = 0;
  char percentText_[16] = {};
  int percentLength_ = 0;
};

void ShowGeometryError(const CheckedGeometry& geometry) {
  char reason[256];
  char text[512];
  std::snprintf(text, sizeof(text), GeometryErrorText,
                DescribeGeometryFault(geometry, reason, sizeof(reason)));
  ShowErrorMessage(text, ErrorCaption);
}

// Appends formatted text at used, never past size.
void AppendText(char* buffer, size_t size, size_t& used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void AppendText(char* buffer, size_t size, size_t& used, const char* format, ...) {
  if (used >= size) return;
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(buffer + used, size - used, format, arguments);
  va_end(arguments);
  if (written > 0) used += static_cast<size_t>(written) < size - used ? written : size - used - 1;
}

}  // namespace

bool ScanMissedRecords(const ScanReport& report) {
  return report.unreadableRecords > 0 || report.endedEarly;
}

char* FormatScanNotes(const ScanReport& report, char* buffer, size_t size) {
  size_t used = 0;
  if (size == 0) return buffer;
  buffer[0] = 0;
  if (report.unreadableRecords > 0) {
    AppendText(buffer, size, used, "Unreadable Records:      %i (MFT records ",
               report.unreadableRecords);
    const int32_t named =
        report.unreadableRangeCount < MaxNamedRanges ? report.unreadableRangeCount : MaxNamedRanges;
    for (int32_t i = 0; i < named; ++i) {
      const RecordRange& range = report.unreadable[i];
      AppendText(buffer, size, used, i > 0 ? ", %" PRIu64 : "%" PRIu64, range.first);
      if (range.last != range.first) AppendText(buffer, size, used, "-%" PRIu64, range.last);
    }
    if (report.unreadableRangeCount > named) AppendText(buffer, size, used, ", ...");
    AppendText(buffer, size, used, ")\n");
  }
  if (report.endedEarly)
    AppendText(buffer, size, used,
               "Volume Ends Early:       at byte %" PRIu64 "; MFT records %" PRIu64 " to %" PRIu64
               " missing\n",
               report.volumeEnd, report.missingFrom,
               report.recordCount > 0 ? report.recordCount - 1 : 0);
  if (report.catalogLeftOut > 0 || report.directoriesLeftOut > 0)
    AppendText(buffer, size, used,
               "Left Out (no memory):    %i deleted files, %i directory names\n",
               report.catalogLeftOut, report.directoriesLeftOut);
  if (report.extensionRecordsLeftOut > 0)
    AppendText(buffer, size, used,
               "Left Out (no memory):    %i extension records, whose names and data are missing\n",
               report.extensionRecordsLeftOut);
  if (report.mftFromMirror)
    AppendText(buffer, size, used, "MFT record 0 unusable:   its copy in $MFTMirr was used\n");
  if (report.mftByPosition)
    AppendText(buffer, size, used,
               "MFT record 0 unusable:   blocks read from the boot sector's MFT position on\n");
  if (report.mirrorOutside)
    AppendText(buffer, size, used,
               "MFT Mirror:              cluster %" PRIu64
               " lies past the volume's end; not used\n",
               report.mirrorCluster);
  if (report.recordSizeFromRecord0)
    AppendText(buffer, size, used,
               "MFT Record Size:         %u bytes, as record 0 says (the boot sector says %u)\n",
               report.recordSize, report.bootRecordSize);
  return buffer;
}

namespace {

// Reads the boot sector and checks the volume open as volume; the result
// takes the volume only when it can be read as NTFS.
void ScanOpenVolume(VolumeHandle volume, char driveLetter, const char* imagePath,
                    const ScanOptions& options, ScanResult& result) {
  ScanReport& report = result.report;
  BootSector boot;
  if (!ReadBootSector(volume, boot)) {
    ShowErrorMessage(DriveReadErrorText, ErrorCaption);
    CloseVolume(volume);
    report.failure = ScanFailure::CannotRead;
    return;
  }
  if (!IsNtfs(boot)) {
    CloseVolume(volume);
    report.failure = ScanFailure::NotNtfs;
    return;
  }
  // The one check of the geometry: the scan and every later reader use it.
  const CheckedGeometry geometry = CheckVolumeGeometry(volume, boot);
  if (geometry.fault != GeometryFault::None) {
    ShowGeometryError(geometry);
    CloseVolume(volume);
    report.failure = ScanFailure::BadGeometry;
    return;
  }
  result.volume.reset(new ScannedVolume(volume, driveLetter, imagePath, geometry));
  report.recordSize = geometry.recordSize;
  report.bootRecordSize = geometry.bootRecordSize;
  report.recordSizeFromRecord0 = geometry.recordSizeFromRecord0;
  report.mirrorOutside = geometry.mirrorOutside;
  report.mirrorCluster = geometry.mirrorCluster;
  MftMap map;
  if (LoadMftMap(volume, geometry, map)) {
    report.mftFromMirror = map.fromMirror;
    result.volume->SetMap(map);
  } else {
    MapByPosition(geometry, map);
    report.mftByPosition = true;
  }
  Scan scan(options, result.catalog);
  scan.Run(volume, map, report);
  scan.PrintSummary(report);
}

}  // namespace

std::unique_ptr<ScanResult> ScanVolume(char driveLetter, const ScanOptions& options) {
  std::unique_ptr<ScanResult> result(new ScanResult);
  result->driveLetter = driveLetter;
  VolumeHandle volume;
  if (!OpenVolume(driveLetter, volume)) {
    ShowErrorMessage(NoDriveHandleText, ErrorCaption);
    result->report.failure = ScanFailure::CannotOpen;
    return result;
  }
  ScanOpenVolume(volume, driveLetter, VolumeImagePath(), options, *result);
  return result;
}

std::unique_ptr<ScanResult> ScanVolumeFile(const char* path, char driveLetter,
                                           const ScanOptions& options) {
  std::unique_ptr<ScanResult> result(new ScanResult);
  result->driveLetter = driveLetter;
  VolumeHandle volume;
  if (!OpenVolumeFile(path, volume)) {
    ShowErrorMessage(NoDriveHandleText, ErrorCaption);
    result->report.failure = ScanFailure::CannotOpen;
    return result;
  }
  ScanOpenVolume(volume, driveLetter, path, options, *result);
  return result;
}
