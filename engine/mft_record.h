#pragma once
// The parts of an MFT record that the MFT map, the data-run reader, the
// catalogue's decoder and the scan share: the update-sequence fix-up over
// every sector, the header and the one attribute walker.

#include <cstdint>

#include "byte_reader.h"
#include "ntfs_layout.h"
#include "run_list.h"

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
  uint8_t nameLength;  // UTF-16 units
  uint16_t nameOffset;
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

  // Where the run list of a non-resident attribute begins and ends, and the
  // clusters it maps.
  int64_t RunListStart() const { return position + runListOffset; }
  int64_t End() const { return position + length; }
  uint64_t Clusters() const { return ExtentClusterCount(lowestVcn, highestVcn); }
};

// The two header fields an attribute walk needs, read through one checked
// span: the scan walks every record in use with them.
RecordHeader WalkHeaderOf(const ByteReader& bytes);

// Walks the attributes of a record whose first bytes.size() bytes are sound,
// in record order, as NTFS's own readers take them. The walk goes from the
// first attribute to the end marker, within the bytes in use (which must lie
// within recordSize) and the sound bytes, and ends at the first attribute
// that breaks a rule: placed or sized off an 8-byte boundary, shorter than
// its header, a type below the one before it, a name that leaves the
// attribute, or a value (resident) or run list (non-resident) that begins or
// ends outside it. Nothing outside bytes is read.
class AttributeWalker {
 public:
  AttributeWalker(const ByteReader& bytes, const RecordHeader& header, uint32_t recordSize);
  bool Next(AttributeInfo& out);

 private:
  const ByteReader& bytes_;
  int64_t position_;
  int64_t end_;
  uint32_t lastType_ = 0;
};

// The walk with visit(attribute) for each attribute, until the walk ends or
// a visit returns false.
template <typename Visit>
void ForEachAttribute(const ByteReader& bytes, const RecordHeader& header, uint32_t recordSize,
                      Visit visit) {
  AttributeWalker walker(bytes, header, recordSize);
  AttributeInfo attribute;
  while (walker.Next(attribute))
    if (!visit(attribute)) return;
}
