#pragma once
// Directory paths rebuilt from the directory table after a scan. Parents are
// followed by full reference: a directory record is a name's parent only
// when the reference's sequence number is the record's (one less for a
// deleted directory record, whose sequence was raised when it was freed).
// Each directory keeps only its parent and its name; a path is put together
// when it is asked for, so memory grows with the number of directories, not
// with the square of their depth.

#include <cstdint>

#include "catalog.h"
#include "name_text.h"

// Puts the path of directory record into path, whole, and returns it: "\"
// for the root, the path from the root down for a directory whose parents
// lead there, and "MFT %i" for any other (not in the table, parents gone, or
// a reference marked stale by BuildDirectoryPaths).
const NameChar* LookupDirectoryPath(const DeletedFileCatalog& catalog, uint64_t record,
                                    NameString& path);

// The slot of the directory table whose path LookupDirectoryPath builds for
// record, or -1 when it gives the root's "\" or the fallback text instead.
// Every record of one slot gets the same path, so a caller that writes many
// paths can keep each slot's once.
int32_t PathSlotOf(const DeletedFileCatalog& catalog, uint64_t record);

// Settles, for every slot of the table, whether its parents lead to the
// root, and marks the parent reference of every catalogued name whose
// directory record now belongs to another directory (ParentReferenceStale),
// so that its lookup gives the fallback text rather than the other
// directory's path.
void BuildDirectoryPaths(DeletedFileCatalog& catalog);
