#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "deleted_file_rows.h"
#include "mft_scan.h"
#include "scan_pipeline.h"
#include "volume_argument.h"

int ListCommand(int argc, char** argv) {
  if (argc != 1) {
    // Which argument is wrong comes before the usage text.
    std::fprintf(stderr, "torvellin-cli list: %s\n\n",
                 argc == 0 ? "VOLUME missing" : "one argument expected: VOLUME");
    return ExitUsage;
  }
  if (!CheckVolumeOpens(argv[0])) return ExitVolumeFailed;
  std::unique_ptr<ScanResult> scan;
  int status = ScanVolumeArgument(argv[0], scan);
  if (status != ExitDone) return status;
  const CarveResult noFinds;
  // Catalogue entries per chunk of rows made on a thread, so that a test
  // can spread a small catalogue over many chunks.
  const char* chunk = std::getenv("TORVELLIN_LIST_CHUNK_ENTRIES");
  WriteDeletedFileList(stdout, {*scan, noFinds}, AfterScanThreads(),
                       chunk != nullptr ? std::atoi(chunk) : DefaultEntriesPerChunk);
  if (std::fflush(stdout) != 0) return ExitVolumeFailed;
  const bool missed = ScanMissedRecords(scan->report);
  LeaveScanToExit(scan);
  // The rows are what could be read; the summary names what could not.
  return missed ? ExitRecordsUnread : ExitDone;
}
