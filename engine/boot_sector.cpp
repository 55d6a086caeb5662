#include "boot_sector.h"

#include <cstring>

#include "byte_reader.h"
#include "ntfs_layout.h"

VolumeGeometryValues VolumeGeometry = {0, 0, 0};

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
    const int shift = 256 - boot.sectorsPerCluster;
    if (shift > 21) return 0;
    bytes <<= shift;
  } else {
    bytes *= boot.sectorsPerCluster;
  }
  return bytes <= MaxBytesPerCluster ? static_cast<uint32_t>(bytes) : 0;
}

uint32_t MftRecordSizeOf(const BootSector& boot) {
  uint64_t bytes = 0;
  if (boot.clustersPerRecord > 0)
    bytes = uint64_t{BytesPerClusterOf(boot)} * static_cast<uint64_t>(boot.clustersPerRecord);
  else if (boot.clustersPerRecord < 0 && boot.clustersPerRecord > -32)
    bytes = uint64_t{1} << -boot.clustersPerRecord;
  if (bytes < MinMftRecordSize || bytes > MaxMftRecordSize || bytes % FixupSectorSize != 0)
    return 0;
  return static_cast<uint32_t>(bytes);
}

uint64_t MftOffset(const BootSector& boot) {
  return uint64_t{BytesPerClusterOf(boot)} * boot.mftCluster;
}

uint64_t ScanEndOffset(const BootSector& boot) {
  return uint64_t{BytesPerClusterOf(boot)} * boot.mftMirrorCluster;
}

uint64_t VolumeSizeOf(const BootSector& boot) { return boot.totalSectors * boot.bytesPerSector; }

void ReadVolumeGeometry(char driveLetter) {
  VolumeHandle volume;
  if (!OpenVolume(driveLetter, volume)) return;
  BootSector boot;
  if (ReadBootSector(volume, boot)) {
    VolumeGeometry.BytesPerSector = boot.bytesPerSector;
    VolumeGeometry.BytesPerCluster = BytesPerClusterOf(boot);
    // Counted, not copied: the byte encodes large clusters as a power of two.
    VolumeGeometry.SectorsPerCluster =
        boot.bytesPerSector != 0 ? VolumeGeometry.BytesPerCluster / boot.bytesPerSector : 0;
  }
  CloseVolume(volume);
}
