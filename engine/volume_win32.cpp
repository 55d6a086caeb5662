// Raw volume access through the Win32 file functions.
#include <windows.h>
// winternl.h needs the types of windows.h.
#include <winternl.h>

#include <cstdio>

#include "volume.h"
#include "volume_fault.h"

namespace {
// read-only | hidden | system | archive | normal | temporary | offline: no
// file-flag bits, so the handle does buffered, synchronous reads.
constexpr DWORD VolumeOpenAttributes = 4519;

HANDLE ToHandle(VolumeHandle volume) { return reinterpret_cast<HANDLE>(volume.value); }

bool OpenPath(const char* path, VolumeHandle& out) {
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, VolumeOpenAttributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  out.value = reinterpret_cast<intptr_t>(handle);
  return true;
}
}  // namespace

bool OpenVolume(char driveLetter, VolumeHandle& out) {
  if (VolumeImagePath()[0] != 0) return OpenPath(VolumeImagePath(), out);
  char devicePath[16];
  std::snprintf(devicePath, sizeof(devicePath), "\\\\.\\%c:", driveLetter);
  return OpenPath(devicePath, out);
}

bool OpenVolumeFile(const char* path, VolumeHandle& out) { return OpenPath(path, out); }

bool SeekVolume(VolumeHandle volume, uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  // A low half of 0xFFFFFFFF is a valid answer; only the error code tells.
  SetLastError(NO_ERROR);
  DWORD low =
      SetFilePointer(ToHandle(volume), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

namespace {
// Where the next read of volume begins; false when the system cannot say.
bool CurrentPosition(VolumeHandle volume, uint64_t& position) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(ToHandle(volume), 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  position = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
  return true;
}

// One read call, through the read-fault seam while a test has set it.
bool ReadOnce(VolumeHandle volume, char* out, uint32_t size, DWORD& got) {
  got = 0;
  uint64_t position = 0;
  if (VolumeReadFaultsSet() && CurrentPosition(volume, position)) {
    uint32_t deliver = size;
    if (!VolumeReadFaultAllows(position, size, deliver)) {
      SetLastError(ERROR_CRC);
      return false;
    }
    size = deliver;
  }
  return ReadFile(ToHandle(volume), out, size, &got, nullptr) != 0;
}

}  // namespace

bool ReadVolume(VolumeHandle volume, void* buffer, uint32_t size, uint32_t& bytesRead) {
  bytesRead = 0;
  if (const uint32_t delay = VolumeReadDelayFor(size)) Sleep(delay);
  auto* out = static_cast<char*>(buffer);
  // A short count is not the end of the volume: the rest is asked for
  // again, and only a read that returns nothing ends it.
  while (bytesRead < size) {
    DWORD got = 0;
    if (!ReadOnce(volume, out + bytesRead, size - bytesRead, got)) return false;
    if (got == 0) break;
    bytesRead += got;
  }
  return true;
}

namespace {
// The system's own read at a position: ReadFile with an OVERLAPPED also
// reads at a position, but Wine then reports each read's completion to its
// server, a round trip (12 us) that costs more than the read itself.
using NtReadFileCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK,
                                        PVOID, ULONG, PLARGE_INTEGER, PULONG);
constexpr NTSTATUS EndOfFileStatus = static_cast<NTSTATUS>(0xC0000011);

NtReadFileCall SystemReadAt() {
  static const NtReadFileCall call = reinterpret_cast<NtReadFileCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtReadFile")));
  return call;
}

// One read call at position, through the read-fault seam while a test has
// set it. The handle is synchronous: the call returns once the read is done.
bool ReadOnceAt(VolumeHandle volume, char* out, uint32_t size, uint64_t position, DWORD& got) {
  got = 0;
  if (VolumeReadFaultsSet()) {
    uint32_t deliver = size;
    if (!VolumeReadFaultAllows(position, size, deliver)) {
      SetLastError(ERROR_CRC);
      return false;
    }
    size = deliver;
  }
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(position);
  if (const NtReadFileCall call = SystemReadAt()) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        call(ToHandle(volume), nullptr, nullptr, nullptr, &io, out, size, &at, nullptr);
    if (status == EndOfFileStatus) return true;
    if (status < 0) return false;
    got = static_cast<DWORD>(io.Information);
    return true;
  }
  OVERLAPPED overlapped{};
  overlapped.Offset = at.LowPart;
  overlapped.OffsetHigh = static_cast<DWORD>(at.HighPart);
  if (ReadFile(ToHandle(volume), out, size, &got, &overlapped) != 0) return true;
  // A read that begins at or past the end is the end, not a failure.
  return GetLastError() == ERROR_HANDLE_EOF;
}
}  // namespace

bool ReadVolumeAt(VolumeHandle volume, uint64_t offset, void* buffer, uint32_t size,
                  uint32_t& bytesRead) {
  bytesRead = 0;
  // Positions with the top bit set are no positions to the system (some of
  // them name the handle's own); a seek there fails too.
  if (offset > static_cast<uint64_t>(INT64_MAX) - size) return false;
  if (const uint32_t delay = VolumeReadDelayFor(size)) Sleep(delay);
  auto* out = static_cast<char*>(buffer);
  while (bytesRead < size) {
    DWORD got = 0;
    if (!ReadOnceAt(volume, out + bytesRead, size - bytesRead, offset + bytesRead, got))
      return false;
    if (got == 0) break;
    bytesRead += got;
  }
  return true;
}

void CloseVolume(VolumeHandle volume) { CloseHandle(ToHandle(volume)); }
