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

AttributeWalker::AttributeWalker(const ByteReader& bytes, const RecordHeader& header)
    : bytes_(bytes), position_(header.firstAttribute) {
  end_ = static_cast<int64_t>(bytes.size());
  if (header.bytesInUse < end_) end_ = header.bytesInUse;
}

bool AttributeWalker::Next(AttributeInfo& out) {
  namespace f = attribute_field;
  out = AttributeInfo{};
  const int64_t p = position_;
  if (!bytes_.U32(p + f::Type, out.type) || out.type == AttributeListEnd) return false;
  uint8_t nonResident = 0;
  if (!bytes_.U32(p + f::Length, out.length) || out.length < f::ResidentHeaderSize ||
      p + out.length > end_)
    return false;
  bytes_.U8(p + f::NonResident, nonResident);
  bytes_.U8(p + f::NameLength, out.nameLength);
  bytes_.U16(p + f::Flags, out.flags);
  out.nonResident = nonResident != 0;
  out.position = p;
  if (out.nonResident) {
    if (out.length < f::NonResidentHeaderSize - 8) return false;
    bytes_.U64(p + f::LowestVcn, out.lowestVcn);
    bytes_.U64(p + f::HighestVcn, out.highestVcn);
    bytes_.U16(p + f::RunListOffset, out.runListOffset);
    bytes_.U8(p + f::CompressionUnit, out.compressionUnit);
    bytes_.U64(p + f::AllocatedSize, out.allocatedSize);
    bytes_.U64(p + f::DataSize, out.dataSize);
    bytes_.U64(p + f::InitializedSize, out.initializedSize);
  } else {
    bytes_.U32(p + f::ValueLength, out.valueLength);
    bytes_.U16(p + f::ValueOffset, out.valueOffset);
  }
  position_ = p + out.length;
  return true;
}

bool ClusterRunCursor::Next(DecodedRun& out) {
  uint8_t header = 0;
  if (position_ >= end_ || !bytes_.U8(position_, header) || header == 0) return false;
  const int lengthWidth = header & 0x0F;
  const int offsetWidth = header >> 4;
  if (lengthWidth == 0 || lengthWidth > 8 || offsetWidth > 8 ||
      position_ + 1 + lengthWidth + offsetWidth > end_)
    return false;
  uint64_t clusters = 0, raw = 0;
  bytes_.UnsignedN(position_ + 1, lengthWidth, clusters);
  bytes_.UnsignedN(position_ + 1 + lengthWidth, offsetWidth, raw);
  position_ += 1 + lengthWidth + offsetWidth;
  out.clusters = clusters;
  if (offsetWidth == 0) {
    out.lcn = -1;
    return true;
  }
  if (offsetWidth < 8 && (raw >> (8 * offsetWidth - 1)) != 0)
    raw |= ~uint64_t{0} << (8 * offsetWidth);
  const uint64_t next = static_cast<uint64_t>(lcn_) + raw;
  if (static_cast<int64_t>(next) < 0) return false;
  lcn_ = static_cast<int64_t>(next);
  out.lcn = lcn_;
  return true;
}
