#include "boot_sector.h"

#include <cstring>

#include "byte_reader.h"

VolumeGeometryValues VolumeGeometry = {0, 0, 0};

BootSector DecodeBootSector(const uint8_t* sector) {
  ByteReader bytes(sector, BootSectorSize);
  BootSector boot{};
  std::memcpy(boot.oemId, sector + 3, sizeof(boot.oemId));
  bytes.U16(11, boot.bytesPerSector);
  bytes.U8(13, boot.sectorsPerCluster);
  bytes.U64(48, boot.mftCluster);
  bytes.U64(56, boot.mftMirrorCluster);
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
  return static_cast<uint32_t>(boot.bytesPerSector) * boot.sectorsPerCluster;
}

// Widened with its sign, as the original 32-bit signed product was; no part
// of the offset is computed in 32 bits.
uint64_t MftOffset(const BootSector& boot) {
  return static_cast<uint64_t>(
             static_cast<int64_t>(static_cast<int32_t>(BytesPerClusterOf(boot)))) *
         boot.mftCluster;
}

uint64_t ScanEndOffset(const BootSector& boot) {
  return static_cast<uint64_t>(
             static_cast<int64_t>(static_cast<int32_t>(BytesPerClusterOf(boot)))) *
         boot.mftMirrorCluster;
}

void ReadVolumeGeometry(char driveLetter) {
  VolumeHandle volume;
  if (!OpenVolume(driveLetter, volume)) return;
  BootSector boot;
  if (ReadBootSector(volume, boot)) {
    VolumeGeometry.BytesPerSector = boot.bytesPerSector;
    VolumeGeometry.SectorsPerCluster = boot.sectorsPerCluster;
    VolumeGeometry.BytesPerCluster = BytesPerClusterOf(boot);
  }
  CloseVolume(volume);
}
