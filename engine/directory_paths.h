#pragma once
// Directory paths rebuilt from the directory table after a scan.

#include <cstdint>

constexpr int DirectoryPathSize = 520;
constexpr int DirectoryNameSize = 260;

// First slot from 1 upward whose own record number equals record; copies its
// name into name (at least DirectoryNameSize characters) when found.
bool FindDirectoryByRecord(uint64_t record, int32_t& slot, char* name);

// Writes the path of directory record into buffer (at least
// DirectoryPathSize characters), or "MFT %i" when it is not in the table.
// Returns buffer.
char* LookupDirectoryPath(uint64_t record, char* buffer);

// Fills the path of every slot from 1 to DirectoryCount - 1.
void BuildDirectoryPaths();
