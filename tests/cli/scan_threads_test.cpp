// The scan spread over threads lists exactly what one thread lists: on real
// fixture images (MFTs grown in pieces, extents of 9 clusters, files in
// extension records, 4 KiB sectors and records, unreadable sectors), the
// progress lines of every record, the summary, the notes and the rows of
// torvellin-cli's listing are byte for byte those of the single-thread scan,
// at 2, 3 and as many threads as the machine has cores, with batches of the
// default size and with batches of a few records, so that a small MFT spans
// many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "carve_search.h"
#include "catalog.h"
#include "deleted_file_rows.h"
#include "directory_paths.h"
#include "mft_map.h"
#include "mft_scan.h"
#include "operation_progress.h"
#include "scan_pipeline.h"
#include "volume.h"
#include "volume_fault.h"

namespace {

struct ScanText {
  std::string output;  // progress lines and summary
  std::string rows;    // the listing
  int32_t blocks;
  int32_t percent;  // as the scan last told its watcher
  int32_t steps;    // how often it told it
  int32_t filesFound;
  int result;
};

// The watcher of a scan: counts the steps and answers the cancel it was
// given.
class WatchedSteps : public OperationProgress {
 public:
  explicit WatchedSteps(bool cancel) : cancel_(cancel) {}
  bool CancelRequested() const override { return cancel_; }
  void Report(const char*, int) override {}
  void ScanStep(int32_t percent, int32_t filesFound) override {
    percent_ = percent;
    filesFound_ = filesFound;
    ++steps_;
  }
  int32_t percent_ = -1, filesFound_ = 0, steps_ = 0;

 private:
  bool cancel_;
};

std::string ImagePath(const std::string& stem) {
  return std::string(TORVELLIN_FIXTURE_DIR) + "/" + stem + ".img";
}

std::string ReadAll(FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[1 << 14];
  for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  return text;
}

ScanText Scan(const std::string& image, int threads, uint32_t batchRecords, bool cancel = false) {
  SetScanThreads(threads);
  SetScanBatchRecords(batchRecords);
  FILE* output = std::tmpfile();
  WatchedSteps watcher(cancel);
  ScanOptions options;
  options.output = output;
  options.progressOnChangeOnly = false;
  options.progress = &watcher;
  std::unique_ptr<ScanResult> scan = ScanVolumeFile(image.c_str(), 'D', options);
  ScanText text{};
  text.result = scan->Status();
  BuildDirectoryPaths(scan->catalog);
  FILE* rows = std::tmpfile();
  const CarveResult noFinds;
  WriteDeletedFileList(rows, {*scan, noFinds});
  text.output = ReadAll(output);
  text.rows = ReadAll(rows);
  char notes[1024];
  text.output += FormatScanNotes(scan->report, notes, sizeof(notes));
  text.blocks = scan->report.blocksSeen;
  text.percent = watcher.percent_;
  text.steps = watcher.steps_;
  text.filesFound = watcher.filesFound_;
  SetScanThreads(0);
  SetScanBatchRecords(0);
  return text;
}

// The single-thread scan's text, after checking every other against it.
ScanText ExpectSameAtEveryThreadCount(const std::string& image) {
  const ScanText single = Scan(image, 1, 0);
  EXPECT_EQ(single.result, 0) << image;
  EXPECT_GT(single.blocks, 0) << image;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int threads : {2, 3, cores > 3 ? cores : 4}) {
    for (uint32_t batch : {0u, 8u, 13u}) {
      const ScanText spread = Scan(image, threads, batch);
      const std::string where =
          image + " at " + std::to_string(threads) + " threads, batch " + std::to_string(batch);
      EXPECT_EQ(spread.result, single.result) << where;
      EXPECT_EQ(spread.blocks, single.blocks) << where;
      EXPECT_EQ(spread.percent, single.percent) << where;
      EXPECT_EQ(spread.steps, single.steps) << where;
      EXPECT_EQ(spread.filesFound, single.filesFound) << where;
      EXPECT_TRUE(spread.output == single.output) << where << ": progress lines or summary differ";
      EXPECT_TRUE(spread.rows == single.rows) << where << ": the listing differs";
    }
  }
  return single;
}

TEST(ScanThreadsTest, ListsWhatOneThreadListsOnEveryKindOfImage) {
  for (const char* stem : {"standard-4k", "standard-512", "windows-4k", "windows-64k",
                           "sector4k-4k", "demo", "mftpast-4k", "mftpast-windows-4k", "oddmft-512",
                           "oddmft-windows-512", "edges-4k", "edges-windows-4k", "edges-512",
                           "edges-sector4k", "recovery-windows-4k", "record-size-4096"}) {
    SCOPED_TRACE(stem);
    ExpectSameAtEveryThreadCount(ImagePath(stem));
  }
}

std::string RowsWritten(const ScanResult& scan, int threads, int perChunk) {
  FILE* rows = std::tmpfile();
  const CarveResult noFinds;
  WriteDeletedFileList(rows, {scan, noFinds}, threads, perChunk);
  return ReadAll(rows);
}

// The rows made in chunks on threads are those of one thread, chunks of one
// entry and of a few, on every image.
TEST(ScanThreadsTest, WritesTheSameRowsInChunksOnThreads) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (const char* stem : {"standard-4k", "windows-4k", "demo", "mftpast-4k", "edges-4k",
                           "edges-windows-4k", "recovery-windows-4k"}) {
    SCOPED_TRACE(stem);
    ScanOptions options;
    FILE* output = std::tmpfile();
    options.output = output;
    std::unique_ptr<ScanResult> scan = ScanVolumeFile(ImagePath(stem).c_str(), 'D', options);
    std::fclose(output);
    ASSERT_EQ(scan->Status(), 0);
    BuildDirectoryPaths(scan->catalog);
    const std::string single = RowsWritten(*scan, 1, 0);
    EXPECT_GT(std::count(single.begin(), single.end(), '\n'), 10);
    for (int threads : {2, 3, cores > 3 ? cores : 4})
      for (int perChunk : {1, 7})
        EXPECT_TRUE(RowsWritten(*scan, threads, perChunk) == single)
            << threads << " threads, " << perChunk << " entries per chunk";
  }
}

// A cancel already set when the scan starts stops it at its first record,
// with that record's progress line and a summary of nothing, at any count.
TEST(ScanThreadsTest, StopsAtTheSameRecordWhenCancelled) {
  const std::string image = ImagePath("windows-4k");
  const ScanText single = Scan(image, 1, 0, true);
  EXPECT_EQ(single.blocks, 0);
  EXPECT_NE(single.output.find("Deleted Files:           0\n"), std::string::npos);
  for (int threads : {2, 4}) {
    const ScanText spread = Scan(image, threads, 8, true);
    EXPECT_EQ(spread.blocks, single.blocks);
    EXPECT_EQ(spread.percent, single.percent);
    EXPECT_EQ(spread.steps, single.steps);
    EXPECT_TRUE(spread.output == single.output) << spread.output;
    EXPECT_TRUE(spread.rows == single.rows);
  }
}

// The bytes of record number of the image's MFT.
uint64_t PositionOf(const std::string& image, uint64_t number) {
  VolumeHandle volume;
  MftMap map;
  EXPECT_TRUE(OpenVolumeFile(image.c_str(), volume));
  EXPECT_TRUE(LoadMftMap(volume, map));
  CloseVolume(volume);
  uint64_t position = 0, contiguous = 0;
  EXPECT_TRUE(MftBytePosition(map, number * map.recordSize, position, contiguous));
  return position;
}

TEST(ScanThreadsTest, SkipsTheSameUnreadableRecordsAsOneThread) {
  for (ReadFaultMode mode : {ReadFaultMode::Fail, ReadFaultMode::ShortThenFail}) {
    for (const char* stem : {"windows-4k", "oddmft-512", "edges-4k"}) {
      SCOPED_TRACE(stem);
      const std::string image = ImagePath(stem);
      const uint64_t at = PositionOf(image, 30);
      SetVolumeReadFaultMode(mode);
      // A bad stretch inside a record, and three records in a row.
      std::vector<std::pair<uint64_t, uint64_t>> faults{{at + 512, at + 600}};
      for (uint64_t number = 50; number <= 52; ++number)
        faults.push_back({PositionOf(image, number) + 100, PositionOf(image, number) + 200});
      SetVolumeReadFaults(faults);
      const ScanText single = ExpectSameAtEveryThreadCount(image);
      SetVolumeReadFaults({});
      SetVolumeReadFaultMode(ReadFaultMode::Fail);
      EXPECT_NE(single.output.find("Unreadable Records:      4 (MFT records 30, 50-52)"),
                std::string::npos)
          << single.output.substr(single.output.find("Summary"));
    }
  }
}

}  // namespace
