#include "mft_record.h"

uint32_t ApplyRecordFixups(uint8_t* record, uint32_t size) {
  ByteReader bytes(record, size);
  uint16_t arrayOffset = 0, count = 0, usn = 0;
  if (!bytes.Matches(0, "FILE", 4) || !bytes.U16(record_field::UpdateSequenceOffset, arrayOffset) ||
      !bytes.U16(record_field::UpdateSequenceCount, count) || !bytes.U16(arrayOffset, usn))
    return 0;
  const uint32_t strides = size / FixupSectorSize;
  // The array holds the sequence number and one saved word per stride.
  if (count < strides + 1 || !bytes.Contains(arrayOffset, 2 * int64_t{strides + 1u})) return 0;
  for (uint32_t stride = 0; stride < strides; ++stride) {
    const int64_t end = int64_t{stride + 1} * FixupSectorSize - 2;
    uint16_t stored = 0, saved = 0;
    bytes.U16(end, stored);
    bytes.U16(arrayOffset + 2 + 2 * int64_t{stride}, saved);
    if (stored != usn) return stride * FixupSectorSize;
    record[end] = saved & 0xFF;
    record[end + 1] = saved >> 8;
  }
  return strides * FixupSectorSize;
}

bool DecodeRecordHeader(const ByteReader& bytes, RecordHeader& out) {
  out = RecordHeader{};
  if (!bytes.Matches(0, "FILE", 4) || !bytes.Contains(0, record_field::RecordNumber + 4))
    return false;
  bytes.U16(record_field::SequenceNumber, out.sequenceNumber);
  bytes.U16(record_field::FirstAttribute, out.firstAttribute);
  bytes.U16(record_field::Flags, out.flags);
  bytes.U32(record_field::BytesInUse, out.bytesInUse);
  bytes.U64(record_field::BaseReference, out.baseReference);
  bytes.U32(record_field::RecordNumber, out.recordNumber);
  return true;
}

RecordHeader WalkHeaderOf(const ByteReader& bytes) {
  RecordHeader header{};
  const ByteReader fixed = bytes.Span(0, record_field::BytesInUse + 4);
  fixed.U16(record_field::FirstAttribute, header.firstAttribute);
  fixed.U32(record_field::BytesInUse, header.bytesInUse);
  return header;
}

AttributeWalker::AttributeWalker(const ByteReader& bytes, const RecordHeader& header,
                                 uint32_t recordSize)
    : bytes_(bytes), position_(header.firstAttribute), end_(0) {
  // A record may be full: its end marker then sits in its last 8 bytes.
  if (header.bytesInUse > recordSize || header.firstAttribute >= header.bytesInUse) return;
  end_ = static_cast<int64_t>(bytes.size());
  if (header.bytesInUse < end_) end_ = header.bytesInUse;
}

namespace {

constexpr int64_t AttributeAlignment = 8;

bool Aligned(int64_t value) { return value % AttributeAlignment == 0; }

// Whether the span of size bytes from offset lies inside an attribute of
// length bytes.
bool InsideAttribute(uint32_t offset, uint64_t size, uint32_t length) {
  return offset <= length && size <= length - offset;
}

}  // namespace

bool AttributeWalker::Next(AttributeInfo& out) {
  namespace f = attribute_field;
  const int64_t p = position_;
  // Every attribute of every record passes here: one check for the span of
  // the common header and the resident fields.
  const ByteReader header = bytes_.Span(p, f::ResidentHeaderSize);
  uint32_t type = 0;
  if (p >= end_ || !header.U32(f::Type, type) || type == AttributeListEnd) return false;
  uint32_t length = 0;
  uint8_t nonResident = 0;
  header.U32(f::Length, length);
  if (!Aligned(p) || !Aligned(length) || length < f::ResidentHeaderSize || p + length > end_ ||
      type < lastType_)
    return false;
  out.position = p;
  out.type = type;
  out.length = length;
  header.U8(f::NonResident, nonResident);
  header.U8(f::NameLength, out.nameLength);
  header.U16(f::NameOffset, out.nameOffset);
  header.U16(f::Flags, out.flags);
  out.nonResident = nonResident != 0;
  if (out.nameLength != 0 && !InsideAttribute(out.nameOffset, 2u * out.nameLength, length))
    return false;
  if (out.nonResident) {
    if (length < f::NonResidentHeaderSize) return false;
    const ByteReader fields = bytes_.Span(p, f::NonResidentHeaderSize);
    fields.U64(f::LowestVcn, out.lowestVcn);
    fields.U64(f::HighestVcn, out.highestVcn);
    fields.U16(f::RunListOffset, out.runListOffset);
    fields.U8(f::CompressionUnit, out.compressionUnit);
    fields.U64(f::AllocatedSize, out.allocatedSize);
    fields.U64(f::DataSize, out.dataSize);
    fields.U64(f::InitializedSize, out.initializedSize);
    out.valueLength = 0;
    out.valueOffset = 0;
    if (!InsideAttribute(out.runListOffset, 0, length)) return false;
  } else {
    header.U32(f::ValueLength, out.valueLength);
    header.U16(f::ValueOffset, out.valueOffset);
    out.lowestVcn = out.highestVcn = out.allocatedSize = out.dataSize = out.initializedSize = 0;
    out.runListOffset = 0;
    out.compressionUnit = 0;
    if (!InsideAttribute(out.valueOffset, out.valueLength, length)) return false;
  }
  lastType_ = type;
  position_ = p + length;
  return true;
}
