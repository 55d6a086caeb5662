// The console's analysis and recovery commands: the same engine calls as the
// Windows program's workers, with standard error in place of the dialogs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bulk_recovery.h"
#include "catalog.h"
#include "commands.h"
#include "deleted_file_rows.h"
#include "file_recovery.h"
#include "recovery_analysis.h"
#include "volume_argument.h"

namespace {

// The analysis reports every sub-entry; a console line per step of the bar
// is enough.
struct AnalysisConsole {
  int lastBar = -1;
};

void PrintAnalysisProgress(void* context, const char* text, int bar) {
  auto* console = static_cast<AnalysisConsole*>(context);
  if (bar == console->lastBar) return;
  console->lastBar = bar;
  std::fprintf(stderr, "%s\n", text);
}

void RunAnalysis() {
  AnalysisConsole console;
  AnalyseRecoveryStatus(nullptr, PrintAnalysisProgress, &console);
}

void PrintRecoveryProgress(void*, const char* text, int) { std::fprintf(stderr, "%s\n", text); }

// A whole decimal argument in the range of int.
bool ParseIndex(const char* text, int& out) {
  if (text[0] == 0) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != 0 || errno != 0 || value < -2147483647L - 1 || value > 2147483647L) return false;
  out = static_cast<int>(value);
  return true;
}

// Sets RecoverySelection from the options after VOLUME and DIR; false on an
// unknown option or a missing extension.
bool ParseSelection(int argc, char** argv, bool& analyse) {
  RecoverySelection = {};
  analyse = false;
  for (int i = 0; i < argc; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--analyse") == 0) {
      analyse = true;
    } else if (std::strcmp(option, "--good") == 0) {
      RecoverySelection.good = 1;
    } else if (std::strcmp(option, "--possible") == 0) {
      RecoverySelection.possible = 1;
    } else if (std::strcmp(option, "--difficult") == 0) {
      RecoverySelection.difficult = 1;
    } else if (std::strcmp(option, "--analysed-only") == 0) {
      RecoverySelection.analysedOnly = 1;
    } else if (std::strcmp(option, "--with-destroyed") == 0) {
      RecoverySelection.withDestroyedHeaders = 1;
    } else if (std::strcmp(option, "--ext") == 0 && i + 1 < argc &&
               std::strlen(argv[i + 1]) < sizeof(RecoverySelection.extension)) {
      RecoverySelection.byExtension = 1;
      std::strcpy(RecoverySelection.extension, argv[++i]);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int AnalyseCommand(int argc, char** argv) {
  if (argc != 1) return ExitUsage;
  const int status = ScanVolumeArgument(argv[0]);
  if (status != ExitDone) return status;
  RunAnalysis();
  WriteDeletedFileList(stdout);
  return std::fflush(stdout) == 0 ? ExitDone : ExitVolumeFailed;
}

// Writing the output over the image being read would destroy the very data
// that is to be recovered.
static bool IsTheVolume(const char* volume, const char* output) {
  std::error_code error;
  return std::filesystem::equivalent(volume, output, error) && !error;
}

int RecoverCommand(int argc, char** argv) {
  int entry = 0, sub = 0;
  if (argc != 4 || !ParseIndex(argv[1], entry) || !ParseIndex(argv[2], sub) || argv[3][0] == 0)
    return ExitUsage;
  if (IsTheVolume(argv[0], argv[3])) {
    std::fprintf(stderr, "OUTPUT is the volume being read: choose another path\n");
    return ExitUsage;
  }
  const int status = ScanVolumeArgument(argv[0]);
  if (status != ExitDone) return status;
  if (RecoverFile(entry, sub, argv[3]).outcome != RecoveryOutcome::Complete) {
    std::fprintf(stderr, "The file could not be recovered\n");
    return ExitVolumeFailed;
  }
  std::fprintf(stderr, "File-Recovered\n");
  return ExitDone;
}

int RecoverAllCommand(int argc, char** argv) {
  bool analyse = false;
  if (argc < 2 || !ParseSelection(argc - 2, argv + 2, analyse)) return ExitUsage;
  const char* directory = argv[1];
  if (directory[0] == 0) {
    std::fprintf(stderr, "No Target Directory Selected\n");
    return ExitUsage;
  }
  // A shortened directory would name another place: refuse it instead.
  if (std::strlen(directory) >= sizeof(RecoveryTargetDirectory)) {
    std::fprintf(stderr, "Target directory longer than %zu characters\n",
                 sizeof(RecoveryTargetDirectory) - 1);
    return ExitUsage;
  }
  const int status = ScanVolumeArgument(argv[0]);
  if (status != ExitDone) return status;
  if (analyse) RunAnalysis();
  std::strcpy(RecoveryTargetDirectory, directory);
  ComputeRecoverAllTotal();
  RecoverSelectedFiles(nullptr, PrintRecoveryProgress, nullptr);
  std::fprintf(stderr, "All Selected Files Recovered\n");
  return ExitDone;
}
