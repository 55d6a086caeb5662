#pragma once
// The search of free clusters for files by their contents: every free
// cluster's first bytes are matched against the formats' headers, and each
// header found is followed by its format's walker to the file's end. Files
// are taken as contiguous, inside the run of free clusters where they
// start. A file found inside another's span is not listed again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "free_space.h"
#include "operation_progress.h"
#include "volume.h"

struct CarvedFile {
  uint64_t firstCluster;
  uint64_t length;        // bytes that check out
  const char* extension;  // a static text, e.g. "jpg"
  bool partial;           // the structure broke or ran into used clusters before its end
};

struct CarveResult {
  std::vector<CarvedFile> files;  // by first cluster
  uint64_t freeClusters = 0;      // searched, of the volume's
  uint64_t clustersDone = 0;
  uint64_t bytesRead = 0;
  uint64_t readCalls = 0;
  uint64_t leftOut = 0;  // finds with no room left in files
  bool readErrors = false;
  bool cancelled = false;
  bool searched = false;  // a search ran (and may have found nothing)
};

struct CarveGeometry {
  uint32_t bytesPerCluster;
  uint32_t bytesPerSector;
};

struct CarveOptions {
  uint32_t windowBytes = 8u << 20;
  // Finds kept at most; the list is reserved before the search.
  size_t maxFiles = 1u << 20;
};

// Searches the free clusters of space on volume. Polls progress (may be
// null) for a cancel every few clusters and reports to it the percentage of
// free clusters done. Allocates only before the search loop.
CarveResult SearchFreeSpace(VolumeHandle volume, const CarveGeometry& geometry,
                            const FreeSpaceMap& space, const CarveOptions& options,
                            OperationProgress* progress);

// The name the list shows for a find: "f<first cluster>.<extension>".
void CarvedFileName(const CarvedFile& file, char* buffer, size_t size);
