#pragma once
// A test seam of the volume layer: reads that overlap chosen byte ranges of
// the volume fail, as reads of bad sectors do. Inert while no range is set,
// which is always the case outside tests.

#include <cstdint>
#include <utility>
#include <vector>

// Each pair is [first byte, end byte) of the volume; {} clears them.
void SetVolumeReadFaults(std::vector<std::pair<uint64_t, uint64_t>> byteRanges);

// How a read that meets a fault range behaves.
enum class ReadFaultMode {
  Fail,           // the whole read fails and returns nothing
  ShortThenFail,  // as a Linux block device does: a read that begins before the
                  // range returns the bytes before it (a short count); the next
                  // read, which begins in it, fails
};
void SetVolumeReadFaultMode(ReadFaultMode mode);  // Fail until set

// True while any fault range is set: only then does the volume layer ask
// where a read lies.
bool VolumeReadFaultsSet();

// True when a read of size bytes at position overlaps a fault range.
bool VolumeReadFaultHits(uint64_t position, uint64_t size);

// What one read call of size bytes at position gives under the faults:
// false when it fails; otherwise deliver is how many of the bytes it
// returns (size, or fewer for a short read).
bool VolumeReadFaultAllows(uint64_t position, uint32_t size, uint32_t& deliver);

// A second seam: every read waits as long as a disk of this many bytes per
// second would take for it, so that a test can watch a scan's progress on a
// small volume; reads from several threads share the one disk's time. 0,
// the value outside tests, reads at full speed.
void SetVolumeReadRate(uint64_t bytesPerSecond);

// Milliseconds a read of size bytes waits under the rate set; 0 when none.
uint32_t VolumeReadDelayFor(uint32_t size);
