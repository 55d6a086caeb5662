#pragma once
// A small volume image in a temp file whose every cluster holds known bytes,
// and catalogue entries filled by hand, for the tests that read a volume.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "catalog_builder.h"
#include "mft_scan.h"
#include "output_path.h"
#include "scanned_volume.h"
#include "volume.h"

// The scan the recovery tests recover from: entries made by hand over a
// pattern volume, or the real scan of a fixture image (UseScan).
inline std::unique_ptr<ScanResult>& TestScanSlot() {
  static std::unique_ptr<ScanResult> scan(new ScanResult);
  return scan;
}
inline ScanResult& TestScan() { return *TestScanSlot(); }
inline void UseScan(std::unique_ptr<ScanResult> scan) { TestScanSlot() = std::move(scan); }

// A geometry set by hand for a volume whose boot sector is not read: the
// sector and cluster sizes, nothing else.
inline CheckedGeometry GeometryOfSizes(uint32_t bytesPerSector, uint32_t bytesPerCluster) {
  CheckedGeometry geometry{};
  geometry.fault = GeometryFault::None;
  geometry.bytesPerSector = bytesPerSector;
  geometry.bytesPerCluster = bytesPerCluster;
  geometry.recordSize = MftRecordSize;
  geometry.bootRecordSize = MftRecordSize;
  return geometry;
}

// The test scan's volume becomes the image at path, read with these sizes
// and no MFT (a pattern image has none); false when it cannot be opened.
inline bool OpenTestVolume(const std::string& path, uint32_t bytesPerSector,
                           uint32_t bytesPerCluster) {
  VolumeHandle handle;
  if (!OpenVolumeFile(path.c_str(), handle)) {
    TestScan().volume.reset();
    return false;
  }
  TestScan().volume.reset(new ScannedVolume(handle, 'C', path.c_str(),
                                            GeometryOfSizes(bytesPerSector, bytesPerCluster)));
  return true;
}

// The byte at offset i of cluster c: differs between neighbouring clusters
// and along a cluster, so a misplaced or shifted read shows.
inline uint8_t PatternByte(uint64_t cluster, uint64_t i) {
  return static_cast<uint8_t>(cluster * 31 + i * 7 + (i >> 8) * 3 + 1);
}

class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& tag) {
    // ctest runs each test in its own process, many at once: the name must
    // differ between processes too.
    static const std::string run =
        std::to_string(std::random_device{}()) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("torvellin-recovery-" + tag + "-" + run + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class SyntheticVolume {
 public:
  SyntheticVolume(const ScratchDirectory& dir, uint32_t bytesPerSector, uint32_t sectorsPerCluster,
                  uint64_t clusters)
      : image_(dir.File("volume.img")), bytesPerCluster_(bytesPerSector * sectorsPerCluster) {
    std::ofstream out(image_, std::ios::binary);
    std::vector<char> cluster(bytesPerCluster_);
    for (uint64_t c = 0; c < clusters; ++c) {
      for (uint32_t i = 0; i < bytesPerCluster_; ++i)
        cluster[i] = static_cast<char>(PatternByte(c, i));
      out.write(cluster.data(), static_cast<std::streamsize>(cluster.size()));
    }
    out.close();
    OpenTestVolume(image_, bytesPerSector, bytesPerCluster_);
  }
  ~SyntheticVolume() { TestScan().volume.reset(); }

  // The bytes the volume holds in clusters [first, first + count).
  std::vector<uint8_t> Clusters(uint64_t first, uint64_t count) const {
    std::vector<uint8_t> bytes;
    for (uint64_t c = first; c < first + count; ++c)
      for (uint32_t i = 0; i < bytesPerCluster_; ++i) bytes.push_back(PatternByte(c, i));
    return bytes;
  }
  uint32_t bytesPerCluster() const { return bytesPerCluster_; }
  const std::string& image() const { return image_; }

 private:
  std::string image_;
  uint32_t bytesPerCluster_;
};

struct RunSpec {
  int64_t offset;
  uint64_t length;
};

// The names and runs of hand-made sub-entries live as long as the test
// process, as the catalogue's own stores do. name is UTF-8.
inline NameDraft MakeSubEntry(const char* name, uint64_t dataSize,
                              const std::vector<RunSpec>& runs = {}) {
  static std::deque<NameString> names;
  static std::deque<std::vector<RunEntry>> runLists;
  names.emplace_back(NameFromUtf8(name));
  runLists.emplace_back();
  for (const RunSpec& run : runs) runLists.back().push_back({run.offset, run.length});
  NameDraft sub{};
  sub.name = names.back().c_str();
  sub.extensionLength = ExtensionLengthOf(sub.name);
  sub.dataSize = dataSize;
  sub.runs = runLists.back().data();
  sub.runCount = static_cast<int32_t>(runLists.back().size());
  return sub;
}

// Room in the test scan's catalogue, made before its first entry.
inline void EnsureCatalogRoom() {
  if (TestScan().catalog.CatalogCount() == 0) ReserveCatalogFor(TestScan().catalog, 1 << 16);
}

// Appends an entry holding the given sub-entries; returns its index.
inline int AppendEntry(const std::vector<NameDraft>& subs,
                       const std::vector<uint8_t>& resident = {}, bool isResident = false) {
  EnsureCatalogRoom();
  std::vector<NameDraft> names = subs;
  EntryDraft entry{};
  entry.subEntries = names.empty() ? nullptr : names.data();
  entry.subEntryCount = static_cast<int32_t>(names.size());
  entry.residentData = resident.empty() ? nullptr : resident.data();
  entry.residentSize = static_cast<uint32_t>(resident.size());
  entry.isResident = isResident ? 1 : 0;
  TestScan().catalog.AppendCatalogEntry(entry);
  return TestScan().catalog.CatalogCount() - 1;
}

// A test's path (UTF-8) as the recovery takes paths.
inline PathString OutputPathOf(const std::string& path) {
  return std::filesystem::u8path(path).native();
}

inline std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
