// The console's analysis and recovery commands: the same engine calls as the
// Windows program's workers, with standard error in place of the dialogs.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "boot_sector.h"
#include "bulk_recovery.h"
#include "carve_console.h"
#include "carve_search.h"
#include "carved_recovery.h"
#include "catalog.h"
#include "commands.h"
#include "deleted_file_rows.h"
#include "file_recovery.h"
#include "name_text.h"
#include "output_path.h"
#include "recovery_analysis.h"
#include "recovery_result.h"
#include "scanned_volume_carve.h"
#include "target_volume.h"
#include "volume.h"
#include "volume_argument.h"

namespace {

// The analysis reports every sub-entry; a console line per step of the bar
// is enough.
class AnalysisConsole : public OperationProgress {
 public:
  bool CancelRequested() const override { return false; }
  void Report(const char* text, int bar) override {
    if (bar == lastBar_) return;
    lastBar_ = bar;
    std::fprintf(stderr, "%s\n", text);
  }

 private:
  int lastBar_ = -1;
};

void RunAnalysis(ScanResult& scan) {
  AnalysisConsole console;
  AnalyseRecoveryStatus(scan, &console);
}

// A recovery's progress: every line.
class RecoveryConsole : public OperationProgress {
 public:
  bool CancelRequested() const override { return false; }
  void Report(const char* text, int) override { std::fprintf(stderr, "%s\n", text); }
};

// An argument as the console shows it: UTF-8, like every other line.
std::string ArgumentText(const char* argument) {
  return PathForDisplay(PathFromSystemText(argument).c_str());
}

// One line per file that did not come back whole: where it went and why.
// context is the catalogue.
void PrintRecoveryProblem(void* context, int entry, const PathChar* path,
                          const RecoveryResult& result) {
  const auto* catalog = static_cast<const DeletedFileCatalog*>(context);
  const char* what =
      result.outcome == RecoveryOutcome::Incomplete ? "incomplete" : "could not be recovered";
  std::fprintf(stderr, "%s %s (TableID %d, SubID 0) as %s: %s\n",
               Utf8Of(catalog->NameText(catalog->Catalog()[entry].subEntries[0])).c_str(), what,
               entry, PathForDisplay(path).c_str(), DescribeRecoveryResult(result).c_str());
}

// An extension given on the command line: text of the code page on
// Windows, UTF-8 elsewhere.
NameString ExtensionArgument(const char* text) {
#ifdef _WIN32
  const PathString wide = PathFromSystemText(text);
  return NameString(NameOfWide(wide.c_str()), wide.size());
#else
  return NameFromUtf8(text);
#endif
}

// The message before the usage text: which argument is wrong and how.
__attribute__((format(printf, 2, 3))) int UsageError(const char* command, const char* format, ...) {
  std::fprintf(stderr, "torvellin-cli %s: ", command);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputs("\n\n", stderr);
  return ExitUsage;
}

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

struct RecoverAllOptions {
  bool analyse = false;
  bool allowSameVolume = false;
  bool carved = false;
};

// context is the search's result.
void PrintCarvedProblem(void* context, size_t index, const PathChar* path,
                        const RecoveryResult& result) {
  const auto* carved = static_cast<const CarveResult*>(context);
  char name[64];
  CarvedFileName(carved->files[index], name, sizeof name);
  const char* what =
      result.outcome == RecoveryOutcome::Incomplete ? "incomplete" : "could not be recovered";
  std::fprintf(stderr, "%s %s (TableID %zu, SubID %d) as %s: %s\n", name, what, index, CarvedSubId,
               PathForDisplay(path).c_str(), DescribeRecoveryResult(result).c_str());
}

// The carved files into directory, through the scan's volume; true when
// every one came out whole.
bool RecoverCarvedIntoTarget(const ScanResult& scan, CarveResult& carved, const char* directory) {
  const VolumeGeometryValues& sizes = scan.volume->VolumeGeometry();
  const CarveGeometry geometry{sizes.BytesPerCluster, sizes.BytesPerSector};
  RecoveryConsole console;
  const CarvedBulkOutcome outcome = RecoverCarvedFiles(
      scan.volume->Handle(), geometry, carved, directory, &console, PrintCarvedProblem, &carved);
  std::fprintf(stderr, "%s\n", DescribeCarvedOutcome(carved, outcome).text.c_str());
  return outcome.failed == 0 && outcome.incomplete == 0 && outcome.partial == 0;
}

// The selection flag an option sets; null for any other argument.
uint8_t* SelectionFlag(RecoverySelectionValues& selection, const char* option) {
  const struct {
    const char* option;
    uint8_t* flag;
  } flags[] = {{"--good", &selection.good},
               {"--possible", &selection.possible},
               {"--difficult", &selection.difficult},
               {"--analysed-only", &selection.analysedOnly},
               {"--with-destroyed", &selection.withDestroyedHeaders},
               {"--ext", &selection.byExtension}};
  for (const auto& known : flags)
    if (std::strcmp(option, known.option) == 0) return known.flag;
  return nullptr;
}

// Sets selection from the options after VOLUME and DIR; with no
// selection option every file is taken (the three grades together). A
// usage error names the option at fault.
bool ParseSelection(int argc, char** argv, RecoverAllOptions& options,
                    RecoverySelectionValues& selection) {
  selection = {};
  bool selected = false;
  for (int i = 0; i < argc; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--analyse") == 0) {
      options.analyse = true;
      continue;
    }
    if (std::strcmp(option, "--allow-same-volume") == 0) {
      options.allowSameVolume = true;
      continue;
    }
    if (std::strcmp(option, "--carved") == 0) {
      options.carved = true;
      selected = true;
      continue;
    }
    uint8_t* flag = SelectionFlag(selection, option);
    if (flag == nullptr) {
      UsageError("recover-all", "unknown option \"%s\"", option);
      return false;
    }
    if (flag == &selection.byExtension) {
      if (i + 1 >= argc) {
        UsageError("recover-all", "--ext needs an extension");
        return false;
      }
      constexpr size_t Room = sizeof selection.extension / sizeof(NameChar);
      const NameString extension = ExtensionArgument(argv[++i]);
      if (extension.size() >= Room) {
        UsageError("recover-all", "extension longer than %d characters",
                   static_cast<int>(Room - 1));
        return false;
      }
      extension.copy(selection.extension, extension.size());
      selection.extension[extension.size()] = 0;
    }
    *flag = 1;
    selected = true;
  }
  if (!selected) {
    selection.good = 1;
    selection.possible = 1;
    selection.difficult = 1;
  }
  return true;
}

// DIR must be there and be a directory: a missing one would fail every file.
bool CheckTargetDirectory(const char* directory) {
  struct stat info;
  if (stat(directory, &info) != 0) {
    const int error = errno;
    std::fprintf(stderr, "cannot use DIR %s: %s\n", ArgumentText(directory).c_str(),
                 std::strerror(error));
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "cannot use DIR %s: %s\n", ArgumentText(directory).c_str(),
                 std::strerror(ENOTDIR));
    return false;
  }
  return true;
}

// Every write onto the scanned volume can land on the clusters of the very
// files being recovered.
bool RefuseSameVolume(const ScanResult& scan, const char* what, const char* directory) {
  if (!IsOnScannedVolume(*scan.volume, directory)) return false;
  std::fprintf(stderr,
               "%s %s is on the volume being read: writing there can overwrite the deleted "
               "files; choose another place or give --allow-same-volume\n",
               what, ArgumentText(directory).c_str());
  return true;
}

}  // namespace

int AnalyseCommand(int argc, char** argv) {
  if (argc != 1)
    return UsageError("analyse", argc == 0 ? "VOLUME missing" : "one argument expected: VOLUME");
  if (!CheckVolumeOpens(argv[0])) return ExitVolumeFailed;
  std::unique_ptr<ScanResult> scan;
  const int status = ScanVolumeArgument(argv[0], scan);
  if (status != ExitDone) return status;
  RunAnalysis(*scan);
  const CarveResult noFinds;
  WriteDeletedFileList(stdout, {*scan, noFinds});
  return std::fflush(stdout) == 0 ? ExitDone : ExitVolumeFailed;
}

// Writing the output over the image being read would destroy the very data
// that is to be recovered.
static bool IsTheVolume(const char* volume, const char* output) {
  std::error_code error;
  return std::filesystem::equivalent(volume, output, error) && !error;
}

int RecoverCommand(int argc, char** argv) {
  bool allowSameVolume = false;
  if (argc == 5 && std::strcmp(argv[4], "--allow-same-volume") == 0) {
    allowSameVolume = true;
    --argc;
  }
  if (argc != 4) {
    if (argc == 5) return UsageError("recover", "unknown option \"%s\"", argv[4]);
    return UsageError("recover", "four arguments expected: VOLUME TABLEID SUBID OUTPUT, %d given",
                      argc);
  }
  int entry = 0, sub = 0;
  if (!ParseIndex(argv[1], entry))
    return UsageError("recover", "TABLEID is not a whole number: \"%s\"", argv[1]);
  if (!ParseIndex(argv[2], sub))
    return UsageError("recover", "SUBID is not a whole number: \"%s\"", argv[2]);
  if (argv[3][0] == 0) return UsageError("recover", "OUTPUT is empty");
  if (IsTheVolume(argv[0], argv[3])) {
    std::fprintf(stderr, "OUTPUT is the volume being read: choose another path\n");
    return ExitUsage;
  }
  if (!CheckVolumeOpens(argv[0])) return ExitVolumeFailed;
  std::unique_ptr<ScanResult> scan;
  const int status = ScanVolumeArgument(argv[0], scan);
  if (status != ExitDone) return status;
  char directory[1024];
  if (DirectoryOfPath(argv[3], directory, sizeof(directory)) && !allowSameVolume &&
      RefuseSameVolume(*scan, "OUTPUT", directory))
    return ExitVolumeFailed;
  CarveResult carved;
  if (sub == CarvedSubId) {
    const int search = RunCarveOfScan(*scan, carved);
    if (search != ExitDone) return search;
  }
  const PathString output = PathFromSystemText(argv[3]);
  const RecoveryResult result = sub == CarvedSubId
                                    ? RecoverCarvedFileOfScan(*scan, carved, entry, output.c_str())
                                    : RecoverFile(*scan, entry, sub, output.c_str());
  if (result.outcome == RecoveryOutcome::Complete) {
    std::fprintf(stderr, "File-Recovered\n");
    return ExitDone;
  }
  std::fprintf(
      stderr, "%s %s: %s\n", ArgumentText(argv[3]).c_str(),
      result.outcome == RecoveryOutcome::Incomplete ? "is incomplete" : "could not be recovered",
      DescribeRecoveryResult(result).c_str());
  return ExitVolumeFailed;
}

int RecoverAllCommand(int argc, char** argv) {
  if (argc < 2)
    return UsageError("recover-all", argc == 0 ? "VOLUME and DIR missing" : "DIR missing");
  RecoverAllOptions options;
  std::unique_ptr<BulkRecoveryJob> job(new BulkRecoveryJob);
  RecoverySelectionValues& selection = job->RecoverySelection;
  if (!ParseSelection(argc - 2, argv + 2, options, selection)) return ExitUsage;
  const char* directory = argv[1];
  if (directory[0] == 0) {
    std::fprintf(stderr, "No Target Directory Selected\n");
    return UsageError("recover-all", "DIR is empty");
  }
  // A shortened directory would name another place: refuse it instead.
  if (std::strlen(directory) >= sizeof(job->RecoveryTargetDirectory)) {
    std::fprintf(stderr, "Target directory longer than %d characters\n",
                 static_cast<int>(sizeof(job->RecoveryTargetDirectory) - 1));
    return UsageError("recover-all", "DIR is too long");
  }
  if (!CheckVolumeOpens(argv[0]) || !CheckTargetDirectory(directory)) return ExitVolumeFailed;
  std::unique_ptr<ScanResult> scan;
  const int status = ScanVolumeArgument(argv[0], scan);
  if (status != ExitDone) return status;
  if (!options.allowSameVolume && RefuseSameVolume(*scan, "DIR", directory))
    return ExitVolumeFailed;
  if (options.analyse) RunAnalysis(*scan);
  CarveResult carved;
  if (options.carved) {
    const int search = RunCarveOfScan(*scan, carved);
    if (search != ExitDone) return search;
  }
  std::strcpy(job->RecoveryTargetDirectory, directory);
  bool whole = true;
  // --carved alone takes only the finds of the search.
  const bool catalogued = selection.good || selection.possible || selection.difficult ||
                          selection.analysedOnly || selection.withDestroyedHeaders ||
                          selection.byExtension;
  if (catalogued || !options.carved) {
    ComputeRecoverAllTotal(scan->catalog, *job);
    RecoveryConsole console;
    const BulkRecoveryOutcome outcome =
        RecoverSelectedFiles(*scan, *job, &console, PrintRecoveryProblem, &scan->catalog);
    std::fprintf(stderr, "%s\n", DescribeBulkOutcome(scan->catalog, outcome).text.c_str());
    // A selection that takes no file copied nothing: no success either,
    // unless the carved files are what was asked for too.
    whole =
        (outcome.selected > 0 || options.carved) && outcome.failed == 0 && outcome.incomplete == 0;
  }
  if (options.carved && !RecoverCarvedIntoTarget(*scan, carved, directory)) whole = false;
  return whole ? ExitDone : ExitVolumeFailed;
}
