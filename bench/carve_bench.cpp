// The free-space search against the bare reads of the same clusters: scans
// IMAGE, builds the free space the search looks at, then times the search
// and a plain pass over the same free runs in 1 MiB reads, in turn, RUNS
// times each. Prints one JSON object of medians (seconds) for
// bench/carve_bench.py.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "directory_paths.h"
#include "mft_scan.h"
#include "scanned_volume_carve.h"
#include "volume.h"

namespace {

constexpr uint32_t PlainRead = 1u << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every free run read in 1 MiB pieces: the least any search of them costs.
uint64_t PlainPass(VolumeHandle volume, const FreeSpaceMap& space, const CarveGeometry& geometry,
                   uint8_t* buffer) {
  uint64_t total = 0;
  ClusterRange run{0, 0};
  for (uint64_t from = 0; space.NextFreeRun(from, run); from = run.first + run.count) {
    uint64_t position = run.first * geometry.bytesPerCluster;
    const uint64_t end = (run.first + run.count) * geometry.bytesPerCluster;
    while (position < end) {
      const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(PlainRead, end - position));
      uint32_t got = 0;
      if (!SeekVolume(volume, position) || !ReadVolume(volume, buffer, take, got) || got == 0)
        break;
      total += got;
      position += got;
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: carve-bench IMAGE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  ScanOptions options;
  options.output = quiet;
  options.progressOnChangeOnly = true;
  const std::unique_ptr<ScanResult> scan = ScanVolumeFile(argv[1], 'I', options);
  if (scan->Status() != 0) return 1;
  BuildDirectoryPaths(scan->catalog);
  const VolumeHandle volume = scan->volume->Handle();
  FreeSpaceMap space;
  CarveGeometry geometry{};
  if (FreeSpaceOfScan(*scan, space, geometry) != CarveStart::Ok) return 1;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[PlainRead]);
  std::vector<double> search, plain;
  CarveResult result;
  uint64_t plainBytes = 0;
  // One pass of each first, so that both meet a warm page cache.
  PlainPass(volume, space, geometry, buffer.get());
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    result = SearchFreeSpace(volume, geometry, space, CarveOptions{}, nullptr);
    search.push_back(Seconds(start));
    start = std::chrono::steady_clock::now();
    plainBytes = PlainPass(volume, space, geometry, buffer.get());
    plain.push_back(Seconds(start));
  }
  std::printf("{\"free_bytes\": %" PRIu64
              ", \"search_s\": %.6f, \"plain_s\": %.6f, \"search_bytes_read\": "
              "%" PRIu64 ", \"search_reads\": %" PRIu64 ", \"plain_bytes_read\": %" PRIu64
              ", \"finds\": %zu, \"runs\": %d}\n",
              space.FreeClusters() * geometry.bytesPerCluster, Median(search), Median(plain),
              result.bytesRead, result.readCalls, plainBytes, result.files.size(), runs);
  return 0;
}
