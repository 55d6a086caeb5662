// torvellin-cli: scans an NTFS volume or image for deleted files from the
// console.
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#endif

#include "commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;  // arguments and what the command does
};

// One line per subcommand.
const Command Commands[] = {
    {"list", ListCommand, "list VOLUME                 list the deleted files found on VOLUME"},
    {"analyse", AnalyseCommand,
     "analyse VOLUME              list them after the recovery-status analysis"},
    {"carve", CarveCommand,
     "carve VOLUME                list them, then the files found by their contents\n"
     "                              in the free clusters (TableID: the find, SubID: -1)"},
    {"recover", RecoverCommand,
     "recover VOLUME TABLEID SUBID OUTPUT [--allow-same-volume]\n"
     "                              copy the file of list row TABLEID, SUBID to OUTPUT\n"
     "                              (SUBID -1: a find of carve, searched again)"},
    {"recover-all", RecoverAllCommand,
     "recover-all VOLUME DIR [OPTIONS]\n"
     "                              copy the selected files into DIR, an existing\n"
     "                              directory; the selection options are --good\n"
     "                              --possible --difficult --analysed-only\n"
     "                              --with-destroyed --ext EXT --carved, and without\n"
     "                              any of them every file is copied (not the carved);\n"
     "                              --carved adds the finds of carve; --analyse\n"
     "                              analyses first"},
};

void PrintUsage(FILE* out) {
  std::fputs("usage: torvellin-cli COMMAND ARGUMENTS\n\ncommands:\n", out);
  for (const Command& command : Commands) std::fprintf(out, "  %s\n", command.usage);
  std::fputs(
      "\nVOLUME is a volume image or device path, or on Windows a drive letter such as d:.\n"
      "Rows go to standard output, tab-separated; the scan's progress and summary go to\n"
      "standard error, with one line per file that could not be recovered whole. A target\n"
      "on the volume being read is refused unless --allow-same-volume is given.\n"
      "Exit status: 0 done, 1 the volume could not be opened or read or is not NTFS, or a\n"
      "file could not be recovered whole, or no file was selected, or the target was\n"
      "refused; 2 wrong usage; 3 for list, the scan ran to its end but some MFT records\n"
      "could not be read.\n",
      out);
}

#ifdef _WIN32
// The rows are UTF-8 on every system. A console shows UTF-8 as such only in
// its UTF-8 code page, which is set while the tool runs and given back at
// the end; a pipe or a file gets the same bytes either way.
class ConsoleInUtf8 {
 public:
  ConsoleInUtf8() {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
        !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
      return;
    saved_ = GetConsoleOutputCP();
    if (saved_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~ConsoleInUtf8() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_ != 0) SetConsoleOutputCP(saved_);
  }

 private:
  UINT saved_ = 0;
};
#endif

int Run(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return ExitDone;
  }
  if (argc >= 2) {
    for (const Command& command : Commands) {
      if (std::strcmp(argv[1], command.name) != 0) continue;
      int status = command.run(argc - 2, argv + 2);
      if (status == ExitUsage) PrintUsage(stderr);
      return status;
    }
    std::fprintf(stderr, "torvellin-cli: unknown command \"%s\"\n\n", argv[1]);
  } else {
    std::fputs("torvellin-cli: COMMAND missing\n\n", stderr);
  }
  PrintUsage(stderr);
  return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same bytes as on every other system: line feeds stay line feeds.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  ConsoleInUtf8 console;
#endif
  return Run(argc, argv);
}
