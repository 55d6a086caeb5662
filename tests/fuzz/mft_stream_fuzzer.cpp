// Scans a volume whose MFT is the fuzzer's input: a fixed boot sector (the
// first input byte picks the cluster and record size), then the input as the
// MFT's bytes from its first cluster on. Record 0, and with it the map of
// the MFT's extents, comes from the input too. Whatever it holds, the scan
// must end (refusing only a geometry whose MFT lies past the volume's end),
// stay inside its stores and give terminated names and paths, and the
// data-run reader must give runs in VCN order.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog.h"
#include "data_runs.h"
#include "directory_paths.h"
#include "file_record.h"
#include "mft_map.h"
#include "mft_scan.h"
#include "volume.h"

namespace {

// Where mkntfs puts the MFT: 16 KiB into the volume, or cluster 2.
uint64_t MftClusterFor(uint32_t clusterBytes) {
  return clusterBytes <= 8192 ? 16384 / clusterBytes : 2;
}
constexpr size_t MaxInput = 512 * 1024;

struct Geometry {
  uint8_t sectorsPerCluster;
  uint32_t clusterBytes;
  uint8_t recordByte;  // boot sector byte 64
};
const Geometry Geometries[] = {
    {8, 4096, 0xF6}, {1, 512, 0xF6}, {8, 4096, 0xF4}, {128, 65536, 0xF6}, {0xF8, 131072, 0xF6}};

std::vector<uint8_t> ImageOf(const uint8_t* data, size_t size) {
  const Geometry& geometry = Geometries[data[0] % (sizeof(Geometries) / sizeof(Geometries[0]))];
  const uint64_t mftCluster = MftClusterFor(geometry.clusterBytes);
  const uint64_t mftOffset = mftCluster * geometry.clusterBytes;
  std::vector<uint8_t> image(mftOffset + size - 1, 0);
  const char oem[] = "NTFS    ";
  std::memcpy(&image[3], oem, 8);
  image[11] = 0x00;
  image[12] = 0x02;  // 512-byte sectors
  image[13] = geometry.sectorsPerCluster;
  const uint64_t sectors = image.size() / 512;
  for (int i = 0; i < 8; ++i) image[40 + i] = static_cast<uint8_t>(sectors >> (8 * i));
  image[48] = static_cast<uint8_t>(mftCluster);
  image[56] = 1;  // the mirror, before the MFT
  image[64] = geometry.recordByte;
  std::memcpy(&image[mftOffset], data + 1, size - 1);
  return image;
}

std::string ImagePath() {
  static std::string path;
  if (path.empty()) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path = std::string(dir) + "/torvellin-mft-fuzz-" + std::to_string(getpid()) + ".img";
    // The image's sectors stay in memory on /dev/shm until removed.
    std::atexit([] { unlink(ImagePath().c_str()); });
  }
  return path;
}

// The scan of the input at hand.
std::unique_ptr<ScanResult> Scan;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckCatalogue() {
  NameString path;
  for (int32_t e = 0; e < Scan->catalog.CatalogCount(); ++e) {
    const CatalogEntry& entry = Scan->catalog.Catalog()[e];
    // A file joined from several records may hold more than one record can.
    const bool joined = entry.hasAttributeList != 0;
    Check(entry.subEntryCount > 0 && (joined || entry.subEntryCount <= MaxNamesPerRecord));
    for (int32_t s = 0; s < entry.subEntryCount; ++s) {
      const SubEntry& sub = entry.subEntries[s];
      Check(Scan->catalog.NameText(sub).size() < NameTextSize);
      Check(sub.runCount >= 0 && (joined || sub.runCount <= MaxRunsPerRecord));
      Check(NameLength(LookupDirectoryPath(Scan->catalog, sub.parentRecord, path)) == path.size());
    }
  }
}

void CheckDataRuns(const char* image) {
  VolumeHandle volume;
  MftMap map;
  if (!OpenVolumeFile(image, volume)) return;
  if (LoadMftMap(volume, map)) {
    for (int32_t e = 0; e < Scan->catalog.CatalogCount() && e < 64; ++e) {
      const FileDataRuns runs =
          ReadFileDataRuns(volume, map, Scan->catalog.Catalog()[e].subEntries[0].ownRecord,
                           Scan->catalog.Catalog()[e].sequenceNumber, 0);
      uint64_t vcn = 0;
      for (const ClusterRun& run : runs.runs) {
        Check(run.vcn == vcn);
        vcn += run.clusters;
      }
    }
  }
  CloseVolume(volume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > MaxInput) return 0;
  const std::vector<uint8_t> image = ImageOf(data, size);
  const std::string path = ImagePath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(image.data(), 1, image.size(), file);
  std::fclose(file);

  static FILE* sink = std::fopen("/dev/null", "w");
  ScanOptions options;
  options.output = sink;
  options.progressOnChangeOnly = true;
  Scan = ScanVolumeFile(path.c_str(), 'F', options);
  // An input too short to hold record 0 puts the MFT past the volume's end:
  // that geometry is refused, and nothing else may be.
  if (Scan->Status() != 0) {
    Check(Scan->report.failure == ScanFailure::BadGeometry);
  } else {
    BuildDirectoryPaths(Scan->catalog);
    CheckCatalogue();
    CheckDataRuns(path.c_str());
  }
  Scan.reset();
  return 0;
}
