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

struct CarveConsole {
  int lastBar = -1;
};

void PrintCarveProgress(void* context, const char* text, int bar) {
  auto* console = static_cast<CarveConsole*>(context);
  // A line per tenth is enough on a console.
  if (bar / 10 == console->lastBar / 10 && bar != 100) return;
  console->lastBar = bar;
  std::fprintf(stderr, "Search Free Space: %d%% %s\n", bar, text);
}

}  // namespace

int RunCarveOfScan() {
  CarveConsole console;
  switch (SearchScannedVolume(nullptr, PrintCarveProgress, &console, LastCarveResult)) {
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
  const CarveResult& result = LastCarveResult;
  int partial = 0;
  for (const CarvedFile& file : result.files) partial += file.partial ? 1 : 0;
  std::fprintf(stderr,
               "Carved-Files: %zu (%d partial)\nFree clusters searched: %" PRIu64 " of %" PRIu64
               "\nBytes read: %" PRIu64 " in %" PRIu64 " reads\n",
               result.files.size(), partial, result.clustersDone, result.freeClusters,
               result.bytesRead, result.readCalls);
  if (result.leftOut > 0)
    std::fprintf(stderr, "Left Out: %" PRIu64 " more finds had no room\n", result.leftOut);
  if (result.readErrors) std::fprintf(stderr, "Some free clusters could not be read\n");
  return ExitDone;
}

int CarveCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "torvellin-cli carve: %s\n\n",
                 argc == 0 ? "VOLUME missing" : "one argument expected: VOLUME");
    return ExitUsage;
  }
  int status = ScanVolumeArgument(argv[0]);
  if (status != ExitDone) return status;
  status = RunCarveOfScan();
  if (status != ExitDone) return status;
  WriteDeletedFileList(stdout);
  WriteCarvedFileRows(stdout);
  return std::fflush(stdout) == 0 ? ExitDone : ExitVolumeFailed;
}
