// Raw volume access for the native build: volume images and block devices
// opened by path. There are no drive letters here, so OpenVolume works only
// while an image path is set.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "volume.h"
#include "volume_fault.h"

namespace {
int ToFd(VolumeHandle volume) { return static_cast<int>(volume.value); }

// One read call, through the read-fault seam while a test has set it.
ssize_t ReadOnce(int fd, char* out, uint32_t size) {
  if (VolumeReadFaultsSet()) {
    const off_t position = lseek(fd, 0, SEEK_CUR);
    uint32_t deliver = size;
    if (position >= 0 && !VolumeReadFaultAllows(static_cast<uint64_t>(position), size, deliver)) {
      errno = EIO;
      return -1;
    }
    size = deliver;
  }
  return read(fd, out, size);
}
}  // namespace

bool OpenVolume(char /*driveLetter*/, VolumeHandle& out) {
  if (VolumeImagePath()[0] == 0) return false;
  return OpenVolumeFile(VolumeImagePath(), out);
}

bool OpenVolumeFile(const char* path, VolumeHandle& out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.value = fd;
  return true;
}

bool SeekVolume(VolumeHandle volume, uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return lseek(ToFd(volume), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

namespace {
ssize_t ReadOnceAt(int fd, char* out, uint32_t size, uint64_t position) {
  if (VolumeReadFaultsSet()) {
    uint32_t deliver = size;
    if (!VolumeReadFaultAllows(position, size, deliver)) {
      errno = EIO;
      return -1;
    }
    size = deliver;
  }
  return pread(fd, out, size, static_cast<off_t>(position));
}

// A short count is not the end: a block device returns the bytes before a
// bad sector first and fails only on the next call, which then fails the
// whole read. Only a read that returns nothing is the volume's end.
template <typename ReadCall>
bool ReadUntilFullOrEnd(void* buffer, uint32_t size, uint32_t& bytesRead, ReadCall readOnce) {
  bytesRead = 0;
  if (const uint32_t delay = VolumeReadDelayFor(size)) usleep(delay * 1000u);
  auto* out = static_cast<char*>(buffer);
  while (bytesRead < size) {
    const ssize_t got = readOnce(out + bytesRead, size - bytesRead, bytesRead);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    bytesRead += static_cast<uint32_t>(got);
  }
  return true;
}
}  // namespace

bool ReadVolume(VolumeHandle volume, void* buffer, uint32_t size, uint32_t& bytesRead) {
  return ReadUntilFullOrEnd(buffer, size, bytesRead, [&](char* out, uint32_t wanted, uint32_t) {
    return ReadOnce(ToFd(volume), out, wanted);
  });
}

bool ReadVolumeAt(VolumeHandle volume, uint64_t offset, void* buffer, uint32_t size,
                  uint32_t& bytesRead) {
  bytesRead = 0;
  if (offset > static_cast<uint64_t>(INT64_MAX) - size) return false;
  return ReadUntilFullOrEnd(buffer, size, bytesRead,
                            [&](char* out, uint32_t wanted, uint32_t done) {
                              return ReadOnceAt(ToFd(volume), out, wanted, offset + done);
                            });
}

void CloseVolume(VolumeHandle volume) { close(ToFd(volume)); }
