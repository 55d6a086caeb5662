/*
 * Builds the map that turns MFT record numbers into volume positions, and reads records through
 * it. LoadMftMap tries record 0 at the boot sector's MFT position, then its mirror copy. Each
 * attempt gathers the data runs into the map while a record source reads extension records through
 * that same, still growing map. Once it is loaded, a record read goes from record number to byte
 * offset, through the extent search to a volume position, then through sector-aligned reads, and
 * ends with the fix-up.
 */
#include "mft_map.h"

#include <cstring>

#include "boot_sector.h"
#include "byte_reader.h"
#include "data_runs.h"
#include "mft_record.h"
#include "ntfs_layout.h"

namespace {

constexpr uint32_t MaxSectorSize = 4096;
constexpr uint32_t WindowSize = 4 * MaxSectorSize;

// Record 0's extension records are read through the extents gathered so
// far, which always cover them when the MFT is sound.
class BootstrapSource : public RecordSource {
 public:
  BootstrapSource(VolumeHandle volume, MftMap& map) : volume_(volume), map_(map) {}
  uint32_t Read(uint64_t number, uint8_t* buffer) override {
    return ReadMftRecord(volume_, map_, number, buffer);
  }
  bool ReadBytes(uint64_t position, uint8_t* out, uint32_t size) override {
    return ReadVolumeBytes(volume_, map_.bytesPerSector, position, out, size);
  }
  uint32_t BytesPerCluster() const override { return map_.bytesPerCluster; }
  uint32_t RecordSize() const override { return map_.recordSize; }
  // Publishes the runs gathered so far, so that the next Read can reach extension records lying in
  // them. recordCount is still 0 at this stage, so ReadMftRecord is bounded by the extents alone.
  void ExtentAdded(const FileDataRuns& runs) override {
    map_.extents = runs.runs;
    if (map_.dataSize == 0) map_.dataSize = runs.dataSize;
  }

 private:
  VolumeHandle volume_;
  MftMap& map_;
};

// Takes the MFT's extents from the record 0 found at position.
bool MapFromRecordAt(VolumeHandle volume, uint64_t position, uint64_t mftCluster,
                     uint64_t volumeBytes, MftMap& map) {
  uint8_t record[MaxMftRecordSize];
  if (!ReadVolumeBytes(volume, map.bytesPerSector, position, record, map.recordSize)) return false;
  const uint32_t sound = ApplyRecordFixups(record, map.recordSize);
  if (sound == 0) return false;
  std::memset(record + sound, 0, map.recordSize - sound);
  map.extents.clear();
  map.dataSize = 0;
  BootstrapSource source(volume, map);
  FileDataRuns runs;
  GatherUnnamedData(record, sound, MftRecordNumber, source, runs);
  if (runs.status != DataRunsStatus::Ok || runs.resident || runs.runs.empty()) return false;
  map.extents = runs.runs;
  map.dataSize = runs.dataSize;
  // Record 0 lies at the boot sector's MFT cluster; anything else is not
  // the MFT's own record.
  if (map.extents.front().lcn < 0 || static_cast<uint64_t>(map.extents.front().lcn) != mftCluster)
    return false;
  // A sparse run has no place on the volume to read records from, so one anywhere refuses the
  // whole map.
  uint64_t mapped = 0;
  for (const ClusterRun& extent : map.extents) {
    if (extent.lcn < 0) return false;
    mapped += extent.clusters;
  }
  // A damaged record 0 may claim more than its extents or the volume hold;
  // the stores are sized from this count.
  uint64_t bytes = map.dataSize;
  // The division keeps the product from overflowing. With 4096-byte clusters, 256 mapped clusters
  // hold 1048576 bytes; a claimed 2097152 is cut to that, giving 1024 records of 1024 bytes.
  if (mapped < UINT64_MAX / map.bytesPerCluster && mapped * map.bytesPerCluster < bytes)
    bytes = mapped * map.bytesPerCluster;
  if (volumeBytes != 0 && volumeBytes < bytes) bytes = volumeBytes;
  map.recordCount = bytes / map.recordSize;
  return map.recordCount > 0;
}

}  // namespace

bool ReadVolumeBytes(VolumeHandle volume, uint32_t bytesPerSector, uint64_t position, uint8_t* out,
                     uint32_t size) {
  // Only checked geometry reaches here; a size that is no power of two
  // would let the reads outgrow the window.
  if (bytesPerSector == 0 || bytesPerSector > MaxSectorSize ||
      (bytesPerSector & (bytesPerSector - 1)) != 0)
    bytesPerSector = FixupSectorSize;
  // Aligned to the largest accepted sector size, and so to every smaller power of two.
  alignas(MaxSectorSize) uint8_t window[WindowSize];
  while (size > 0) {
    const uint64_t start = position / bytesPerSector * bytesPerSector;
    const uint32_t skip = static_cast<uint32_t>(position - start);
    uint32_t take = WindowSize - skip < size ? WindowSize - skip : size;
    // Rounds up to whole sectors. For 1024 bytes at position 1000 with 512-byte sectors, start is
    // 512, skip 488 and span 1536. The window is a multiple of every accepted sector size, so span
    // never exceeds it.
    const uint32_t span = (skip + take + bytesPerSector - 1) / bytesPerSector * bytesPerSector;
    uint32_t got = 0;
    // A short read passes as long as it covers the wanted bytes; the rest of the last sector is
    // only padding.
    if (!ReadVolumeAt(volume, start, window, span, got) || got < skip + take) return false;
    std::memcpy(out, window + skip, take);
    out += take;
    position += take;
    size -= take;
  }
  return true;
}

bool MftBytePosition(const MftMap& map, uint64_t offset, uint64_t& position, uint64_t& contiguous) {
  if (map.bytesPerCluster == 0) return false;
  const uint64_t vcn = offset / map.bytesPerCluster;
  // Binary search: the MFT of a large volume has many extents.
  size_t low = 0, high = map.extents.size();
  // Finds the first extent that ends after vcn. With extents of 100 clusters at VCN 0 and 50 at
  // VCN 100, VCN 120 gives index 1. This relies on the extents being in VCN order.
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (map.extents[middle].vcn + map.extents[middle].clusters <= vcn)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == map.extents.size()) return false;
  const ClusterRun& extent = map.extents[low];
  if (extent.vcn > vcn || extent.lcn < 0) return false;
  const uint64_t into = offset - extent.vcn * map.bytesPerCluster;
  position = static_cast<uint64_t>(extent.lcn) * map.bytesPerCluster + into;
  contiguous = extent.clusters * map.bytesPerCluster - into;
  return true;
}

uint32_t ReadMftRecord(VolumeHandle volume, const MftMap& map, uint64_t recordNumber,
                       uint8_t* buffer) {
  if (map.recordSize == 0 || map.recordSize > MaxMftRecordSize) return 0;
  // A count of 0 means not yet known, as while the map is being built, and sets no limit.
  if (map.recordCount != 0 && recordNumber >= map.recordCount) return 0;
  uint64_t offset = recordNumber * map.recordSize;
  uint32_t done = 0;
  // A record may straddle two extents, so it is put together piece by piece. The fix-up has to
  // wait for the whole record, as the array near its start holds the saved words of the later
  // sectors.
  while (done < map.recordSize) {
    uint64_t position = 0, contiguous = 0;
    if (!MftBytePosition(map, offset, position, contiguous)) return 0;
    const uint32_t left = map.recordSize - done;
    const uint32_t take = contiguous < left ? static_cast<uint32_t>(contiguous) : left;
    if (!ReadVolumeBytes(volume, map.bytesPerSector, position, buffer + done, take)) return 0;
    done += take;
    offset += take;
  }
  const uint32_t sound = ApplyRecordFixups(buffer, map.recordSize);
  if (sound == 0) return 0;
  std::memset(buffer + sound, 0, map.recordSize - sound);
  return sound;
}

bool LoadMftMap(VolumeHandle volume, const CheckedGeometry& geometry, MftMap& map) {
  map = MftMap{};
  if (geometry.fault != GeometryFault::None) return false;
  map.bytesPerSector = geometry.bytesPerSector;
  map.bytesPerCluster = geometry.bytesPerCluster;
  map.recordSize = geometry.recordSize;
  // A failed attempt can leave extents and a data size behind; this copy restores the map to sizes
  // alone.
  const MftMap sizes = map;
  const uint64_t volumeBytes = geometry.volumeBytes;
  if (MapFromRecordAt(volume, geometry.mftOffset, geometry.mftCluster, volumeBytes, map))
    return true;
  map = sizes;
  if (geometry.mirrorOutside) return false;
  map.fromMirror = true;
  // The mirror copy describes the MFT itself, so its first extent is still compared with the MFT's
  // cluster, not the mirror's.
  if (MapFromRecordAt(volume, geometry.mirrorOffset, geometry.mftCluster, volumeBytes, map))
    return true;
  map = sizes;
  return false;
}

bool LoadMftMap(VolumeHandle volume, MftMap& map) {
  CheckedGeometry geometry;
  if (!ReadCheckedGeometry(volume, geometry)) {
    map = MftMap{};
    return false;
  }
  return LoadMftMap(volume, geometry, map);
}
