#include "file_data.h"

#include <cstring>

#include "boot_sector.h"
#include "file_signatures.h"
#include "volume.h"

int64_t RunStartCluster(const SubEntry& sub, int runIndex) {
  int64_t cluster = 0;
  for (int i = 0; i <= runIndex && i < sub.runCount; ++i) cluster += sub.runs[i].offset;
  return cluster;
}

const SubEntry& DataHolderOf(const CatalogEntry& record, int sub) {
  const SubEntry& named = record.subEntries[sub];
  if (named.runCount > 0) return named;
  const int count = record.subEntryCount;
  // Resident data goes to the last name, the one before the data attribute;
  // its size is the data's, while another name's own size may be stale.
  if (record.isResident) return count > 0 ? record.subEntries[count - 1] : named;
  for (int i = 0; i < count; ++i)
    if (record.subEntries[i].runCount > 0) return record.subEntries[i];
  return named;
}

void ReadFirstBytes(uint8_t* buffer, int entry, int sub) {
  if (entry < 0 || entry >= CatalogCount || sub < 0 || sub >= Catalog[entry].subEntryCount) return;
  const CatalogEntry& record = Catalog[entry];
  const SubEntry& file = DataHolderOf(record, sub);
  const int64_t firstCluster = file.runCount > 0 ? file.runs[0].offset : 0;
  if (firstCluster != 0) {
    ReadClusterBytes(buffer, firstCluster);
    return;
  }
  // Only the value's own bytes; the rest of the buffer keeps its values.
  if (record.isResident && record.residentData != nullptr)
    std::memcpy(buffer, record.residentData,
                record.residentSize < HeaderBufferSize ? record.residentSize : HeaderBufferSize);
}

void ReadClusterBytes(uint8_t* buffer, int64_t firstCluster) {
  // Cluster 0 is the boot sector: it never holds a file's data. A negative
  // cluster has no position on the volume.
  if (firstCluster <= 0) return;
  const uint64_t bytesPerCluster =
      static_cast<uint64_t>(VolumeGeometry.BytesPerSector) * VolumeGeometry.SectorsPerCluster;
  const uint64_t cluster = static_cast<uint64_t>(firstCluster);
  if (bytesPerCluster == 0 || cluster > UINT64_MAX / bytesPerCluster) return;
  VolumeHandle volume;
  if (!OpenVolume(ScanDriveLetter, volume)) return;
  uint8_t sectors[MaxVolumeReadUnit];
  uint32_t bytesRead = 0;
  if (SeekVolume(volume, cluster * bytesPerCluster))
    ReadVolume(volume, sectors, VolumeReadUnit(), bytesRead);
  CloseVolume(volume);
  std::memcpy(buffer, sectors, bytesRead < HeaderBufferSize ? bytesRead : HeaderBufferSize);
}

uint32_t VolumeReadUnit() {
  const uint32_t sector = VolumeGeometry.BytesPerSector;
  if (sector == 2048 || sector == 4096) return sector;
  return HeaderBufferSize;
}
