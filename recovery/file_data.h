#pragma once
// Reading a catalogued file's data back from the volume of its scan.

#include <cstdint>
#include <memory>

#include "catalog.h"
#include "file_runs.h"
#include "mft_scan.h"
#include "scanned_volume.h"

// The sub-entry whose runs and size are the data of name sub of record. Every
// name of a record shares its one data attribute, but the record decoder
// hands the runs (or a resident attribute's size) to one name only; another
// name of the same record (a hard link) reads its data through that one.
const SubEntry& DataHolderOf(const CatalogEntry& record, int sub);

// Fills buffer (1024 bytes) with the first bytes of sub-entry sub of catalogue
// entry entry of scan, read through the scan's open volume: its resident data, or the first 1024
// bytes its clusters hold (decompressed where the file is compressed; zeros past the initialized
// size, and so past the data size, as NTFS reads them). False when they could not be read: the
// scan has no volume, a read failed, or the file's bytes are not in its unnamed $DATA (compressed
// by Windows' Compact); the buffer then keeps its values. A name without data leaves the buffer as
// it was and counts as read.
// stretch, when given, serves the read where it holds the bytes.
class StretchReads;
bool ReadFirstBytes(const ScanResult& scan, uint8_t* buffer, int entry, int sub,
                    StretchReads* stretch = nullptr);

// Reads the 1024 bytes that begin at cluster firstCluster of volume; nothing
// when it is 0.
void ReadClusterBytes(const ScannedVolume& volume, uint8_t* buffer, int64_t firstCluster);

// The size of every volume read: 1024 bytes, or one sector where sectors are
// larger (2048 or 4096 bytes), since Windows reads a raw volume only in whole
// sectors. Positions are cluster multiples and so sector multiples too.
constexpr uint32_t MaxVolumeReadUnit = 4096;
uint32_t VolumeReadUnit(const VolumeGeometryValues& geometry);

// A stretch of a file's bytes from some offset on: all data read from the
// volume, or all a hole, zeros that NTFS keeps no clusters for (a sparse run
// or compression unit) or reads as zeros whatever its clusters hold (past
// the initialized size). A copy may leave a hole unwritten.
struct FileStretch {
  uint64_t length;  // bytes, never past the data size
  bool hole;
};
FileStretch StretchAt(const FileLayout& layout, uint64_t offset);

// The bytes of the file that lie in no hole.
uint64_t DataBytesOf(const FileLayout& layout);

// What reading a stretch of a file met.
struct DataReadStats {
  uint64_t unreadableBytes = 0;  // read errors and undecodable units, written as zeros
  bool pastVolumeEnd = false;    // clusters beyond the volume's last byte
};

// Reads a file's bytes by their offset in the file, from its layout: runs in
// place, sparse runs and units as zeros, compressed units decompressed. A
// sector that cannot be read becomes zeros in its own place, never a shift.
class FileDataReader {
 public:
  // stretch, when given, serves the volume reads it holds whole.
  FileDataReader(const FileLayout& layout, const ScannedVolume& volume,
                 StretchReads* stretch = nullptr);
  // False when the layout's compression unit is not one this reader can
  // hold (the reader then reads nothing).
  bool Usable() const { return usable_; }
  // Fills out[0, size) with the file's bytes from offset on; offset and size
  // are multiples of the sector size, except that size may end the file's
  // clusters. Unreadable bytes below countEnd (a file offset) are counted.
  // Bytes past the layout's initialized size are zeros, as NTFS reads them.
  void Read(uint64_t offset, uint8_t* out, uint64_t size, uint64_t countEnd, DataReadStats& stats);

 private:
  void ReadValid(uint64_t offset, uint8_t* out, uint64_t size, uint64_t countEnd,
                 DataReadStats& stats);
  void ReadPlain(uint64_t offset, uint8_t* out, uint64_t size, uint64_t countEnd,
                 DataReadStats& stats);
  void ReadVolumeBytes(uint64_t position, uint8_t* out, uint64_t size, uint64_t fileOffset,
                       uint64_t countEnd, DataReadStats& stats);
  void ReadCompressedUnit(uint64_t unit, uint64_t from, uint8_t* out, uint64_t size,
                          uint64_t countEnd, DataReadStats& stats);
  bool DecodeUnit(uint64_t unit, DataReadStats& stats);

  const FileLayout& layout_;
  VolumeHandle volume_;
  StretchReads* stretch_;
  uint64_t bytesPerCluster_;
  uint32_t sectorSize_;
  bool usable_ = true;
  uint64_t unitClusters_ = 0;
  std::unique_ptr<uint8_t[]> stored_;   // a compressed unit's clusters
  std::unique_ptr<uint8_t[]> decoded_;  // that unit's data
  uint64_t decodedUnit_ = UINT64_MAX;   // the unit decoded_ holds
  bool decodedUnitFailed_ = false;
};
