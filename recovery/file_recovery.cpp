#include "file_recovery.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "boot_sector.h"
#include "catalog.h"
#include "file_data.h"
#include "file_runs.h"
#include "output_file.h"
#include "volume.h"

namespace {

// The file moves through one buffer of this size: few calls for a large
// file, constant memory for any size.
constexpr uint64_t CopyChunkSize = 1u << 20;

uint64_t UnitsFor(uint64_t value, uint64_t unit) { return value / unit + (value % unit != 0); }
uint64_t RoundUp(uint64_t value, uint64_t unit) { return UnitsFor(value, unit) * unit; }

RecoveryResult Complete(uint64_t unreadableBytes) {
  if (unreadableBytes > 0)
    return {RecoveryOutcome::Incomplete, RecoveryFailure::None, unreadableBytes, 0};
  return {RecoveryOutcome::Complete, RecoveryFailure::None, 0, 0};
}

// Copies the file's data size bytes, every byte at its own offset. Holes are
// skipped where the output can hold them, and written as zeros otherwise.
bool CancelledBy(OperationProgress* progress) {
  return progress != nullptr && progress->CancelRequested();
}

void Report(OperationProgress* progress, uint64_t done, uint64_t total) {
  if (progress != nullptr) progress->CopyStep(done, total);
}

RecoveryResult CopyClusters(const FileLayout& layout, const ScannedVolume& volume,
                            OutputFile& output, bool leaveHoles, OperationProgress* progress) {
  FileDataReader reader(layout, volume);
  if (!reader.Usable()) return RecoveryFailed(RecoveryFailure::RunsIncomplete);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[CopyChunkSize]);
  const uint32_t bytesPerSector = volume.VolumeGeometry().BytesPerSector;
  const uint64_t sector = bytesPerSector >= 512 ? bytesPerSector : 512;
  DataReadStats stats;
  bool skipped = false;
  for (uint64_t offset = 0; offset < layout.dataSize;) {
    const FileStretch stretch = StretchAt(layout, offset);
    if (stretch.length == 0) return RecoveryFailed(RecoveryFailure::RunsIncomplete);
    const uint64_t end = offset + stretch.length;
    if (stretch.hole && leaveHoles) {
      if (!output.Skip(stretch.length))
        return RecoveryFailed(RecoveryFailure::WriteFailed, output.systemError());
      skipped = true;
      offset = end;
      continue;
    }
    while (offset < end) {
      const uint64_t size = std::min(CopyChunkSize, end - offset);
      // Reads stay whole sectors; the last one is cut when written.
      reader.Read(offset, buffer.get(), RoundUp(size, sector), layout.dataSize, stats);
      if (stats.pastVolumeEnd) return RecoveryFailed(RecoveryFailure::RunsIncomplete);
      if (CancelledBy(progress)) return RecoveryFailed(RecoveryFailure::Cancelled);
      if (!output.Write(buffer.get(), size))
        return RecoveryFailed(RecoveryFailure::WriteFailed, output.systemError());
      offset += size;
      Report(progress, offset, layout.dataSize);
    }
  }
  // A file that ends in a hole is as long as its data size all the same.
  if (skipped && !output.SetLength(layout.dataSize))
    return RecoveryFailed(RecoveryFailure::WriteFailed, output.systemError());
  return Complete(stats.unreadableBytes);
}

RecoveryResult WriteResident(const FileLayout& layout, OutputFile& output) {
  const uint64_t size =
      layout.dataSize < layout.residentSize ? layout.dataSize : layout.residentSize;
  if (size > 0 && !output.Write(layout.residentData, size))
    return RecoveryFailed(RecoveryFailure::WriteFailed, output.systemError());
  return Complete(0);
}

// What can be known before anything is written: the file is readable here.
RecoveryFailure CheckLayout(const FileLayout& layout) {
  if ((layout.dataFlags & DataEncrypted) != 0) return RecoveryFailure::Encrypted;
  // The unnamed $DATA of such a file is a sparse stand-in: copied, it would
  // be the right size and hold nothing.
  if (layout.reparseTag == WofReparseTag) return RecoveryFailure::WofCompressed;
  if (layout.resident) return RecoveryFailure::None;
  const uint64_t bytesPerCluster = layout.bytesPerCluster;
  const uint64_t clusters = ExtentClusters(layout);
  if (layout.dataSize == 0) return RecoveryFailure::None;
  if (bytesPerCluster == 0 ||
      clusters < RoundUp(layout.dataSize, bytesPerCluster) / bytesPerCluster)
    return RecoveryFailure::RunsIncomplete;
  return RecoveryFailure::None;
}

RecoveryResult CopyInto(const FileLayout& layout, const PathChar* outputPath,
                        const ScannedVolume* volume, OperationProgress* progress) {
  OutputFile output;
  RecoveryFailure failure = output.Create(outputPath);
  // Only the bytes that take space on the target count, where it can hold
  // the file's holes as holes.
  const uint64_t dataBytes = volume == nullptr ? layout.dataSize : DataBytesOf(layout);
  const bool leaveHoles =
      failure == RecoveryFailure::None && dataBytes < layout.dataSize && output.AllowHoles();
  if (failure == RecoveryFailure::None)
    failure = output.CheckFreeSpace(leaveHoles ? dataBytes : layout.dataSize);
  if (failure != RecoveryFailure::None) return RecoveryFailed(failure, output.systemError());
  RecoveryResult result = volume == nullptr
                              ? WriteResident(layout, output)
                              : CopyClusters(layout, *volume, output, leaveHoles, progress);
  if (result.outcome == RecoveryOutcome::Failed) {
    output.Discard();
    return result;
  }
  if (!output.CloseAndKeep())
    return RecoveryFailed(RecoveryFailure::WriteFailed, output.systemError());
  return result;
}

}  // namespace

RecoveryResult RecoverFile(const ScanResult& scan, int entry, int sub, const PathChar* outputPath,
                           OperationProgress* progress) {
  FileLayout layout{};
  RecoveryFailure failure = RecoveryFailure::None;
  if (!RecoveryLayout(scan, entry, sub, layout, failure)) return RecoveryFailed(failure);
  failure = CheckLayout(layout);
  if (failure != RecoveryFailure::None) return RecoveryFailed(failure);
  if (layout.resident || layout.dataSize == 0)
    return CopyInto(layout, outputPath, nullptr, progress);
  if (scan.volume == nullptr) return RecoveryFailed(RecoveryFailure::CannotOpenVolume);
  return CopyInto(layout, outputPath, scan.volume.get(), progress);
}
