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
// The same for the strides that hold the first needed bytes only (and the
// first stride always): the header and the whole array are checked as for
// the whole record, the strides past them left as they are, and the sound
// bytes counted within the repaired strides. For a reader that reads no
// byte from needed on.
uint32_t ApplyRecordFixupsUpTo(uint8_t* record, uint32_t size, uint32_t needed);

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
  int64_t position = 0;
  uint32_t type = 0;
  uint32_t length = 0;
  bool nonResident = false;
  uint8_t nameLength = 0;  // UTF-16 units
  uint16_t nameOffset = 0;
  uint16_t flags = 0;
  // Resident.
  uint32_t valueLength = 0;
  uint16_t valueOffset = 0;
  // Non-resident.
  uint64_t lowestVcn = 0;
  uint64_t highestVcn = 0;
  uint16_t runListOffset = 0;
  uint8_t compressionUnit = 0;
  uint64_t allocatedSize = 0;
  uint64_t dataSize = 0;
  uint64_t initializedSize = 0;

  // Where the run list of a non-resident attribute begins and ends, and the
  // clusters it maps.
  int64_t RunListStart() const { return position + runListOffset; }
  int64_t End() const { return position + length; }
  uint64_t Clusters() const { return ExtentClusterCount(lowestVcn, highestVcn); }
};

// The two header fields an attribute walk needs, read through one checked
// span: the scan walks every record in use with them.
inline RecordHeader WalkHeaderOf(const ByteReader& bytes) {
  RecordHeader header{};
  if (bytes.Contains(0, record_field::BytesInUse + 4)) {
    header.firstAttribute = bytes.Checked<uint16_t>(record_field::FirstAttribute);
    header.bytesInUse = bytes.Checked<uint32_t>(record_field::BytesInUse);
  }
  return header;
}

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

inline AttributeWalker::AttributeWalker(const ByteReader& bytes, const RecordHeader& header,
                                        uint32_t recordSize)
    : bytes_(bytes), position_(header.firstAttribute), end_(0) {
  // A record may be full: its end marker then sits in its last 8 bytes.
  if (header.bytesInUse > recordSize || header.firstAttribute >= header.bytesInUse) return;
  end_ = static_cast<int64_t>(bytes.size());
  if (header.bytesInUse < end_) end_ = header.bytesInUse;
}

// Every attribute of every record passes here, the scan's records in use
// among them: kept inline, and its rules tested together, so that a sound
// attribute costs one branch for them.
inline bool AttributeWalker::Next(AttributeInfo& out) {
  namespace f = attribute_field;
  const int64_t p = position_;
  // end_ lies within the bytes, so a header that ends inside end_ lies
  // inside them. One that does not breaks the walk as any other rule does:
  // it is either the end marker or its length leaves end_.
  if (p + f::ResidentHeaderSize > end_) return false;
  const uint32_t type = bytes_.Checked<uint32_t>(p + f::Type);
  const uint32_t length = bytes_.Checked<uint32_t>(p + f::Length);
  const uint8_t nameLength = bytes_.Checked<uint8_t>(p + f::NameLength);
  const uint16_t nameOffset = bytes_.Checked<uint16_t>(p + f::NameOffset);
  // p is never below 0: it starts at a 16-bit offset and grows by lengths.
  // The end marker's type is above every other, so it is tested apart.
  const bool broken = (((static_cast<uint64_t>(p) | length) & 7) != 0) |
                      (length < f::ResidentHeaderSize) | (p + length > end_) | (type < lastType_) |
                      (type == AttributeListEnd) |
                      ((nameLength != 0) & (nameOffset + 2u * nameLength > length));
  if (broken) return false;
  out.position = p;
  out.type = type;
  out.length = length;
  out.nonResident = bytes_.Checked<uint8_t>(p + f::NonResident) != 0;
  out.nameLength = nameLength;
  out.nameOffset = nameOffset;
  out.flags = bytes_.Checked<uint16_t>(p + f::Flags);
  if (out.nonResident) {
    // Inside the attribute, which lies inside the bytes, once its length
    // holds the non-resident header.
    if (length < f::NonResidentHeaderSize) return false;
    out.runListOffset = bytes_.Checked<uint16_t>(p + f::RunListOffset);
    if (out.runListOffset > length) return false;
    out.lowestVcn = bytes_.Checked<uint64_t>(p + f::LowestVcn);
    out.highestVcn = bytes_.Checked<uint64_t>(p + f::HighestVcn);
    out.compressionUnit = bytes_.Checked<uint8_t>(p + f::CompressionUnit);
    out.allocatedSize = bytes_.Checked<uint64_t>(p + f::AllocatedSize);
    out.dataSize = bytes_.Checked<uint64_t>(p + f::DataSize);
    out.initializedSize = bytes_.Checked<uint64_t>(p + f::InitializedSize);
    out.valueLength = 0;
    out.valueOffset = 0;
  } else {
    out.valueLength = bytes_.Checked<uint32_t>(p + f::ValueLength);
    out.valueOffset = bytes_.Checked<uint16_t>(p + f::ValueOffset);
    if (uint64_t{out.valueOffset} + out.valueLength > length) return false;
    out.lowestVcn = out.highestVcn = out.allocatedSize = out.dataSize = out.initializedSize = 0;
    out.runListOffset = 0;
    out.compressionUnit = 0;
  }
  lastType_ = type;
  position_ = p + length;
  return true;
}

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
