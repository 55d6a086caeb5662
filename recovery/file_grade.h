#pragma once
// The one rule by which a listed file is graded: the list, the details pane,
// the file-type counts, Recover All and the console tool's selection all ask
// it, each with its own words for the grades.

#include "catalog.h"

enum class FileGrade {
  Good,       // no clusters to lose: resident, empty, or no first cluster kept
  Possible,   // one to three runs
  Difficult,  // four runs or more
};

// The grade of name sub of record, by the runs of the name that holds the
// record's data: a hard link is graded as the file it names.
FileGrade GradeOf(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub);
