#include "volume_fault.h"

#include <atomic>
#include <chrono>

namespace {
std::vector<std::pair<uint64_t, uint64_t>> FaultRanges;
// Read on every volume read; the ranges themselves only while it is set.
std::atomic<bool> FaultsSet{false};
std::atomic<ReadFaultMode> FaultMode{ReadFaultMode::Fail};
std::atomic<uint64_t> ReadRate{0};
// When the disk the rate stands for has done the reads asked of it so far
// (steady clock, microseconds).
std::atomic<uint64_t> DiskFreeAt{0};

uint64_t EndOf(uint64_t position, uint64_t size) {
  return position + size < position ? UINT64_MAX : position + size;
}
}  // namespace

void SetVolumeReadFaults(std::vector<std::pair<uint64_t, uint64_t>> byteRanges) {
  FaultsSet = false;
  FaultRanges = std::move(byteRanges);
  FaultsSet = !FaultRanges.empty();
}

void SetVolumeReadFaultMode(ReadFaultMode mode) { FaultMode = mode; }

bool VolumeReadFaultsSet() { return FaultsSet.load(std::memory_order_relaxed); }

bool VolumeReadFaultHits(uint64_t position, uint64_t size) {
  if (!VolumeReadFaultsSet() || size == 0) return false;
  const uint64_t end = EndOf(position, size);
  for (const auto& range : FaultRanges)
    if (position < range.second && range.first < end) return true;
  return false;
}

bool VolumeReadFaultAllows(uint64_t position, uint32_t size, uint32_t& deliver) {
  deliver = size;
  if (!VolumeReadFaultHits(position, size)) return true;
  if (FaultMode.load() == ReadFaultMode::Fail) return false;
  // The bytes before the first fault range the read meets, if any.
  const uint64_t end = EndOf(position, size);
  uint64_t firstFault = end;
  for (const auto& range : FaultRanges)
    if (position < range.second && range.first < end && range.first < firstFault)
      firstFault = range.first;
  if (firstFault <= position) return false;
  deliver = static_cast<uint32_t>(firstFault - position);
  return true;
}

void SetVolumeReadRate(uint64_t bytesPerSecond) {
  ReadRate = bytesPerSecond;
  DiskFreeAt = 0;
}

uint32_t VolumeReadDelayFor(uint32_t size) {
  const uint64_t rate = ReadRate.load(std::memory_order_relaxed);
  if (rate == 0) return 0;
  // One disk for every reader: reads from several threads at once queue
  // behind each other, as on a disk of that speed, and each read waits
  // until its turn has passed.
  const uint64_t micros = uint64_t{size} * 1000000 / rate;
  const uint64_t now =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
  uint64_t free = DiskFreeAt.load();
  uint64_t done = 0;
  do {
    done = (free > now ? free : now) + micros;
  } while (!DiskFreeAt.compare_exchange_weak(free, done));
  const uint64_t milliseconds = (done - now) / 1000;
  return milliseconds > 60000 ? 60000 : static_cast<uint32_t>(milliseconds);
}
