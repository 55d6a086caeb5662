#pragma once
// The NTFS boot sector and the volume geometry derived from it.

#include <cstddef>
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

// The sizes every reader of a scanned volume works with: those of the
// checked geometry below, all 0 when it was refused.
struct VolumeGeometryValues {
  uint32_t BytesPerSector;
  uint32_t SectorsPerCluster;
  uint32_t BytesPerCluster;
};

// Why a boot sector describes no volume that can be read.
enum class GeometryFault {
  None,
  SectorSize,   // bytes per sector no power of two from 512 to 4096
  ClusterSize,  // no power of two, or above 2 MiB
  RecordSize,   // no power of two from the sector size to 4096, here or in record 0
  NoSectors,    // the volume's sector count is 0
  MftOutside,   // the MFT's first record lies past the volume's end
};

// The geometry of a volume, checked once; every reader of the volume works
// from this and nothing else.
struct CheckedGeometry {
  GeometryFault fault;
  uint32_t bytesPerSector;
  uint32_t bytesPerCluster;
  uint32_t recordSize;         // bytes of an MFT record, as record 0 allocates them
  uint32_t bootRecordSize;     // as the boot sector states it, usable or not
  bool recordSizeFromRecord0;  // the two differ: record 0 was taken at its word
  // The mirror lies past the volume's end: the MFT itself can still be read,
  // so the volume is read without it (mirrorOffset is then 0).
  bool mirrorOutside;
  uint64_t mftCluster;
  uint64_t mirrorCluster;
  uint64_t volumeBytes;  // sectors x bytes per sector
  uint64_t mftOffset;
  uint64_t mirrorOffset;
};

// Checks the boot sector's geometry against what NTFS makes and against the
// volume's own size, and the record size against what record 0 (or its
// mirror copy) says it allocates. Reads only the first sector of each. A
// mirror past the volume's end is noted, not refused: nothing else needs it.
CheckedGeometry CheckVolumeGeometry(VolumeHandle volume, const BootSector& boot);

// Reads the boot sector and checks it; false when it cannot be read. The
// geometry's fault says whether it can be used.
bool ReadCheckedGeometry(VolumeHandle volume, CheckedGeometry& out);

// Why the geometry cannot be used, with the numbers that say so, into buffer.
char* DescribeGeometryFault(const CheckedGeometry& geometry, char* buffer, size_t size);

// The sizes of a checked geometry (zeros when it was refused).
VolumeGeometryValues VolumeGeometryOf(const CheckedGeometry& geometry);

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
// The same as the boot sector states it, whatever its size (0: no size).
uint64_t StatedRecordSizeOf(const BootSector& boot);
uint64_t MftOffset(const BootSector& boot);
uint64_t MirrorOffset(const BootSector& boot);  // the MFT mirror's byte offset
uint64_t VolumeSizeOf(const BootSector& boot);  // bytes, from the sector count
