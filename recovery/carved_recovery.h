#pragma once
// Copying carved files out: a find's bytes, from its first cluster on, to a
// new file; and the bulk copy of a search's finds into a directory.

#include <cstdint>
#include <string>

#include "carve_search.h"
#include "output_path.h"
#include "recovery_result.h"
#include "volume.h"

// Writes the find's length bytes to outputPath (created new). Complete only
// for a find that is not partial and read whole; a partial find is written
// and reported as Incomplete with StructureBroken. Unreadable sectors are
// written as zeros in place. On Failed no output file is left.
RecoveryResult RecoverCarvedFile(VolumeHandle volume, const CarveGeometry& geometry,
                                 const CarvedFile& file, const PathChar* outputPath);

struct CarvedBulkOutcome {
  static constexpr int NamedLimit = 5;
  struct Problem {
    size_t index;
    RecoveryResult result;
  };
  int selected = 0;
  int reached = 0;
  int complete = 0;
  int partial = 0;     // written, but only what checks out
  int incomplete = 0;  // unreadable sectors zeroed
  int failed = 0;
  bool cancelled = false;
  int named = 0;
  Problem problems[NamedLimit] = {};
};

using CarvedProblemCallback = void (*)(void* context, size_t index, const PathChar* path,
                                       const RecoveryResult& result);

// Copies every find of result into directory as "f<cluster>.<ext>", or the
// next free "f<cluster> (n).<ext>": a taken name is never written through.
// Polls progress for a cancel once per file and reports to it the bytes
// done; progress and problem may be null.
CarvedBulkOutcome RecoverCarvedFiles(VolumeHandle volume, const CarveGeometry& geometry,
                                     const CarveResult& result, const char* directory,
                                     OperationProgress* progress, CarvedProblemCallback problem,
                                     void* context);

// The end message, as a bulk recovery's: "All Selected Files Recovered" only
// when every find was written whole.
struct CarvedBulkMessage {
  std::string text;
  const char* caption;
};
CarvedBulkMessage DescribeCarvedOutcome(const CarveResult& result,
                                        const CarvedBulkOutcome& outcome);
