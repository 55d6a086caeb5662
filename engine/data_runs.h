#pragma once
// The complete unnamed $DATA of a file, read back from the MFT at recovery
// time: every run of every extent (through the base record's
// $ATTRIBUTE_LIST, resident or not), in VCN order, without limit.

#include <cstdint>
#include <vector>

#include "mft_map.h"
#include "name_text.h"
#include "volume.h"

enum class DataRunsStatus {
  Ok,
  RecordChanged,    // the base record is not the one catalogued any more
  ExtensionReused,  // an extension record now belongs to another file
  Unreadable,       // a record could not be read or decoded
  NoData,           // the record holds no unnamed $DATA
};

struct FileDataRuns {
  DataRunsStatus status = DataRunsStatus::Unreadable;
  std::vector<ClusterRun> runs;  // VCN order
  uint64_t dataSize = 0;         // from the extent whose lowest VCN is 0
  uint64_t allocatedSize = 0;
  uint64_t initializedSize = 0;
  uint16_t flags = 0;  // DataCompressed, DataEncrypted, DataSparse
  uint8_t compressionUnitShift = 0;
  bool resident = false;
  std::vector<uint8_t> residentBytes;
};

// Reads the base record baseRecord and checks that it is still the record
// the catalogue holds: its sequence number and flags as given. Then gathers
// its unnamed $DATA.
FileDataRuns ReadFileDataRuns(VolumeHandle volume, const MftMap& map, uint64_t baseRecord,
                              uint16_t expectedSequence, uint16_t expectedFlags);

// What ReadFileDataRuns does once the base record is in hand: a record
// reader gives the extension records. Used by the MFT map for record 0,
// whose extension records are read through the map built so far.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Reads and fixes up record number into buffer (MaxMftRecordSize bytes);
  // returns its sound bytes, 0 when unreadable.
  virtual uint32_t Read(uint64_t number, uint8_t* buffer) = 0;
  // Reads size bytes at a volume position (a non-resident attribute list).
  virtual bool ReadBytes(uint64_t position, uint8_t* out, uint32_t size) = 0;
  virtual uint32_t BytesPerCluster() const = 0;
  // Bytes of an MFT record, beyond which no record's bytes in use reach.
  virtual uint32_t RecordSize() const = 0;
  // Called after each extent is added, in VCN order.
  virtual void ExtentAdded(const FileDataRuns&) {}
};

// base: the fixed-up base record, sound for soundBytes. Fills out (status
// Ok, NoData, ExtensionReused or Unreadable).
void GatherUnnamedData(const uint8_t* base, uint32_t soundBytes, uint64_t baseNumber,
                       RecordSource& source, FileDataRuns& out);

// Whether name (as the scan decodes names) is one of the file's names: those
// of its base record baseRecord, and those of the extension records its
// attribute list names that still belong to it. Also true when the file has
// no name at all (nothing to compare); false when the base cannot be read.
bool FileHasName(VolumeHandle volume, const MftMap& map, uint64_t baseRecord, const NameChar* name);
