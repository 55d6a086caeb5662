#pragma once
// The bytes of a small file whose data is resident in its MFT record. The
// catalogue of a scan whose MFT can be read again by record number does not
// copy them (a seventh of a volume's deleted files, hundreds of bytes each):
// whoever shows, judges or recovers such a file reads its record again,
// through the scan's open volume.

#include <cstdint>
#include <vector>

#include "mft_scan.h"

enum class ResidentBytesStatus {
  Ok,
  Unreadable,     // the record could not be read (a bad sector) or fixed up
  RecordChanged,  // the record is no longer the deleted file catalogued
};

// The resident bytes of catalogue entry entry of scan, residentSize of them
// (none for an entry that holds none): those the catalogue kept, else those
// of its record read again while it is still the record catalogued (free,
// the same sequence number and a resident $DATA of the same size), decoded
// as the scan decoded it. bytes is left empty unless the status is Ok.
ResidentBytesStatus ReadResidentBytes(const ScanResult& scan, int entry,
                                      std::vector<uint8_t>& bytes);
