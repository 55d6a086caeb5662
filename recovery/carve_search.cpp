/*
 * Visits the runs of free clusters in order and matches the first bytes of each cluster that no
 * earlier find covers; the walker those bytes select then measures the file. SearchFreeSpace owns
 * the result, the read window and the progress reporter, while RunSearch holds references to them
 * and adds to the result run by run. Search bounds the window to its run before it reads a header.
 * A cancel ends the loop but keeps the finds made so far.
 */
#include "carve_search.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "carve_formats.h"
#include "volume_window.h"

namespace {

// Counted in loop turns: a find that skips 1000 clusters is one turn.
constexpr uint64_t PollEveryClusters = 4096;

class SearchProgress {
 public:
  SearchProgress(OperationProgress* progress, uint64_t total)
      : progress_(progress), total_(total) {}
  // Passes on changes of percentage only, so the count of files in the text can lag behind until
  // the next step.
  void Report(uint64_t done, size_t found) {
    if (progress_ == nullptr) return;
    const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    if (percent == last_) return;
    last_ = percent;
    char text[64];
    std::snprintf(text, sizeof text, "Files Found: %zu", found);
    progress_->Report(text, percent > 100 ? 100 : percent);
  }
  bool Cancelled() const { return progress_ != nullptr && progress_->CancelRequested(); }

 private:
  OperationProgress* progress_;
  uint64_t total_;
  int last_ = -1;
};

// The first bytes of the cluster at position, zero past what can be read.
bool HeaderAt(VolumeWindow& window, uint64_t position, uint8_t* header) {
  uint32_t got = 0;
  const uint8_t* bytes = window.View(position, CarveHeaderBytes, got);
  if (bytes == nullptr) return false;
  std::memcpy(header, bytes, got);
  if (got < CarveHeaderBytes) std::memset(header + got, 0, CarveHeaderBytes - got);
  return true;
}

struct RunSearch {
  VolumeWindow& window;
  const CarveGeometry& geometry;
  CarveResult& result;
  size_t capacity;
  SearchProgress& progress;

  bool Cancelled() const { return progress.Cancelled(); }

  // Finds past the capacity are only counted, so the reserved vector never grows during the
  // search.
  void Keep(uint64_t cluster, const WalkResult& walk) {
    if (result.files.size() >= capacity) {
      ++result.leftOut;
      return;
    }
    result.files.push_back({cluster, walk.length, walk.extension, !walk.ended});
  }

  // Searches one run of free clusters; false once cancelled.
  bool Search(const ClusterRange& run) {
    // Free space of many small runs: each run is a poll of its own.
    if (Cancelled()) return false;
    const uint64_t bpc = geometry.bytesPerCluster;
    // Bounds both the window and the walker's reader, so a file is never followed into used
    // clusters.
    const uint64_t runEnd = (run.first + run.count) * bpc;
    window.SetReadEnd(runEnd);
    window.Drop();
    uint8_t header[CarveHeaderBytes];
    uint64_t cluster = run.first;
    const uint64_t last = run.first + run.count;
    uint64_t sincePoll = 0;
    while (cluster < last) {
      if (++sincePoll >= PollEveryClusters) {
        sincePoll = 0;
        if (Cancelled()) return false;
        progress.Report(result.clustersDone + (cluster - run.first), result.files.size());
      }
      const uint64_t position = cluster * bpc;
      FormatWalker walker = HeaderAt(window, position, header) ? WalkerForHeader(header) : nullptr;
      WalkResult walk;
      if (walker != nullptr) {
        CarveReader file(window, position, runEnd - position);
        if (walker(file, walk) && walk.length > 0) {
          Keep(cluster, walk);
          // What the find covers is its own; nothing inside it is listed.
          const uint64_t clusters = (walk.length + bpc - 1) / bpc;
          // Rounded up to whole clusters: 10000 bytes in clusters of 4096 take 3, so after a find
          // at cluster 5 the search resumes at 8.
          cluster += std::max<uint64_t>(clusters, 1);
          continue;
        }
      }
      ++cluster;
    }
    // Reached by finished runs only; the clusters of a cancelled run stay out of the total.
    result.clustersDone += run.count;
    return true;
  }
};

}  // namespace

CarveResult SearchFreeSpace(VolumeHandle volume, const CarveGeometry& geometry,
                            const FreeSpaceMap& space, const CarveOptions& options,
                            OperationProgress* progress) {
  CarveResult result;
  result.searched = true;
  result.freeClusters = space.FreeClusters();
  if (geometry.bytesPerCluster == 0) return result;
  // A find takes at least one cluster, so there can be no more finds than free clusters, and a
  // small volume reserves little.
  const size_t capacity = static_cast<size_t>(
      std::min<uint64_t>(options.maxFiles, std::max<uint64_t>(result.freeClusters, 1)));
  result.files.reserve(capacity);
  VolumeWindow window(volume, geometry.bytesPerSector, options.windowBytes);
  SearchProgress reporter(progress, result.freeClusters);
  RunSearch search{window, geometry, result, capacity, reporter};
  ClusterRange run{0, 0};
  for (uint64_t from = 0; space.NextFreeRun(from, run); from = run.first + run.count) {
    if (!search.Search(run)) {
      result.cancelled = true;
      break;
    }
  }
  reporter.Report(result.clustersDone, result.files.size());
  result.bytesRead = window.BytesRead();
  result.readCalls = window.ReadCalls();
  result.readErrors = window.ReadFailed();
  return result;
}

void CarvedFileName(const CarvedFile& file, char* buffer, size_t size) {
  std::snprintf(buffer, size, "f%" PRIu64 ".%s", file.firstCluster, file.extension);
}
