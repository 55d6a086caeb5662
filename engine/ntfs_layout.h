#pragma once
// Facts of the NTFS on-disk layout that more than one decoder needs.

#include <cstdint>

// The usual MFT record size; volumes with 4096-byte sectors have records of
// 4096 bytes, which is the largest the decoders take.
constexpr int MftRecordSize = 1024;
constexpr int MaxMftRecordSize = 4096;
constexpr int FixupSectorSize = 512;  // update-sequence stride inside a record
