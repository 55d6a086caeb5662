#include "mft_record.h"

#include <cstring>

uint32_t ApplyRecordFixups(uint8_t* record, uint32_t size) {
  return ApplyRecordFixupsUpTo(record, size, size);
}

uint32_t ApplyRecordFixupsUpTo(uint8_t* record, uint32_t size, uint32_t needed) {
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
  // The words are compared and moved as their two bytes, whatever the
  // host's byte order. Each saved word is read after the strides before it
  // were repaired, as the array may overlap a stride's end.
  uint16_t usn;
  std::memcpy(&usn, record + arrayOffset, 2);
  // The strides that hold the needed bytes, and always the first, which
  // says whether the record holds anything that can be trusted.
  const uint64_t reach = needed < size ? needed : size;
  uint32_t repaired = static_cast<uint32_t>((reach + FixupSectorSize - 1) / FixupSectorSize);
  if (repaired > strides) repaired = strides;
  if (repaired == 0 && strides > 0) repaired = 1;
  for (uint32_t stride = 0; stride < repaired; ++stride) {
    uint8_t* end = record + (stride + 1) * FixupSectorSize - 2;
    uint16_t word;
    std::memcpy(&word, end, 2);
    if (word != usn) return stride * FixupSectorSize;
    std::memcpy(&word, record + arrayOffset + 2 + 2 * stride, 2);
    std::memcpy(end, &word, 2);
  }
  return repaired * FixupSectorSize;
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
