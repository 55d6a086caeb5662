#pragma once
// Where the MFT lies: its extents in VCN order, taken from the unnamed $DATA
// of record 0 (through its $ATTRIBUTE_LIST when the MFT is that fragmented),
// or from record 0's copy in $MFTMirr. Records are then read by number.

#include <cstdint>
#include <vector>

#include "boot_sector.h"
#include "volume.h"

// One run of clusters; lcn is -1 for a sparse run.
struct ClusterRun {
  uint64_t vcn;
  int64_t lcn;
  uint64_t clusters;
};

struct MftMap {
  std::vector<ClusterRun> extents;  // VCN order, no gaps from VCN 0
  uint32_t recordSize = 0;
  uint32_t bytesPerCluster = 0;
  uint32_t bytesPerSector = 0;
  uint64_t dataSize = 0;     // bytes of the MFT's $DATA
  uint64_t recordCount = 0;  // records the data size holds
  bool fromMirror = false;   // record 0 itself could not be used
};

// Reads record 0 (or its mirror copy) of a volume of the checked geometry
// and fills map. False when neither gives the MFT's extents; map then still
// holds the geometry's sizes (0 when the geometry was refused).
bool LoadMftMap(VolumeHandle volume, const CheckedGeometry& geometry, MftMap& map);
// The same after reading and checking the boot sector itself.
bool LoadMftMap(VolumeHandle volume, MftMap& map);

// Volume byte position of byte offset of the MFT's data and how many bytes
// follow it in the same extent; false past the mapped extents.
bool MftBytePosition(const MftMap& map, uint64_t offset, uint64_t& position, uint64_t& contiguous);

// Reads record recordNumber into buffer (at least MaxMftRecordSize bytes)
// and applies the fix-up. Returns how many bytes from the start are sound
// (the record size when every sector checks); 0 when it cannot be read, is
// no "FILE" record or its first sector fails the fix-up. From a later failing
// sector on the buffer is zeroed: a decoder must stop at the sound bytes, or
// it takes those zeros for record content.
uint32_t ReadMftRecord(VolumeHandle volume, const MftMap& map, uint64_t recordNumber,
                       uint8_t* buffer);

// Reads size bytes at a volume position into out through whole sectors, as
// raw devices require; false unless all of them came back.
bool ReadVolumeBytes(VolumeHandle volume, uint32_t bytesPerSector, uint64_t position, uint8_t* out,
                     uint32_t size);
