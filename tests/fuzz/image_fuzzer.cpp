// Runs what the console's list, analyse and recover-all do on a whole volume
// image made from the fuzzer's input, and checks what can be checked cheaply:
// the listing is one clean line per name, every status a known one, every
// recovered file a plain file inside the target directory whose size is its
// catalogued size (none left behind for a failed one), and the image itself
// untouched.
//
// The input is a packed image, so that a 32 MiB fixture makes a seed of a
// few hundred KiB: the image's length in 512-byte sectors (4 bytes, little
// endian; 64 MiB at most), then pieces of a sector number (4 bytes) and that
// sector's 512 bytes. Every other sector reads as zeros. See
// make_image_seed.py for how the seeds are cut from the fixture images.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "boot_sector.h"
#include "bulk_recovery.h"
#include "catalog.h"
#include "deleted_file_rows.h"
#include "directory_paths.h"
#include "file_data.h"
#include "message.h"
#include "mft_scan.h"
#include "recovery_analysis.h"
#include "scanned_volume_carve.h"
#include "volume.h"

namespace {

constexpr size_t SectorBytes = 512;
constexpr size_t PieceBytes = 4 + SectorBytes;
constexpr uint32_t MaxImageSectors = 64 * 1024 * 1024 / SectorBytes;
// Recovery writes the catalogued sizes; beyond this the run would be spent
// writing zeros rather than finding faults.
constexpr uint64_t MaxRecoveredBytes = 8 * 1024 * 1024;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

uint32_t Read32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The scan of the input at hand.
std::unique_ptr<ScanResult> Scan;

struct WorkPaths {
  std::string root;  // holds the image and the target, nothing else
  std::string image;
  std::string target;
};

const WorkPaths& Paths() {
  static WorkPaths paths;
  if (paths.root.empty()) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    paths.root = std::string(dir) + "/torvellin-image-fuzz-" + std::to_string(getpid());
    paths.image = paths.root + "/volume.img";
    paths.target = paths.root + "/out";
    Check(mkdir(paths.root.c_str(), 0700) == 0 || errno == EEXIST);
    // The image's sectors stay in memory on /dev/shm until removed.
    std::atexit([] {
      unlink(Paths().image.c_str());
      rmdir(Paths().root.c_str());
    });
  }
  return paths;
}

// Writes the packed input out as a sparse image; false when it is no image.
bool WriteImage(const uint8_t* data, size_t size, const std::string& path) {
  if (size < 4) return false;
  const uint32_t sectors = Read32(data) < MaxImageSectors ? Read32(data) : MaxImageSectors;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool written = ftruncate(fd, static_cast<off_t>(sectors) * SectorBytes) == 0;
  for (size_t at = 4; written && at + PieceBytes <= size; at += PieceBytes) {
    const uint32_t sector = Read32(data + at);
    if (sector >= sectors) continue;
    written = pwrite(fd, data + at + 4, SectorBytes, static_cast<off_t>(sector) * SectorBytes) ==
              static_cast<ssize_t>(SectorBytes);
  }
  return close(fd) == 0 && written;
}

struct FileStamp {
  off_t size;
  blkcnt_t blocks;
  timespec modified;
};

FileStamp StampOf(const std::string& path) {
  struct stat info;
  Check(stat(path.c_str(), &info) == 0);
  return {info.st_size, info.st_blocks, info.st_mtim};
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && a.blocks == b.blocks && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

// The scan sizes its stores from the MFT's record count, which the boot
// sector's volume size and mirror position bound, not the image's length: a
// claim of a terabyte volume asks for gigabytes, which a normal build fails
// to get and handles, but ASan reports as out of memory. Such claims are
// left out.
bool ClaimsFitTheLargestImage(const std::string& path) {
  VolumeHandle volume;
  if (!OpenVolumeFile(path.c_str(), volume)) return true;
  BootSector boot;
  const bool read = ReadBootSector(volume, boot);
  CloseVolume(volume);
  if (!read) return true;
  const uint64_t largest = uint64_t{MaxImageSectors} * SectorBytes;
  return VolumeSizeOf(boot) != 0 && VolumeSizeOf(boot) <= largest && MirrorOffset(boot) <= largest;
}

// The names in a directory, without "." and "..".
std::set<std::string> NamesIn(const std::string& directory) {
  std::set<std::string> names;
  DIR* dir = opendir(directory.c_str());
  Check(dir != nullptr);
  while (const dirent* item = readdir(dir))
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
      names.insert(item->d_name);
  closedir(dir);
  return names;
}

void CheckListing() {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  Check(out != nullptr);
  const CarveResult noFinds;
  WriteDeletedFileList(out, {*Scan, noFinds});
  Check(std::fclose(out) == 0);
  int64_t rows = 0;
  for (int32_t e = 0; e < Scan->catalog.CatalogCount(); ++e)
    rows += Scan->catalog.Catalog()[e].subEntryCount;
  int64_t lines = 0;
  int tabs = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      Check(tabs == 7);  // eight cells on every line
      tabs = 0;
      ++lines;
    } else if (byte == '\t') {
      ++tabs;
    } else {
      Check(byte >= 0x20 && byte != 0x7F);  // nothing reaches a terminal raw
    }
  }
  Check(tabs == 0 && lines == rows + 1);
  std::free(text);
}

void CheckStatuses() {
  for (int32_t e = 0; e < Scan->catalog.CatalogCount(); ++e)
    for (int32_t s = 0; s < Scan->catalog.Catalog()[e].subEntryCount; ++s)
      Check(Scan->catalog.Catalog()[e].subEntries[s].RecoveryStatus <= StatusDestroyed);
}

// Follows the bulk run file by file: the progress call after each handled
// file finds the target's new names, the problem call before it says
// whether that file failed.
class RecoveryWatch : public OperationProgress {
 public:
  RecoveryWatch(const std::string& target, const BulkRecoveryJob& job)
      : target_(target), job_(job) {}
  bool CancelRequested() const override { return false; }
  void Report(const char*, int) override { CheckHandledFile(); }
  void NoteProblem(const RecoveryResult& result) {
    failed_ = result.outcome == RecoveryOutcome::Failed;
  }
  const std::set<std::string>& seen() const { return seen_; }

 private:
  void CheckHandledFile() {
    while (!IsSelectedForBulkRecovery(Scan->catalog, nextEntry_, job_.RecoverySelection)) {
      Check(nextEntry_ < Scan->catalog.CatalogCount());
      ++nextEntry_;
    }
    const int entry = nextEntry_++;
    const std::set<std::string> names = NamesIn(target_);
    Check(names.size() == seen_.size() + (failed_ ? 0 : 1));
    for (const std::string& name : names) {
      if (seen_.count(name) != 0) continue;
      struct stat info;
      Check(lstat((target_ + "/" + name).c_str(), &info) == 0);
      Check(S_ISREG(info.st_mode));
      Check(static_cast<uint64_t>(info.st_size) ==
            DataHolderOf(Scan->catalog.Catalog()[entry], 0).dataSize);
    }
    seen_ = names;
    failed_ = false;
  }

  const std::string& target_;
  const BulkRecoveryJob& job_;
  std::set<std::string> seen_;
  int nextEntry_ = 0;
  bool failed_ = false;
};

void NoteProblem(void* context, int, const char*, const RecoveryResult& result) {
  static_cast<RecoveryWatch*>(context)->NoteProblem(result);
}

void RecoverAll(const std::string& target) {
  static BulkRecoveryJob job;
  job.RecoverySelection = {};
  job.RecoverySelection.good = 1;
  job.RecoverySelection.possible = 1;
  job.RecoverySelection.difficult = 1;
  ComputeRecoverAllTotal(Scan->catalog, job);
  if (job.RecoverAllTotalBytes > MaxRecoveredBytes) return;
  Check(mkdir(target.c_str(), 0700) == 0);
  std::strcpy(job.RecoveryTargetDirectory, target.c_str());
  RecoveryWatch watch(target, job);
  const BulkRecoveryOutcome outcome = RecoverSelectedFiles(*Scan, job, &watch, NoteProblem, &watch);
  int named = 0;
  for (int32_t e = 0; e < Scan->catalog.CatalogCount(); ++e)
    named += Scan->catalog.Catalog()[e].subEntryCount > 0 ? 1 : 0;
  // Every grade is selected: every entry with a name is taken and handled.
  Check(outcome.selected == named && outcome.reached == named);
  Check(outcome.complete + outcome.incomplete + outcome.failed == named);
  Check(watch.seen().size() == static_cast<size_t>(outcome.complete + outcome.incomplete));
  for (const std::string& name : watch.seen()) Check(unlink((target + "/" + name).c_str()) == 0);
  Check(rmdir(target.c_str()) == 0);
}

}  // namespace

// A broken boot sector is the common case here, not news to anyone.
void ShowErrorMessage(const char*, const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const WorkPaths& paths = Paths();
  if (!WriteImage(data, size, paths.image) || !ClaimsFitTheLargestImage(paths.image)) return 0;
  const FileStamp before = StampOf(paths.image);

  static FILE* sink = std::fopen("/dev/null", "w");
  ScanOptions options;
  options.output = sink;
  options.progressOnChangeOnly = true;
  // As the console scans an image.
  Scan = ScanVolumeFile(paths.image.c_str(), 'I', options);
  if (Scan->Status() == 0) {
    BuildDirectoryPaths(Scan->catalog);
    CheckListing();
    AnalyseRecoveryStatus(*Scan, nullptr);
    CheckStatuses();
    RecoverAll(paths.target);
    // The free-space search reads $Bitmap and whatever the clusters hold,
    // under the sanitizers; a find always has bytes.
    CarveResult finds;
    SearchScannedVolume(*Scan, nullptr, finds);
    for (const CarvedFile& file : finds.files) Check(file.length > 0);
  }
  Scan.reset();

  Check(SameStamp(before, StampOf(paths.image)));
  // Nothing was written beside the target.
  Check(NamesIn(paths.root) == std::set<std::string>{"volume.img"});
  return 0;
}
