#include "mft_record.h"

uint32_t ApplyRecordFixups(uint8_t* record, uint32_t size) {
  ByteReader bytes(record, size);
  const uint32_t strides = size / FixupSectorSize;
  // The array holds the sequence number and one saved word per stride; the
  // header and the whole array are checked once, and every word the loop
  // touches lies inside them or at a stride's end inside the record.
  if (!bytes.Contains(0, record_field::UpdateSequenceCount + 2) || !bytes.Matches(0, "FILE", 4))
    return 0;
  const uint16_t arrayOffset = bytes.Checked<uint16_t>(record_field::UpdateSequenceOffset);
  const uint16_t count = bytes.Checked<uint16_t>(record_field::UpdateSequenceCount);
  if (count < strides + 1 || !bytes.Contains(arrayOffset, 2 * int64_t{strides + 1u})) return 0;
  const uint16_t usn = bytes.Checked<uint16_t>(arrayOffset);
  for (uint32_t stride = 0; stride < strides; ++stride) {
    const int64_t end = int64_t{stride + 1} * FixupSectorSize - 2;
    if (bytes.Checked<uint16_t>(end) != usn) return stride * FixupSectorSize;
    const uint16_t saved = bytes.Checked<uint16_t>(arrayOffset + 2 + 2 * int64_t{stride});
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
