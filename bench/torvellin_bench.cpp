// Measures the engine's operations on a volume image, and the bare reads and
// copies they are compared with, one measurement per process. Every command
// prints "key=value" lines on standard error; scripts/bench collects them.
//
//   scan IMAGE OUTPUT [FOUND]     ScanVolume + BuildDirectoryPaths, standard
//                                 output to OUTPUT; FOUND lists the records of
//                                 the deleted files found
//   rescan IMAGE OUTPUT           the same, timing a second scan in the process
//   read-range IMAGE CHUNK        reads the MFT's extents in CHUNK reads
//   recover IMAGE NAME OUTPUT     RecoverFile of the deleted file NAME
//   copy-runs IMAGE NAME OUTPUT CHUNK
//                                 copies that file's clusters in CHUNK reads
//   copy-layout IMAGE NAME OUTPUT CHUNK
//                                 copies the clusters of that file's complete
//                                 runs, read again from the MFT beforehand
//   analyse IMAGE                 the recovery-status analysis
//   analyse-reads IMAGE           the analysis's reads, through one handle
//   decode IMAGE ROUNDS           the scan's per-record decode alone: every
//                                 record of the MFT held in memory, copied in
//                                 1 MiB pieces as a read would bring them and
//                                 decoded; the best of ROUNDS rounds
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "directory_paths.h"
#include "file_data.h"
#include "file_recovery.h"
#include "file_runs.h"
#include "file_signatures.h"
#include "mft_map.h"
#include "mft_scan.h"
#include "mft_stream.h"
#include "recovery_analysis.h"
#include "scan_record.h"
#include "volume.h"

namespace {

// Any letter: the volume layer opens the image set with SetVolumeImagePath.
constexpr char BenchDrive = 'B';
constexpr uint32_t MaxChunk = 1u << 20;
constexpr int MaxExtents = 4096;

alignas(4096) uint8_t ChunkBuffer[MaxChunk];
struct ByteExtent {
  uint64_t offset;
  uint64_t length;
};
ByteExtent Extents[MaxExtents];

using Clock = std::chrono::steady_clock;

// Peak resident memory of this program alone: the kernel's high-water mark
// of this address space, which, unlike the rusage figure, does not include
// the process that forked it.
long PeakResidentKib() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof(line), status) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(status);
  return kib;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "torvellin-bench: %s%s%s\n", what, detail[0] ? ": " : "", detail);
  std::exit(2);
}

uint32_t ParseChunk(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value < 512 || value > static_cast<long>(MaxChunk) || value % 512 != 0)
    Fail("chunk size must be a multiple of 512 up to 1 MiB", text);
  return static_cast<uint32_t>(value);
}

// The last scan: what the later commands recover and analyse from.
std::unique_ptr<ScanResult> Bench;

// Polled as the scan worker's progress is: never cancelled.
class NoCancel : public OperationProgress {
 public:
  bool CancelRequested() const override { return false; }
  void Report(const char*, int) override {}
};

// The scan as the scan worker runs it (the previous result let go first),
// then the directory paths.
int RunScan(FILE* output = nullptr) {
  Bench.reset();
  static NoCancel progress;
  ScanOptions options;
  options.output = output;
  options.progress = &progress;
  Bench = ScanVolume(BenchDrive, options);
  BuildDirectoryPaths(Bench->catalog);
  return Bench->Status();
}

// Scans with the progress lines thrown away: a preparation, not a figure.
void ScanQuietly() {
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) Fail("cannot open", "/dev/null");
  if (RunScan(sink) != 0) Fail("scan failed", VolumeImagePath());
  std::fclose(sink);
}

bool IsNamedFile(const SubEntry& sub) {
  NameString scratch;
  return Bench->catalog.Name(sub, scratch)[0] != 0 && !sub.isDirectory;
}

void WriteFoundRecords(const char* path) {
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) Fail("cannot write", path);
  for (int e = 0; e < Bench->catalog.CatalogCount(); ++e) {
    const CatalogEntry& entry = Bench->catalog.Catalog()[e];
    for (int s = 0; s < entry.subEntryCount; ++s) {
      if (!IsNamedFile(entry.subEntries[s])) continue;
      std::fprintf(out, "%llu\n", static_cast<unsigned long long>(entry.subEntries[s].ownRecord));
      break;
    }
  }
  std::fclose(out);
}

int CommandScan(int argc, char** argv) {
  if (argc < 1) Fail("usage", "scan IMAGE OUTPUT [FOUND]");
  // The Windows program's standard output is a file when it is redirected.
  if (std::freopen(argv[0], "w", stdout) == nullptr) Fail("cannot write", argv[0]);
  const Clock::time_point start = Clock::now();
  if (RunScan() != 0) Fail("scan failed", VolumeImagePath());
  const double seconds = SecondsSince(start);
  std::fflush(stdout);
  if (argc >= 2) WriteFoundRecords(argv[1]);
  std::fprintf(stderr, "seconds=%.6f\nblocks_seen=%d\ncatalogued=%d\ndirectories=%d\n", seconds,
               static_cast<int>(Bench->report.blocksSeen), Bench->catalog.CatalogCount(),
               Bench->catalog.DirectoryCount());
  return 0;
}

// A second scan in the same process, as when the user scans again: the
// catalogue's memory is mapped by then, so the two figures differ by the
// first scan's page faults.
int CommandRescan(int argc, char** argv) {
  if (argc < 1) Fail("usage", "rescan IMAGE OUTPUT");
  if (std::freopen(argv[0], "w", stdout) == nullptr) Fail("cannot write", argv[0]);
  if (RunScan() != 0) Fail("scan failed", VolumeImagePath());
  const Clock::time_point start = Clock::now();
  if (RunScan() != 0) Fail("scan failed", VolumeImagePath());
  std::fprintf(stderr, "seconds=%.6f\n", SecondsSince(start));
  return 0;
}

// The byte ranges the scan reads: the MFT's extents, as record 0 maps them,
// up to the bytes of its records.
int ScanExtents(VolumeHandle volume) {
  static MftMap map;
  if (!LoadMftMap(volume, map)) Fail("no MFT map", VolumeImagePath());
  uint64_t left = map.recordCount * map.recordSize;
  int count = 0;
  for (const ClusterRun& extent : map.extents) {
    if (count == MaxExtents || left == 0) break;
    const uint64_t bytes = extent.clusters * map.bytesPerCluster;
    const uint64_t take = bytes < left ? bytes : left;
    Extents[count++] = {static_cast<uint64_t>(extent.lcn) * map.bytesPerCluster, take};
    left -= take;
  }
  return count;
}

// Reads length bytes from offset in chunk-sized reads; the bytes read.
uint64_t ReadSpan(VolumeHandle volume, uint64_t offset, uint64_t length, uint32_t chunk) {
  if (!SeekVolume(volume, offset)) return 0;
  uint64_t done = 0;
  while (done < length) {
    const uint64_t left = length - done;
    const uint32_t want = left < chunk ? static_cast<uint32_t>(left) : chunk;
    uint32_t got = 0;
    if (!ReadVolume(volume, ChunkBuffer, want, got) || got == 0) break;
    done += got;
  }
  return done;
}

int CommandReadRange(int argc, char** argv) {
  if (argc < 1) Fail("usage", "read-range IMAGE CHUNK");
  const uint32_t chunk = ParseChunk(argv[0]);
  const Clock::time_point start = Clock::now();
  VolumeHandle volume;
  if (!OpenVolume(BenchDrive, volume)) Fail("cannot open", VolumeImagePath());
  const int count = ScanExtents(volume);
  uint64_t bytes = 0;
  for (int i = 0; i < count; ++i)
    bytes += ReadSpan(volume, Extents[i].offset, Extents[i].length, chunk);
  CloseVolume(volume);
  const double seconds = SecondsSince(start);
  std::fprintf(stderr, "seconds=%.6f\nbytes=%llu\nblocks=%llu\nextents=%d\n", seconds,
               static_cast<unsigned long long>(bytes),
               static_cast<unsigned long long>((bytes + 1023) / 1024), count);
  return 0;
}

struct FoundFile {
  int entry;
  int sub;
};

FoundFile FindDeletedFile(const char* name) {
  for (int e = 0; e < Bench->catalog.CatalogCount(); ++e)
    for (int s = 0; s < Bench->catalog.Catalog()[e].subEntryCount; ++s)
      if (Utf8Of(Bench->catalog.NameText(Bench->catalog.Catalog()[e].subEntries[s])) == name)
        return {e, s};
  Fail("no deleted file of that name", name);
}

void PrintFileFacts(const SubEntry& file) {
  std::fprintf(stderr, "data_size=%llu\nruns=%d\nrecord=%llu\n",
               static_cast<unsigned long long>(file.dataSize), file.runCount,
               static_cast<unsigned long long>(file.ownRecord));
}

int CommandRecover(int argc, char** argv) {
  if (argc < 2) Fail("usage", "recover IMAGE NAME OUTPUT");
  ScanQuietly();
  const FoundFile found = FindDeletedFile(argv[0]);
  const Clock::time_point start = Clock::now();
  const bool ok =
      RecoverFile(*Bench, found.entry, found.sub, argv[1]).outcome == RecoveryOutcome::Complete;
  const double seconds = SecondsSince(start);
  if (!ok) Fail("RecoverFile failed", argv[0]);
  std::fprintf(stderr, "seconds=%.6f\n", seconds);
  PrintFileFacts(Bench->catalog.Catalog()[found.entry].subEntries[found.sub]);
  return 0;
}

// Absolute first cluster of run runIndex: the sum of the signed offsets of
// runs 0 to runIndex, in 64 bits.
int64_t RunStartCluster(const SubEntry& sub, int runIndex) {
  int64_t cluster = 0;
  for (int i = 0; i <= runIndex && i < sub.runCount; ++i)
    cluster = AddClusterOffset(cluster, Bench->catalog.Runs(sub)[i].offset);
  return cluster;
}

// The bare copy of the same clusters: each run read in chunk-sized reads and
// written as read, the last cluster cut to the data size.
uint64_t CopyClusters(const SubEntry& file, VolumeHandle volume, FILE* output, uint32_t chunk) {
  const uint64_t bytesPerCluster = Bench->volume->VolumeGeometry().BytesPerCluster;
  uint64_t remaining = file.dataSize;
  for (int i = 0; i < file.runCount && remaining > 0; ++i) {
    const int64_t cluster = RunStartCluster(file, i);
    if (cluster <= 0)
      Fail("a run without a place on the volume", Utf8Of(Bench->catalog.NameText(file)).c_str());
    uint64_t left = static_cast<uint64_t>(Bench->catalog.Runs(file)[i].length) * bytesPerCluster;
    if (left > remaining) left = remaining;
    if (!SeekVolume(volume, static_cast<uint64_t>(cluster) * bytesPerCluster)) break;
    while (left > 0) {
      const uint32_t want = left < chunk ? static_cast<uint32_t>((left + 511) / 512 * 512) : chunk;
      uint32_t got = 0;
      if (!ReadVolume(volume, ChunkBuffer, want, got) || got == 0) break;
      const uint64_t keep = got < left ? got : left;
      if (std::fwrite(ChunkBuffer, 1, keep, output) != keep)
        Fail("write failed", Utf8Of(Bench->catalog.NameText(file)).c_str());
      left -= keep;
      remaining -= keep;
    }
  }
  return file.dataSize - remaining;
}

int CommandCopyRuns(int argc, char** argv) {
  if (argc < 3) Fail("usage", "copy-runs IMAGE NAME OUTPUT CHUNK");
  const uint32_t chunk = ParseChunk(argv[2]);
  ScanQuietly();
  const FoundFile found = FindDeletedFile(argv[0]);
  const SubEntry& file = Bench->catalog.Catalog()[found.entry].subEntries[found.sub];
  const Clock::time_point start = Clock::now();
  FILE* output = std::fopen(argv[1], "wb");
  if (output == nullptr) Fail("cannot write", argv[1]);
  VolumeHandle volume;
  if (!OpenVolume(BenchDrive, volume)) Fail("cannot open", VolumeImagePath());
  const uint64_t copied = CopyClusters(file, volume, output, chunk);
  CloseVolume(volume);
  if (std::fclose(output) != 0) Fail("write failed", argv[1]);
  const double seconds = SecondsSince(start);
  if (copied != file.dataSize) Fail("short copy", argv[0]);
  std::fprintf(stderr, "seconds=%.6f\n", seconds);
  PrintFileFacts(file);
  return 0;
}

// ---- The copy of a file whose runs continue in extension records ----
// The bare copy of the clusters of the file's complete runs. The runs are
// read from the MFT before the clock starts: what is timed is the copy alone.
uint64_t CopyLayoutClusters(const FileLayout& layout, VolumeHandle volume, FILE* output,
                            uint32_t chunk) {
  const uint64_t bytesPerCluster = Bench->volume->VolumeGeometry().BytesPerCluster;
  uint64_t remaining = layout.dataSize;
  for (const FileExtent& extent : layout.extents) {
    if (remaining == 0) break;
    if (extent.lcn <= 0) Fail("a run without a place on the volume", "copy-layout");
    uint64_t left = extent.clusters * bytesPerCluster;
    if (left > remaining) left = remaining;
    if (!SeekVolume(volume, static_cast<uint64_t>(extent.lcn) * bytesPerCluster)) break;
    while (left > 0) {
      const uint32_t want = left < chunk ? static_cast<uint32_t>((left + 511) / 512 * 512) : chunk;
      uint32_t got = 0;
      if (!ReadVolume(volume, ChunkBuffer, want, got) || got == 0) break;
      const uint64_t keep = got < left ? got : left;
      if (std::fwrite(ChunkBuffer, 1, keep, output) != keep) Fail("write failed", "copy-layout");
      left -= keep;
      remaining -= keep;
    }
  }
  return layout.dataSize - remaining;
}

int CommandCopyLayout(int argc, char** argv) {
  if (argc < 3) Fail("usage", "copy-layout IMAGE NAME OUTPUT CHUNK");
  const uint32_t chunk = ParseChunk(argv[2]);
  ScanQuietly();
  const FoundFile found = FindDeletedFile(argv[0]);
  FileLayout layout{};
  RecoveryFailure failure;
  LayoutSource source = LayoutSource::Catalogue;
  if (!RecoveryLayout(*Bench, found.entry, found.sub, layout, failure, &source) ||
      source != LayoutSource::Mft)
    Fail("the file's runs cannot be read again from the MFT", argv[0]);
  const Clock::time_point start = Clock::now();
  FILE* output = std::fopen(argv[1], "wb");
  if (output == nullptr) Fail("cannot write", argv[1]);
  VolumeHandle volume;
  if (!OpenVolume(BenchDrive, volume)) Fail("cannot open", VolumeImagePath());
  const uint64_t copied = CopyLayoutClusters(layout, volume, output, chunk);
  CloseVolume(volume);
  if (std::fclose(output) != 0) Fail("write failed", argv[1]);
  const double seconds = SecondsSince(start);
  if (copied != layout.dataSize) Fail("short copy", argv[0]);
  std::fprintf(stderr, "seconds=%.6f\ndata_size=%llu\nruns=%zu\n", seconds,
               static_cast<unsigned long long>(layout.dataSize), layout.extents.size());
  return 0;
}
// ---- end of the copy of a file with extension records ----

struct AnalysisCounts {
  int analysed = 0;
  int intact = 0;
  int destroyed = 0;
};

AnalysisCounts CountVerdicts() {
  AnalysisCounts counts;
  for (int e = 0; e < Bench->catalog.CatalogCount(); ++e)
    for (int s = 0; s < Bench->catalog.Catalog()[e].subEntryCount; ++s) {
      const uint16_t status = Bench->catalog.Catalog()[e].subEntries[s].RecoveryStatus;
      if (status == StatusIntact) ++counts.intact;
      if (status == StatusDestroyed) ++counts.destroyed;
    }
  counts.analysed = counts.intact + counts.destroyed;
  return counts;
}

int CommandAnalyse() {
  ScanQuietly();
  const Clock::time_point start = Clock::now();
  AnalyseRecoveryStatus(*Bench, nullptr);
  const double seconds = SecondsSince(start);
  const AnalysisCounts counts = CountVerdicts();
  std::fprintf(stderr, "seconds=%.6f\nanalysed=%d\nintact=%d\ndestroyed=%d\n", seconds,
               counts.analysed, counts.intact, counts.destroyed);
  return 0;
}

// What the analysis must read at the least: 1024 bytes at the first cluster
// of every analysable file that has one, in catalogue order, on one handle.
int CommandAnalyseReads() {
  ScanQuietly();
  const uint64_t bytesPerCluster = Bench->volume->VolumeGeometry().BytesPerCluster;
  const Clock::time_point start = Clock::now();
  VolumeHandle volume;
  if (!OpenVolume(BenchDrive, volume)) Fail("cannot open", VolumeImagePath());
  int reads = 0;
  for (int e = 0; e < Bench->catalog.CatalogCount(); ++e)
    for (int s = 0; s < Bench->catalog.Catalog()[e].subEntryCount; ++s) {
      const SubEntry& file = Bench->catalog.Catalog()[e].subEntries[s];
      char extension[64];
      NameString scratch;
      if (!AsciiOfName(Bench->catalog.Extension(file, scratch), extension, sizeof extension))
        continue;
      if (extension[0] == 0 || !IsAnalysableExtension(extension)) continue;
      if (file.runCount == 0) continue;  // resident, or a link
      const int64_t cluster = Bench->catalog.Runs(file)[0].offset;
      if (cluster <= 0) continue;
      uint32_t got = 0;
      if (SeekVolume(volume, static_cast<uint64_t>(cluster) * bytesPerCluster))
        ReadVolume(volume, ChunkBuffer, 1024, got);
      ++reads;
    }
  CloseVolume(volume);
  const double seconds = SecondsSince(start);
  std::fprintf(stderr, "seconds=%.6f\nreads=%d\n", seconds, reads);
  return 0;
}

// Every record of the volume's MFT, as the scan reads them (records that
// cannot be read are left out).
std::vector<uint8_t> ReadAllRecords(MftMap& map, uint64_t& count) {
  VolumeHandle volume;
  if (!OpenVolume(BenchDrive, volume)) Fail("cannot open", VolumeImagePath());
  CheckedGeometry geometry;
  if (!ReadCheckedGeometry(volume, geometry) || !LoadMftMap(volume, geometry, map))
    Fail("no MFT map", VolumeImagePath());
  std::vector<uint8_t> records;
  records.reserve(static_cast<size_t>(map.recordCount * map.recordSize));
  std::unique_ptr<MftRecordStream> stream(new MftRecordStream);
  stream->Begin(volume, map);
  count = 0;
  for (StreamRecord record = stream->Next(); record.kind != StreamRecord::End;
       record = stream->Next()) {
    if (record.kind != StreamRecord::Record) continue;
    records.insert(records.end(), record.data, record.data + map.recordSize);
    ++count;
  }
  CloseVolume(volume);
  return records;
}

int CommandDecode(int argc, char** argv) {
  if (argc < 1) Fail("usage", "decode IMAGE ROUNDS");
  const int rounds = std::atoi(argv[0]);
  if (rounds < 1) Fail("rounds must be 1 or more", argv[0]);
  MftMap map;
  uint64_t count = 0;
  const std::vector<uint8_t> records = ReadAllRecords(map, count);
  const uint32_t size = map.recordSize;
  const uint64_t perPiece = MaxChunk / size;
  std::unique_ptr<DecodedRecord> scratch(new DecodedRecord);
  double best = 0, bestCopy = 0;
  uint64_t kinds = 0;
  for (int round = 0; round < rounds; ++round) {
    double decode = 0, copy = 0;
    for (uint64_t first = 0; first < count; first += perPiece) {
      const uint64_t n = count - first < perPiece ? count - first : perPiece;
      const Clock::time_point copied = Clock::now();
      std::memcpy(ChunkBuffer, records.data() + first * size, n * size);
      const Clock::time_point started = Clock::now();
      for (uint64_t i = 0; i < n; ++i)
        kinds += PrepareScanRecord(ChunkBuffer + i * size, size, first + i, false, *scratch).kind;
      decode += SecondsSince(started);
      copy += std::chrono::duration<double>(started - copied).count();
    }
    if (round == 0 || decode < best) best = decode;
    if (round == 0 || copy < bestCopy) bestCopy = copy;
  }
  std::fprintf(stderr,
               "records=%llu\ndecode_seconds=%.6f\ndecode_ns_per_record=%.1f\n"
               "copy_seconds=%.6f\nkinds=%llu\n",
               static_cast<unsigned long long>(count), best,
               count > 0 ? best * 1e9 / static_cast<double>(count) : 0.0, bestCopy,
               static_cast<unsigned long long>(kinds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage", "COMMAND IMAGE ...");
  const char* command = argv[1];
  SetVolumeImagePath(argv[2]);
  int rest = argc - 3;
  char** args = argv + 3;
  int result = 0;
  if (std::strcmp(command, "scan") == 0)
    result = CommandScan(rest, args);
  else if (std::strcmp(command, "rescan") == 0)
    result = CommandRescan(rest, args);
  else if (std::strcmp(command, "read-range") == 0)
    result = CommandReadRange(rest, args);
  else if (std::strcmp(command, "recover") == 0)
    result = CommandRecover(rest, args);
  else if (std::strcmp(command, "copy-runs") == 0)
    result = CommandCopyRuns(rest, args);
  else if (std::strcmp(command, "copy-layout") == 0)
    result = CommandCopyLayout(rest, args);
  else if (std::strcmp(command, "analyse") == 0)
    result = CommandAnalyse();
  else if (std::strcmp(command, "analyse-reads") == 0)
    result = CommandAnalyseReads();
  else if (std::strcmp(command, "decode") == 0)
    result = CommandDecode(rest, args);
  else
    Fail("unknown command", command);
  std::fprintf(stderr, "peak_rss_kib=%ld\n", PeakResidentKib());
  return result;
}
