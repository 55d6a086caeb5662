// carve VOLUME: the scan's rows, then the rows of the files found by their
// contents in the free clusters that no catalogued file claims.
#include <cinttypes>
#include <cstdio>

#include "carve_console.h"
#include "commands.h"
#include "deleted_file_rows.h"
#include "mft_scan.h"
#include "scanned_volume_carve.h"
#include "volume_argument.h"

namespace {

// Writes progress to standard error, so that standard output holds nothing but the rows and can be
// redirected to a file.
class CarveConsole : public OperationProgress {
 public:
  bool CancelRequested() const override { return false; }
  void Report(const char* text, int bar) override {
    // A line per tenth is enough on a console.
    if (bar / 10 == lastBar_ / 10 && bar != 100) return;
    // Holds the last printed value, not the last reported one: after a line at 20, reports of 21
    // to 29 are dropped and 30 prints. A report of 100 passes in any case.
    lastBar_ = bar;
    std::fprintf(stderr, "Search Free Space: %d%% %s\n", bar, text);
  }

 private:
  int lastBar_ = -1;
};

}  // namespace

int RunCarveOfScan(const ScanResult& scan, CarveResult& carved) {
  CarveConsole console;
  switch (SearchScannedVolume(scan, &console, carved)) {
    case CarveStart::Ok:
      break;
    case CarveStart::CannotOpen:
      std::fprintf(stderr, "cannot open the volume to search its free space\n");
      return ExitVolumeFailed;
    case CarveStart::NoMft:
    case CarveStart::NoBitmap:
      std::fprintf(stderr, "the volume's cluster bitmap ($Bitmap) cannot be read\n");
      return ExitVolumeFailed;
  }
  const CarveResult& result = carved;
  int partial = 0;
  // Partial files are counted within the total, not beside it.
  for (const CarvedFile& file : result.files) partial += file.partial ? 1 : 0;
  std::fprintf(stderr,
               "Carved-Files: %zu (%d partial)\nFree clusters searched: %" PRIu64 " of %" PRIu64
               "\nBytes read: %" PRIu64 " in %" PRIu64 " reads\n",
               result.files.size(), partial, result.clustersDone, result.freeClusters,
               result.bytesRead, result.readCalls);
  if (result.leftOut > 0)
    std::fprintf(stderr, "Left Out: %" PRIu64 " more finds had no room\n", result.leftOut);
  // Unread clusters give only this notice; the status stays ExitDone and the finds are kept.
  if (result.readErrors) std::fprintf(stderr, "Some free clusters could not be read\n");
  return ExitDone;
}

int CarveCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "torvellin-cli carve: %s\n\n",
                 argc == 0 ? "VOLUME missing" : "one argument expected: VOLUME");
    return ExitUsage;
  }
  std::unique_ptr<ScanResult> scan;
  int status = ScanVolumeArgument(argv[0], scan);
  if (status != ExitDone) return status;
  CarveResult carved;
  // The search runs before the first row is written, so a failure here leaves standard output
  // without rows.
  status = RunCarveOfScan(*scan, carved);
  if (status != ExitDone) return status;
  WriteDeletedFileList(stdout, {*scan, carved});
  WriteCarvedFileRows(stdout, {*scan, carved});
  // Output is buffered, so a write error such as a full disk may show only at the flush; it then
  // ends in ExitVolumeFailed too.
  return std::fflush(stdout) == 0 ? ExitDone : ExitVolumeFailed;
}
