/*
 * Gets a catalogued file's resident bytes from the copy in memory or, failing that, from a fresh
 * read of its MFT record. A fresh record is checked twice: it must be a free base record before it
 * is decoded, and match the catalogued entry after. The output is cleared first and filled only
 * just before Ok is returned.
 */
#include "resident_bytes.h"

#include <memory>

#include "byte_reader.h"
#include "catalog.h"
#include "file_record.h"
#include "mft_map.h"
#include "ntfs_layout.h"

namespace {

// Whether the fixed-up record is still a free base record, as a deleted
// file's was when the scan met it.
bool StillFreeBase(const uint8_t* record, uint32_t soundBytes) {
  ByteReader bytes(record, soundBytes);
  uint16_t flags = 0;
  uint64_t baseReference = 0;
  // Flags must be exactly 0, so a deleted directory (0x0002) is refused too.
  return bytes.U16(record_field::Flags, flags) &&
         bytes.U64(record_field::BaseReference, baseReference) && flags == 0 && baseReference == 0;
}

}  // namespace

ResidentBytesStatus ReadResidentBytes(const ScanResult& scan, int entry,
                                      std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (entry < 0 || entry >= scan.catalog.CatalogCount()) return ResidentBytesStatus::RecordChanged;
  const CatalogEntry& record = scan.catalog.Catalog()[entry];
  if (!record.isResident || record.residentSize == 0) return ResidentBytesStatus::Ok;
  if (record.residentData != nullptr) {
    bytes.assign(record.residentData, record.residentData + record.residentSize);
    return ResidentBytesStatus::Ok;
  }
  // The record number comes from subEntries[0], so an entry without one cannot be read again.
  if (scan.volume == nullptr || scan.volume->Map() == nullptr || record.subEntryCount <= 0)
    return ResidentBytesStatus::Unreadable;
  const MftMap& map = *scan.volume->Map();
  const uint64_t number = record.subEntries[0].ownRecord;
  uint8_t buffer[MaxMftRecordSize];
  const uint32_t sound = ReadMftRecord(scan.volume->Handle(), map, number, buffer);
  if (sound == 0) return ResidentBytesStatus::Unreadable;
  if (!StillFreeBase(buffer, sound)) return ResidentBytesStatus::RecordChanged;
  // The scan's own decoder, so that the bytes are the ones it found.
  std::unique_ptr<DecodedRecord> decoded(new DecodedRecord);
  DecodeSoundRecord(buffer, sound, map.recordSize, number, *decoded);
  const CatalogEntry& now = decoded->entry;
  // A record reused and then deleted again is free once more; its sequence number tells it apart.
  if (now.sequenceNumber != record.sequenceNumber || !now.isResident ||
      now.residentSize != record.residentSize || now.residentData == nullptr)
    return ResidentBytesStatus::RecordChanged;
  bytes.assign(now.residentData, now.residentData + now.residentSize);
  return ResidentBytesStatus::Ok;
}
