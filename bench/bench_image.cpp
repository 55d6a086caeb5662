// bench-image: makes the benchmark's volume, once in each layout.
//
//   bench-image MKNTFS_IMAGE WINDOWS_IMAGE VOLUME_MIB FILES DIRECTORIES
//               DELETE_EVERY BIG_MIB FRAGMENT_RUNS FRAGMENT_RUN_KIB
//
// The fixture tool's bulk set (FILES files in DIRECTORIES directories, every
// DELETE_EVERY-th deleted), plus three deleted files for the copy benchmark:
// a contiguous one of BIG_MIB, one on FRAGMENT_RUNS runs, placed out of
// order with a gap after each, and one of BIG_MIB on 1000 runs. The second image is a copy of the
// first whose boot sectors put the MFT mirror at cluster 2, as Windows does. Each image gets its
// manifest beside it (IMAGE without extension, plus .json).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image_builder.h"

namespace {

constexpr uint32_t ClusterSize = 4096;
constexpr uint32_t SectorSize = 512;
constexpr uint64_t WindowsMirrorCluster = 2;
constexpr size_t MirrorFieldOffset = 56;

struct Options {
  std::string mkntfsImage;
  std::string windowsImage;
  uint64_t volumeMib = 0;
  fixture::BulkOptions bulk;
  int64_t bigMib = 0;
  int fragmentRuns = 0;
  int64_t fragmentRunKib = 0;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: bench-image MKNTFS_IMAGE WINDOWS_IMAGE VOLUME_MIB FILES DIRECTORIES\n"
               "                   DELETE_EVERY BIG_MIB FRAGMENT_RUNS FRAGMENT_RUN_KIB\n");
  std::exit(2);
}

long Number(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || value <= 0) Usage();
  return value;
}

std::string ManifestPath(const std::string& image) {
  std::filesystem::path path(image);
  return path.replace_extension(".json").string();
}

// The runs of the fragmented file, relative to its region: run i lies at
// slot (i * 7) mod runs, so the walk jumps both forward and back, and every
// slot is followed by a gap as long as a run.
std::vector<fixture::Run> FragmentRuns(int runs, int64_t runClusters) {
  std::vector<fixture::Run> placed;
  for (int i = 0; i < runs; ++i) {
    const int64_t slot = (int64_t(i) * 7) % runs;
    placed.push_back({slot * 2 * runClusters, runClusters});
  }
  return placed;
}

void AddCopyFiles(fixture::ImageBuilder& builder, const Options& options) {
  const int64_t bigClusters = options.bigMib * (1 << 20) / ClusterSize;
  size_t big = builder.PlacedFile(fixture::kRootRecord, "bench-contiguous.bin", {},
                                  {{0, bigClusters}}, "bench-contiguous");
  builder.Delete(big);
  const int64_t runClusters = options.fragmentRunKib * 1024 / ClusterSize;
  size_t fragmented =
      builder.PlacedFile(fixture::kRootRecord, "bench-fragmented.bin", {},
                         FragmentRuns(options.fragmentRuns, runClusters), "bench-fragmented");
  builder.Delete(fragmented);
}

// ---- A file whose runs continue in extension records ----
// BIG_MIB on ManyRuns runs, taken from the free space low on the volume with
// a gap after each, so that no run can merge with the next and the run list
// needs an attribute list and extension records.
constexpr int ManyRuns = 1000;

void AddManyRunFile(fixture::ImageBuilder& builder, const Options& options) {
  fixture::FixtureVolume& volume = builder.volume();
  const int64_t bigClusters = options.bigMib * (1 << 20) / ClusterSize;
  const int64_t runClusters = bigClusters / ManyRuns > 0 ? bigClusters / ManyRuns : 1;
  std::vector<fixture::Run> runs;
  int64_t next = volume.cluster_count() / 16;
  for (int i = 0; i < ManyRuns; ++i) {
    const int64_t lcn = volume.FindFreeClusters(runClusters, next);
    runs.push_back({lcn, runClusters});
    next = lcn + 2 * runClusters;
  }
  const std::vector<uint8_t> content =
      fixture::Filler(size_t(runClusters * ManyRuns * ClusterSize - 37), 1000);
  size_t file =
      builder.File(fixture::kRootRecord, "bench-many-runs.bin", content, "bench-many-runs");
  volume.PlaceRuns(builder.RecordOf(file), runs, content);
  builder.DeleteAllNames(file);
}
// ---- end of the file with extension records ----

fixture::ImageFacts MakeMkntfsImage(const Options& options) {
  fixture::FormatOptions format;
  format.cluster_size = ClusterSize;
  format.sector_size = SectorSize;
  format.volume_size = options.volumeMib << 20;
  fixture::FormatImage(options.mkntfsImage, format);
  fixture::ImageFacts facts;
  fixture::FixtureVolume volume(options.mkntfsImage);
  fixture::ImageBuilder builder(volume);
  // The big files first, while the volume is empty and their regions free.
  AddCopyFiles(builder, options);
  AddManyRunFile(builder, options);
  fixture::BuildBulkSet(builder, options.bulk);
  facts.entries = builder.Finish();
  volume.ReleaseHolds();
  facts.cluster_size = volume.cluster_size();
  facts.sector_size = SectorSize;
  facts.mft_cluster = volume.mft_cluster();
  facts.mirror_cluster = volume.mirror_cluster();
  volume.Close();
  facts.image = std::filesystem::path(options.mkntfsImage).filename().string();
  return facts;
}

void PutMirrorCluster(int fd, uint64_t sectorOffset) {
  uint8_t field[8];
  for (int i = 0; i < 8; ++i) field[i] = uint8_t(WindowsMirrorCluster >> (8 * i));
  if (pwrite(fd, field, sizeof(field), off_t(sectorOffset + MirrorFieldOffset)) != 8)
    fixture::Fail("cannot write the mirror field");
}

// Copies the image with its holes: only the stretches that hold data are
// written, so a 4 GiB volume of which a few hundred MiB are used takes that
// much room in the copy too.
void CopySparse(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY);
  if (in < 0) fixture::Fail("cannot open " + from);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) fixture::Fail("cannot create " + to);
  const off_t size = lseek(in, 0, SEEK_END);
  if (size < 0 || ftruncate(out, size) != 0) fixture::Fail("cannot size " + to);
  std::vector<char> buffer(size_t(1) << 20);
  for (off_t data = lseek(in, 0, SEEK_DATA); data >= 0 && data < size;
       data = lseek(in, data, SEEK_DATA)) {
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) hole = size;
    while (data < hole) {
      const size_t want = size_t(std::min<off_t>(hole - data, off_t(buffer.size())));
      const ssize_t got = pread(in, buffer.data(), want, data);
      if (got <= 0 || pwrite(out, buffer.data(), size_t(got), data) != got)
        fixture::Fail("cannot copy " + from);
      data += got;
    }
  }
  close(in);
  if (close(out) != 0) fixture::Fail("cannot write " + to);
}

// The same volume with the mirror field of the boot sector and of its backup
// in the last sector set to cluster 2.
void MakeWindowsCopy(const Options& options, fixture::ImageFacts facts) {
  CopySparse(options.mkntfsImage, options.windowsImage);
  int fd = open(options.windowsImage.c_str(), O_RDWR);
  if (fd < 0) fixture::Fail("cannot open " + options.windowsImage);
  const uint64_t size = std::filesystem::file_size(options.windowsImage);
  PutMirrorCluster(fd, 0);
  PutMirrorCluster(fd, size - SectorSize);
  close(fd);
  facts.image = std::filesystem::path(options.windowsImage).filename().string();
  facts.layout = "windows";
  facts.mirror_cluster = WindowsMirrorCluster;
  fixture::WriteManifest(ManifestPath(options.windowsImage), facts);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10) Usage();
  Options options;
  options.mkntfsImage = argv[1];
  options.windowsImage = argv[2];
  options.volumeMib = uint64_t(Number(argv[3]));
  options.bulk.files = int(Number(argv[4]));
  options.bulk.directories = int(Number(argv[5]));
  options.bulk.delete_every = int(Number(argv[6]));
  options.bigMib = Number(argv[7]);
  options.fragmentRuns = int(Number(argv[8]));
  options.fragmentRunKib = Number(argv[9]);
  if (options.fragmentRunKib * 1024 % ClusterSize != 0) Usage();

  fixture::ImageFacts facts = MakeMkntfsImage(options);
  fixture::WriteManifest(ManifestPath(options.mkntfsImage), facts);
  MakeWindowsCopy(options, facts);
  return 0;
}
