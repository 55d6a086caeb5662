#include "file_recovery.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "boot_sector.h"
#include "catalog.h"
#include "file_data.h"
#include "volume.h"

namespace {

// The zeros of a sparse run are written in pieces of this size.
constexpr uint32_t ZeroPieceSize = 1024;

// The volume is read many read units at a time into one fixed buffer, so
// that a large file costs few calls; RecoverFile never runs twice at the same
// time. What is copied stays what one unit per read would copy.
constexpr uint32_t ReadBufferSize = 1u << 20;
alignas(4096) uint8_t ReadBuffer[ReadBufferSize];

struct CopyState {
  FILE* output;
  uint64_t remaining;  // data bytes still to be written
  bool writeFailed;
};

void Write(CopyState& copy, const void* data, uint64_t size) {
  if (size == 0) return;
  if (std::fwrite(data, 1, static_cast<size_t>(size), copy.output) != size) copy.writeFailed = true;
  copy.remaining -= size;
}

uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }

// A sparse run has no clusters on the volume: its bytes are zeros.
void WriteSparseRun(CopyState& copy, uint64_t runBytes) {
  static const uint8_t zeros[ZeroPieceSize] = {};
  uint64_t left = Min(runBytes, copy.remaining);
  while (left > 0 && !copy.writeFailed) {
    const uint64_t size = Min(left, ZeroPieceSize);
    Write(copy, zeros, size);
    left -= size;
  }
}

// The next read: the rest of the run, but no more whole units than the file
// still needs, and at most the buffer.
uint32_t NextReadSize(uint64_t runLeft, uint64_t remaining, uint32_t unit) {
  const uint64_t units = remaining / unit + (remaining % unit != 0 ? 1 : 0);
  const uint64_t needed = units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
  return static_cast<uint32_t>(Min(Min(runLeft, needed), ReadBufferSize));
}

struct UnitsRead {
  uint32_t size;  // bytes now in ReadBuffer
  bool runEnds;   // a read failed or yielded nothing
};

// Reads want bytes at the handle's position, which is position. When a large
// read fails, the same bytes are read again one unit at a time, so that the
// copy keeps every unit before the first one that cannot be read and ends the
// run there, as a copy one unit at a time would.
UnitsRead ReadUnits(VolumeHandle volume, uint64_t position, uint32_t want, uint32_t unit) {
  uint32_t got = 0;
  if (ReadVolume(volume, ReadBuffer, want, got)) return {got, got == 0};
  if (want <= unit || !SeekVolume(volume, position)) return {0, true};
  uint32_t done = 0;
  while (done < want) {
    const uint32_t piece = static_cast<uint32_t>(Min(unit, want - done));
    uint32_t n = 0;
    if (!ReadVolume(volume, ReadBuffer + done, piece, n) || n == 0) return {done, true};
    done += n;
    if (n < piece) break;
  }
  return {done, false};
}

// Copies one run's clusters, trimmed to what the file still needs, in whole
// VolumeReadUnits and less only where the run ends. A failed seek or a read
// that yields nothing ends the run early.
void CopyRun(CopyState& copy, VolumeHandle volume, uint64_t startByte, uint64_t runBytes) {
  if (!SeekVolume(volume, startByte)) return;
  const uint32_t unit = VolumeReadUnit();
  uint64_t taken = 0;
  while (taken < runBytes && copy.remaining > 0 && !copy.writeFailed) {
    const uint32_t want = NextReadSize(runBytes - taken, copy.remaining, unit);
    const UnitsRead read = ReadUnits(volume, startByte + taken, want, unit);
    const uint64_t size = Min(read.size, copy.remaining);
    Write(copy, ReadBuffer, size);
    taken += size;
    if (read.runEnds) return;
  }
}

// Byte position and byte length of run i; false when they cannot be
// positions on the volume (a negative cluster or a 64-bit overflow).
bool RunBytes(const SubEntry& file, int i, uint64_t bytesPerCluster, uint64_t& startByte,
              uint64_t& runBytes) {
  const int64_t cluster = RunStartCluster(file, i);
  runBytes = static_cast<uint64_t>(file.runs[i].length) * bytesPerCluster;
  if (cluster < 0 || bytesPerCluster == 0) return false;
  if (static_cast<uint64_t>(cluster) > UINT64_MAX / bytesPerCluster) return false;
  startByte = static_cast<uint64_t>(cluster) * bytesPerCluster;
  return true;
}

void CopyRuns(CopyState& copy, const SubEntry& file) {
  const uint64_t bytesPerCluster = VolumeGeometry.BytesPerCluster;
  const int runCount = file.runCount;
  VolumeHandle volume;
  const bool volumeOpen = OpenVolume(ScanDriveLetter, volume);
  for (int i = 0; i < runCount && copy.remaining > 0 && !copy.writeFailed; ++i) {
    uint64_t startByte = 0, runBytes = 0;
    if (file.runs[i].offset == 0) {
      WriteSparseRun(copy, static_cast<uint64_t>(file.runs[i].length) * bytesPerCluster);
    } else if (volumeOpen && RunBytes(file, i, bytesPerCluster, startByte, runBytes)) {
      CopyRun(copy, volume, startByte, runBytes);
    }
  }
  if (volumeOpen) CloseVolume(volume);
}

}  // namespace

RecoveryResult RecoverFile(int entry, int sub, const char* outputPath) {
  if (entry < 0 || entry >= CatalogCount) return RecoveryFailed(RecoveryFailure::NoSuchFile);
  const CatalogEntry& record = Catalog[entry];
  // A slot past the sub-entry count holds no file: copying it would report
  // an empty file as recovered.
  if (sub < 0 || sub >= record.subEntryCount) return RecoveryFailed(RecoveryFailure::NoSuchFile);
  const SubEntry& file = DataHolderOf(record, sub);

  CopyState copy{std::fopen(outputPath, "wb"), file.dataSize, false};
  if (copy.output == nullptr) return RecoveryFailed(RecoveryFailure::CannotCreateOutput, errno);

  // A resident file is whole with the bytes its record held.
  const bool resident = record.isResident && file.runCount == 0;
  if (resident)
    Write(copy, record.residentData, Min(file.dataSize, record.residentSize));
  else
    CopyRuns(copy, file);

  const bool closed = std::fclose(copy.output) == 0;
  const bool complete = resident || copy.remaining == 0;
  if (closed && complete && !copy.writeFailed)
    return {RecoveryOutcome::Complete, RecoveryFailure::None, 0, 0};
  std::remove(outputPath);
  return RecoveryFailed(complete ? RecoveryFailure::WriteFailed
                                 : RecoveryFailure::CannotReadVolume);
}
