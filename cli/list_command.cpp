#include <cstdio>

#include "commands.h"
#include "deleted_file_rows.h"
#include "volume_argument.h"

int ListCommand(int argc, char** argv) {
  if (argc != 1) return ExitUsage;
  int status = ScanVolumeArgument(argv[0]);
  if (status != ExitDone) return status;
  WriteDeletedFileList(stdout);
  return std::fflush(stdout) == 0 ? ExitDone : ExitVolumeFailed;
}
