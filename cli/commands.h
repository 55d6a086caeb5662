#pragma once
// The subcommands of torvellin-cli. Each takes the arguments after its name
// and returns the process's exit status: 0 done, 1 the volume could not be
// opened or read or is not NTFS, 2 wrong usage, 3 (list) the scan ended but
// some MFT records could not be read.

constexpr int ExitDone = 0;
constexpr int ExitVolumeFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitRecordsUnread = 3;

// list VOLUME: the deleted-file rows of a scan, tab-separated.
int ListCommand(int argc, char** argv);

// analyse VOLUME: the rows of list after the recovery-status analysis.
int AnalyseCommand(int argc, char** argv);

// recover VOLUME TABLEID SUBID OUTPUT: copies one file out of VOLUME.
int RecoverCommand(int argc, char** argv);

// recover-all VOLUME DIR [options]: copies the selected files into DIR.
int RecoverAllCommand(int argc, char** argv);

// carve VOLUME: the rows of list, then those of the files found in the
// volume's free clusters by their contents.
int CarveCommand(int argc, char** argv);
