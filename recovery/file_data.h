#pragma once
// Reading a catalogued file's data back from the volume of the last scan.

#include <cstdint>

#include "catalog.h"

// Absolute first cluster of run runIndex: the sum of the signed offsets of
// runs 0 to runIndex, in 64 bits.
int64_t RunStartCluster(const SubEntry& sub, int runIndex);

// The sub-entry whose runs and size are the data of name sub of record. Every
// name of a record shares its one data attribute, but the record decoder
// hands the runs (or a resident attribute's size) to one name only; another
// name of the same record (a hard link) reads its data through that one.
const SubEntry& DataHolderOf(const CatalogEntry& record, int sub);

// Fills buffer (1024 bytes) with the first bytes of sub-entry sub of catalogue
// entry entry: its resident data, or the 1024 bytes at its first cluster.
// Bytes a failed read did not fill keep their values.
void ReadFirstBytes(uint8_t* buffer, int entry, int sub);

// Reads the 1024 bytes that begin at cluster firstCluster; nothing when it is 0.
void ReadClusterBytes(uint8_t* buffer, int64_t firstCluster);

// The size of every volume read: 1024 bytes, or one sector where sectors are
// larger (2048 or 4096 bytes), since Windows reads a raw volume only in whole
// sectors. Positions are cluster multiples and so sector multiples too.
constexpr uint32_t MaxVolumeReadUnit = 4096;
uint32_t VolumeReadUnit();
