#pragma once
// Directory paths rebuilt from the directory table after a scan. Parents are
// followed by full reference: a directory record is a name's parent only
// when the reference's sequence number is the record's (one less for a
// deleted directory record, whose sequence was raised when it was freed).

#include <cstdint>

#include "name_text.h"

constexpr int DirectoryPathSize = 520;
constexpr int DirectoryNameSize = 260;

// First slot from 1 upward whose own record number equals record; copies its
// name into name (at least DirectoryNameSize units) when found.
bool FindDirectoryByRecord(uint64_t record, int32_t& slot, NameChar* name);

// Writes the path of directory record into buffer (at least
// DirectoryPathSize units): "\" for the root, the path from the root
// down for a directory whose parents lead there, and "MFT %i" for any other
// (not in the table, parents gone, or a reference marked stale by
// BuildDirectoryPaths). Returns buffer.
NameChar* LookupDirectoryPath(uint64_t record, NameChar* buffer);

// Fills the path of every slot from 1 to DirectoryCount - 1, and marks the
// parent reference of every catalogued name whose directory record now
// belongs to another directory (ParentReferenceStale), so that its lookup
// gives the fallback text rather than the other directory's path.
void BuildDirectoryPaths();
