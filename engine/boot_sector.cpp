/*
 * Decodes the first 512 bytes of a volume and decides whether the sizes in them can be used to
 * read it. DecodeBootSector copies fields without judging them; CheckVolumeGeometry then tests
 * them in an order where each check makes the next one's arithmetic valid, and reads record 0 or
 * its mirror for the real record size. A refusal is recorded in the fault field, not in a return
 * value, so callers must look there first. The small size and offset functions work from the boot
 * sector alone and skip those checks.
 */
#include "boot_sector.h"

#include <cstdio>
#include <cstring>

#include "byte_reader.h"
#include "mft_map.h"
#include "ntfs_layout.h"

// The caller must supply BootSectorSize bytes. The struct starts zeroed, so a field that
// ByteReader refuses stays 0.
BootSector DecodeBootSector(const uint8_t* sector) {
  ByteReader bytes(sector, BootSectorSize);
  BootSector boot{};
  std::memcpy(boot.oemId, sector + boot_field::OemId, sizeof(boot.oemId));
  bytes.U16(boot_field::BytesPerSector, boot.bytesPerSector);
  bytes.U8(boot_field::SectorsPerCluster, boot.sectorsPerCluster);
  bytes.U64(boot_field::TotalSectors, boot.totalSectors);
  bytes.U64(boot_field::MftCluster, boot.mftCluster);
  bytes.U64(boot_field::MirrorCluster, boot.mftMirrorCluster);
  uint8_t perRecord = 0;
  bytes.U8(boot_field::ClustersPerRecord, perRecord);
  // The byte is signed: 0xF6 becomes -10, which StatedRecordSizeOf turns into 2^10 = 1024 bytes.
  boot.clustersPerRecord = static_cast<int8_t>(perRecord);
  return boot;
}

bool ReadBootSector(VolumeHandle volume, BootSector& out) {
  uint8_t sector[BootSectorSize];
  uint32_t got = 0;
  if (!ReadVolume(volume, sector, BootSectorSize, got) || got != BootSectorSize) return false;
  out = DecodeBootSector(sector);
  return true;
}

bool IsNtfs(const BootSector& boot) { return std::memcmp(boot.oemId, "NTFS", 4) == 0; }

uint32_t BytesPerClusterOf(const BootSector& boot) {
  uint64_t bytes = boot.bytesPerSector;
  if (boot.sectorsPerCluster > 0x80) {
    // With 512-byte sectors, byte 0xF4 (244) gives shift 12 and 512 << 12 = 2 MiB, the largest
    // size accepted. Past 21 even a one-byte sector would exceed that, and the limit also keeps
    // the shift inside 64 bits.
    const int shift = 256 - boot.sectorsPerCluster;
    if (shift > 21) return 0;
    bytes <<= shift;
  } else {
    bytes *= boot.sectorsPerCluster;
  }
  return bytes <= MaxBytesPerCluster ? static_cast<uint32_t>(bytes) : 0;
}

// A count of 0, or one of -32 and below, yields 0, so the shift never exceeds 31.
uint64_t StatedRecordSizeOf(const BootSector& boot) {
  if (boot.clustersPerRecord > 0)
    return uint64_t{BytesPerClusterOf(boot)} * static_cast<uint64_t>(boot.clustersPerRecord);
  if (boot.clustersPerRecord < 0 && boot.clustersPerRecord > -32)
    return uint64_t{1} << -boot.clustersPerRecord;
  return 0;
}

// Asks for a multiple of FixupSectorSize and never looks at record 0, whereas CheckVolumeGeometry
// wants a power of two and prefers record 0, so the two can give different answers.
uint32_t MftRecordSizeOf(const BootSector& boot) {
  const uint64_t bytes = StatedRecordSizeOf(boot);
  if (bytes < MinMftRecordSize || bytes > MaxMftRecordSize || bytes % FixupSectorSize != 0)
    return 0;
  return static_cast<uint32_t>(bytes);
}

uint64_t MftOffset(const BootSector& boot) {
  return uint64_t{BytesPerClusterOf(boot)} * boot.mftCluster;
}

uint64_t MirrorOffset(const BootSector& boot) {
  return uint64_t{BytesPerClusterOf(boot)} * boot.mftMirrorCluster;
}

uint64_t VolumeSizeOf(const BootSector& boot) { return boot.totalSectors * boot.bytesPerSector; }

namespace {

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// A record size the decoders can take on sectors of sectorSize bytes.
bool UsableRecordSize(uint64_t size, uint32_t sectorSize) {
  return IsPowerOfTwo(size) && size >= sectorSize && size <= MaxMftRecordSize;
}

// What the record at position says it allocates, when it is a "FILE" record
// with a size it could have; 0 otherwise. Only its first sector is read:
// the field lies before the first fix-up word.
uint32_t AllocatedSizeAt(VolumeHandle volume, uint64_t position, uint32_t sectorSize) {
  // CheckVolumeGeometry has already held sectorSize to MaxMftRecordSize, so one sector always fits
  // here.
  uint8_t sector[MaxMftRecordSize];
  if (!ReadVolumeBytes(volume, sectorSize, position, sector, sectorSize)) return 0;
  const ByteReader bytes(sector, sectorSize);
  uint32_t allocated = 0;
  if (!bytes.Matches(0, "FILE", 4) || !bytes.U32(record_field::BytesAllocated, allocated)) return 0;
  return UsableRecordSize(allocated, sectorSize) ? allocated : 0;
}

// Whether size bytes from the cluster lie inside the volume, without
// overflow for any cluster number.
bool InsideVolume(uint64_t cluster, uint32_t bytesPerCluster, uint32_t size, uint64_t volumeBytes) {
  // The limit is divided instead of multiplying the cluster, so the product on the next line
  // cannot wrap. bytesPerCluster must not be 0; the caller's power-of-two check ensures that.
  if (cluster > (UINT64_MAX - size) / bytesPerCluster) return false;
  return cluster * bytesPerCluster + size <= volumeBytes;
}

}  // namespace

// Sector and cluster size are settled first because later steps divide by them. Those faults and
// an empty volume return at once, leaving the remaining fields 0; the record size and MFT faults
// let the function run on, so the mirror is still judged.
CheckedGeometry CheckVolumeGeometry(VolumeHandle volume, const BootSector& boot) {
  CheckedGeometry g{};
  g.bytesPerSector = boot.bytesPerSector;
  g.mftCluster = boot.mftCluster;
  g.mirrorCluster = boot.mftMirrorCluster;
  if (!IsPowerOfTwo(g.bytesPerSector) || g.bytesPerSector < MinMftRecordSize ||
      g.bytesPerSector > MaxMftRecordSize) {
    g.fault = GeometryFault::SectorSize;
    return g;
  }
  g.bytesPerCluster = BytesPerClusterOf(boot);
  if (!IsPowerOfTwo(g.bytesPerCluster)) {
    g.fault = GeometryFault::ClusterSize;
    return g;
  }
  if (boot.totalSectors == 0) {
    g.fault = GeometryFault::NoSectors;
    return g;
  }
  g.volumeBytes = boot.totalSectors > UINT64_MAX / g.bytesPerSector
                      ? UINT64_MAX
                      : boot.totalSectors * g.bytesPerSector;
  const uint64_t stated = StatedRecordSizeOf(boot);
  g.bootRecordSize = stated > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(stated);
  const uint32_t bootSize = UsableRecordSize(stated, g.bytesPerSector) ? g.bootRecordSize : 0;
  // Record 0 says what a record is; where it cannot be read, its mirror copy.
  uint32_t record0Size = 0;
  // The record size is not known yet, so only one sector has to fit for the probe. The whole
  // record is tested below.
  if (InsideVolume(g.mftCluster, g.bytesPerCluster, g.bytesPerSector, g.volumeBytes)) {
    g.mftOffset = g.mftCluster * g.bytesPerCluster;
    record0Size = AllocatedSizeAt(volume, g.mftOffset, g.bytesPerSector);
  }
  if (InsideVolume(g.mirrorCluster, g.bytesPerCluster, g.bytesPerSector, g.volumeBytes)) {
    g.mirrorOffset = g.mirrorCluster * g.bytesPerCluster;
    if (record0Size == 0) record0Size = AllocatedSizeAt(volume, g.mirrorOffset, g.bytesPerSector);
  }
  // Record 0 wins over the boot sector: if the boot sector states 1024 and record 0 allocates
  // 4096, recordSize is 4096 and the flag is set. The flag is also set when the stated size was
  // unusable.
  g.recordSize = record0Size != 0 ? record0Size : bootSize;
  g.recordSizeFromRecord0 = record0Size != 0 && record0Size != g.bootRecordSize;
  if (g.recordSize == 0)
    g.fault = GeometryFault::RecordSize;
  else if (!InsideVolume(g.mftCluster, g.bytesPerCluster, g.recordSize, g.volumeBytes))
    g.fault = GeometryFault::MftOutside;
  // Repeated with the full record size: a mirror whose first sector fits but whose record runs
  // past the end loses the offset set above.
  if (!InsideVolume(g.mirrorCluster, g.bytesPerCluster, g.recordSize, g.volumeBytes)) {
    g.mirrorOutside = true;
    g.mirrorOffset = 0;
  }
  return g;
}

// The seek matters because ReadBootSector reads at the handle's current position. The OEM
// identifier is not tested here.
bool ReadCheckedGeometry(VolumeHandle volume, CheckedGeometry& out) {
  BootSector boot;
  if (!SeekVolume(volume, 0) || !ReadBootSector(volume, boot)) return false;
  out = CheckVolumeGeometry(volume, boot);
  return true;
}

// Returns buffer so that the call can stand as a print argument. With size 0 not even the closing
// 0 can be written, so nothing is touched.
char* DescribeGeometryFault(const CheckedGeometry& g, char* buffer, size_t size) {
  if (size == 0) return buffer;
  const auto volumeBytes = static_cast<unsigned long long>(g.volumeBytes);
  switch (g.fault) {
    case GeometryFault::None:
      buffer[0] = 0;
      break;
    case GeometryFault::SectorSize:
      std::snprintf(buffer, size, "%u bytes per sector: no power of two from 512 to 4096",
                    g.bytesPerSector);
      break;
    case GeometryFault::ClusterSize:
      std::snprintf(buffer, size,
                    "the sectors per cluster give no cluster size NTFS makes (a power of two "
                    "up to 2 MiB)");
      break;
    case GeometryFault::RecordSize:
      std::snprintf(buffer, size,
                    "neither the boot sector nor record 0 gives an MFT record size that is a "
                    "power of two from the sector size (%u) to 4096",
                    g.bytesPerSector);
      break;
    case GeometryFault::NoSectors:
      std::snprintf(buffer, size, "the volume has 0 sectors");
      break;
    case GeometryFault::MftOutside:
      std::snprintf(buffer, size, "the MFT at cluster %llu lies past the volume's end (%llu bytes)",
                    static_cast<unsigned long long>(g.mftCluster), volumeBytes);
      break;
  }
  return buffer;
}

// A zeroed CheckedGeometry has fault None, so the sector size is tested too, before the division.
// A 2 MiB cluster of 512-byte sectors gives 4096, more than the boot sector's byte could hold as a
// plain count.
VolumeGeometryValues VolumeGeometryOf(const CheckedGeometry& geometry) {
  if (geometry.fault != GeometryFault::None || geometry.bytesPerSector == 0) return {0, 0, 0};
  // Counted, not copied: the byte encodes large clusters as a power of two.
  return {geometry.bytesPerSector, geometry.bytesPerCluster / geometry.bytesPerSector,
          geometry.bytesPerCluster};
}
