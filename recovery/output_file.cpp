#include "output_file.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

#ifdef _WIN32
HANDLE ToHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The directory that will hold path: what its free space is asked of.
std::wstring DirectoryOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos)
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) + L"\\" : L".\\";
  return path.substr(0, slash + 1);
}
#endif

// INVALID_HANDLE_VALUE and the POSIX "no descriptor" alike.
constexpr intptr_t NoHandle = -1;

RecoveryFailure CreateFailure(int error) {
#ifdef _WIN32
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
    return RecoveryFailure::OutputExists;
  if (error == ERROR_FILENAME_EXCED_RANGE) return RecoveryFailure::PathTooLong;
#else
  if (error == EEXIST || error == ELOOP) return RecoveryFailure::OutputExists;
  if (error == ENAMETOOLONG) return RecoveryFailure::PathTooLong;
#endif
  return RecoveryFailure::CannotCreateOutput;
}

}  // namespace

OutputFile::~OutputFile() {
  if (handle_ != NoHandle) Discard();
}

RecoveryFailure OutputFile::Create(const PathChar* path) {
#ifdef _WIN32
  // CREATE_NEW fails on any existing name, a reparse point included.
  HANDLE handle =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    systemError_ = static_cast<int>(GetLastError());
    return CreateFailure(systemError_);
  }
  handle_ = reinterpret_cast<intptr_t>(handle);
#else
  // O_EXCL makes the existence check and the creation one step, and refuses
  // a link of any kind, a dangling one included.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    systemError_ = errno;
    return CreateFailure(systemError_);
  }
  handle_ = fd;
#endif
  // Only a file this call created is ever removed again.
  path_ = path;
  return RecoveryFailure::None;
}

RecoveryFailure OutputFile::CheckFreeSpace(uint64_t bytes) {
  if (bytes == 0) return RecoveryFailure::None;
  uint64_t freeBytes = 0;
#ifdef _WIN32
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(DirectoryOf(path_).c_str(), &available, nullptr, nullptr))
    return RecoveryFailure::None;  // unknown: the writes will tell
  freeBytes = available.QuadPart;
#else
  struct statvfs target {};
  if (fstatvfs(static_cast<int>(handle_), &target) != 0) return RecoveryFailure::None;
  freeBytes = static_cast<uint64_t>(target.f_bavail) * target.f_frsize;
#endif
  return bytes > freeBytes ? RecoveryFailure::NotEnoughSpace : RecoveryFailure::None;
}

bool OutputFile::AllowHoles() {
#ifdef _WIN32
  // NTFS keeps no clusters for the unwritten stretches of a sparse file;
  // FAT and exFAT refuse the request.
  DWORD returned = 0;
  return DeviceIoControl(ToHandle(handle_), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned,
                         nullptr) != 0;
#else
  // Whether the file system keeps blocks for a stretch never written shows
  // on the fresh, empty file itself: extended, it must take no blocks.
  constexpr off_t Probe = 1 << 20;
  const int fd = static_cast<int>(handle_);
  struct stat info {};
  const bool holds = ftruncate(fd, Probe) == 0 && fstat(fd, &info) == 0 && info.st_blocks == 0;
  return ftruncate(fd, 0) == 0 && holds;
#endif
}

bool OutputFile::Skip(uint64_t size) {
#ifdef _WIN32
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(size);
  if (SetFilePointerEx(ToHandle(handle_), distance, nullptr, FILE_CURRENT)) return true;
  systemError_ = static_cast<int>(GetLastError());
#else
  if (size <= static_cast<uint64_t>(INT64_MAX) &&
      lseek(static_cast<int>(handle_), static_cast<off_t>(size), SEEK_CUR) >= 0)
    return true;
  systemError_ = errno;
#endif
  return false;
}

bool OutputFile::SetLength(uint64_t size) {
#ifdef _WIN32
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(size);
  if (SetFilePointerEx(ToHandle(handle_), position, nullptr, FILE_BEGIN) &&
      SetEndOfFile(ToHandle(handle_)))
    return true;
  systemError_ = static_cast<int>(GetLastError());
#else
  if (size <= static_cast<uint64_t>(INT64_MAX) &&
      ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0)
    return true;
  systemError_ = errno;
#endif
  return false;
}

bool OutputFile::Write(const void* data, uint64_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const uint32_t piece = size > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(size);
#ifdef _WIN32
    DWORD written = 0;
    if (!WriteFile(ToHandle(handle_), bytes, piece, &written, nullptr) || written == 0) {
      systemError_ = static_cast<int>(GetLastError());
      if (systemError_ == 0) systemError_ = ERROR_DISK_FULL;
      return false;
    }
#else
    const ssize_t written = write(static_cast<int>(handle_), bytes, piece);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      systemError_ = written < 0 ? errno : ENOSPC;
      return false;
    }
#endif
    bytes += written;
    size -= static_cast<uint64_t>(written);
  }
  return true;
}

bool OutputFile::CloseAndKeep() {
  if (handle_ == NoHandle) return false;
#ifdef _WIN32
  const bool closed = CloseHandle(ToHandle(handle_)) != 0;
  if (!closed) systemError_ = static_cast<int>(GetLastError());
#else
  const bool closed = close(static_cast<int>(handle_)) == 0;
  if (!closed) systemError_ = errno;
#endif
  handle_ = NoHandle;
  if (!closed) Discard();
  path_.clear();
  return closed;
}

void OutputFile::Discard() {
  if (handle_ != NoHandle) {
#ifdef _WIN32
    CloseHandle(ToHandle(handle_));
#else
    close(static_cast<int>(handle_));
#endif
    handle_ = NoHandle;
  }
  if (path_.empty()) return;
#ifdef _WIN32
  DeleteFileW(path_.c_str());
#else
  unlink(path_.c_str());
#endif
  path_.clear();
}
