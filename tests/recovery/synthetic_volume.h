#pragma once
// A small volume image in a temp file whose every cluster holds known bytes,
// and catalogue entries filled by hand, for the tests that read a volume.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "volume.h"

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
    VolumeGeometry = {bytesPerSector, sectorsPerCluster, bytesPerCluster_};
    SetVolumeImagePath(image_.c_str());
    ScanDriveLetter = 'C';
  }
  ~SyntheticVolume() { SetVolumeImagePath(nullptr); }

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
  int32_t offset;
  uint32_t length;
};

inline SubEntry MakeSubEntry(const char* name, uint64_t dataSize,
                             const std::vector<RunSpec>& runs = {}) {
  SubEntry sub{};
  std::snprintf(sub.name, sizeof(sub.name), "%s", name);
  const char* dot = nullptr;
  for (const char* p = name; *p != 0; ++p)
    if (*p == '.') dot = p;
  if (dot != nullptr) std::snprintf(sub.extension, sizeof(sub.extension), "%s", dot + 1);
  sub.dataSize = dataSize;
  for (const RunSpec& run : runs) sub.runs[sub.runCount++] = {run.offset, run.length};
  return sub;
}

// Appends an entry holding the given sub-entries; returns its index.
inline int AppendEntry(const std::vector<SubEntry>& subs, const std::vector<uint8_t>& resident = {},
                       bool isResident = false) {
  static CatalogEntry entry;
  entry = CatalogEntry{};
  for (const SubEntry& sub : subs) entry.subEntries[entry.subEntryCount++] = sub;
  for (size_t i = 0; i < resident.size() && i < sizeof(entry.residentData); ++i)
    entry.residentData[i] = resident[i];
  entry.isResident = isResident ? 1 : 0;
  AppendCatalogEntry(entry);
  return CatalogCount - 1;
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
