#include "file_grade.h"

#include "file_data.h"

namespace {

// Beyond this many runs a file is scattered enough that a later file is
// likely to have taken one of its pieces.
constexpr int32_t MostRunsOfPossible = 3;

}  // namespace

FileGrade GradeOf(const DeletedFileCatalog& catalog, const CatalogEntry& record, int sub) {
  const SubEntry& data = DataHolderOf(record, sub);
  if (data.runCount <= 0 || catalog.Runs(data)[0].offset == 0) return FileGrade::Good;
  return data.runCount <= MostRunsOfPossible ? FileGrade::Possible : FileGrade::Difficult;
}
