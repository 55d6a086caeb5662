#pragma once
// The parts of an MFT record that the MFT map, the data-run reader and the
// scan share: the update-sequence fix-up over every sector, the header, the
// attribute headers and 64-bit cluster runs.

#include <cstdint>

#include "byte_reader.h"
#include "ntfs_layout.h"

// Applies the update-sequence fix-up to every 512-byte stride of a "FILE"
// record of size bytes, in place. Returns how many bytes from the start are
// sound: size when every stride checks, the start of the first stride that
// fails otherwise (0 when the first fails, the array lies outside the record
// or the block is no "FILE" record). A stride that fails is left as it was.
uint32_t ApplyRecordFixups(uint8_t* record, uint32_t size);

struct RecordHeader {
  uint16_t sequenceNumber;
  uint16_t flags;
  uint16_t firstAttribute;
  uint32_t bytesInUse;
  uint64_t baseReference;  // 0 for a base record
  uint32_t recordNumber;   // as the record states it (0 on old volumes)
};

// False unless bytes begins with "FILE" and holds a header.
bool DecodeRecordHeader(const ByteReader& bytes, RecordHeader& out);

struct AttributeInfo {
  int64_t position;
  uint32_t type;
  uint32_t length;
  bool nonResident;
  uint8_t nameLength;
  uint16_t flags;
  // Resident.
  uint32_t valueLength;
  uint16_t valueOffset;
  // Non-resident.
  uint64_t lowestVcn;
  uint64_t highestVcn;
  uint16_t runListOffset;
  uint8_t compressionUnit;
  uint64_t allocatedSize;
  uint64_t dataSize;
  uint64_t initializedSize;
};

// Walks the attributes of a record whose first limit bytes are sound, in
// record order, up to the end marker, the bytes in use or the first
// attribute that does not lie whole inside the sound bytes.
class AttributeWalker {
 public:
  AttributeWalker(const ByteReader& bytes, const RecordHeader& header);
  bool Next(AttributeInfo& out);

 private:
  const ByteReader& bytes_;
  int64_t position_;
  int64_t end_;
};

// One run of a run list with its absolute first cluster; lcn is -1 for a
// sparse run.
struct DecodedRun {
  int64_t lcn;
  uint64_t clusters;
};

// Walks a run list with 64-bit lengths and offsets, from start to end.
class ClusterRunCursor {
 public:
  ClusterRunCursor(const ByteReader& bytes, int64_t start, int64_t end)
      : bytes_(bytes), position_(start), end_(end) {}
  // False at the end marker, at the end of the list or at a malformed run.
  bool Next(DecodedRun& out);

 private:
  const ByteReader& bytes_;
  int64_t position_;
  int64_t end_;
  int64_t lcn_ = 0;
};
