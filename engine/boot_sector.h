#pragma once
// The NTFS boot sector and the volume geometry derived from it.

#include <cstdint>

#include "volume.h"

constexpr int BootSectorSize = 512;

struct BootSector {
  char oemId[8];
  uint16_t bytesPerSector;
  uint8_t sectorsPerCluster;
  uint64_t mftCluster;
  uint64_t mftMirrorCluster;
  int8_t clustersPerRecord;  // 2^-n bytes when negative
  uint64_t totalSectors;
};

// Geometry of the last volume measured by ReadVolumeGeometry.
struct VolumeGeometryValues {
  uint32_t BytesPerSector;
  uint32_t SectorsPerCluster;
  uint32_t BytesPerCluster;
};
extern VolumeGeometryValues VolumeGeometry;

// Decodes the fields the system uses from the first 512 bytes of a volume.
BootSector DecodeBootSector(const uint8_t* sector);

// Reads 512 bytes at the handle's position; false unless all 512 came back.
bool ReadBootSector(VolumeHandle volume, BootSector& out);

// The OEM identifier begins with "NTFS"; nothing else is tested.
bool IsNtfs(const BootSector& boot);

// A sectors-per-cluster byte above 0x80 means 2^(256 - byte) sectors. 0 when
// the cluster would be larger than NTFS makes them (2 MiB).
uint32_t BytesPerClusterOf(const BootSector& boot);
// Bytes of one MFT record: clusters per record, or 2^-n when negative; 0 when
// outside what the decoders take (512 to 4096 bytes).
uint32_t MftRecordSizeOf(const BootSector& boot);
uint64_t MftOffset(const BootSector& boot);
uint64_t ScanEndOffset(const BootSector& boot);  // the MFT mirror's byte offset
uint64_t VolumeSizeOf(const BootSector& boot);   // bytes, from the sector count

// Opens the drive, reads and decodes its boot sector into VolumeGeometry and
// closes it again. Reports nothing; makes no NTFS test.
void ReadVolumeGeometry(char driveLetter);
