#pragma once
// Where a file's data lies: its runs as absolute cluster ranges in VCN order,
// and how its clusters become its bytes.

#include <cstdint>
#include <vector>

#include "mft_scan.h"
#include "recovery_result.h"

// One run of a file: clusters [vcn, vcn + clusters) of the file lie at
// cluster lcn of the volume, or nowhere (sparse: zeros) when lcn is
// SparseCluster.
constexpr int64_t SparseCluster = INT64_MIN;
struct FileExtent {
  uint64_t vcn;
  uint64_t clusters;
  int64_t lcn;
};

struct FileLayout {
  std::vector<FileExtent> extents;  // ordered by VCN, without gaps
  uint32_t bytesPerCluster;         // of the volume the extents lie on
  uint64_t dataSize;
  // Past it, up to dataSize, NTFS reads zeros: never more than dataSize.
  uint64_t initializedSize;
  uint32_t reparseTag;           // of the record's $REPARSE_POINT, 0 without one
  uint16_t dataFlags;            // DataCompressed, DataEncrypted, DataSparse
  uint8_t compressionUnitShift;  // clusters per compression unit, as a power of two
  bool resident;                 // the data is residentData itself
  const uint8_t* residentData;
  uint32_t residentSize;
  std::vector<uint8_t> residentCopy;  // residentData when read again from the MFT
};

// The clusters the extents cover from VCN 0 on.
uint64_t ExtentClusters(const FileLayout& layout);

// The layout of name sub of catalogue entry entry of scan as the catalogue
// holds it (through DataHolderOf for a name without runs of its own). False
// for an entry or name that does not exist.
bool CatalogLayout(const ScanResult& scan, int entry, int sub, FileLayout& layout);

// Fills in the resident bytes of the layout of catalogue entry entry when
// the catalogue did not keep them (ReadResidentBytes); true when the layout
// now holds them or needs none. False when the record cannot be read or is
// no longer the file's: the bytes are not to be had.
bool LoadResidentBytes(const ScanResult& scan, int entry, FileLayout& layout);

// Where the layout to recover from came from.
enum class LayoutSource {
  Catalogue,  // the record could not be read again, or is not the same file
  Mft,        // read again: the complete runs of every extension record
};

// The layout to recover from. The base record is read again from the MFT,
// through the scan's open volume and its MFT map;
// while it is still the same deleted record (sequence number, flags, one of
// its names), its complete unnamed $DATA is taken, through its attribute
// list, from every extension record. Otherwise the catalogue's runs are the
// best there is. False (failure says why) when there is no such file, or
// when an extension record now belongs to another file: a copy from the
// rest would be cut, or when a resident file's bytes cannot be read again
// (LoadResidentBytes).
bool RecoveryLayout(const ScanResult& scan, int entry, int sub, FileLayout& layout,
                    RecoveryFailure& failure, LayoutSource* source = nullptr);
