#pragma once
// CRC-32 (the polynomial of ZIP, PNG, 7z and RAR), for the structures whose
// own checksums tell whether carved bytes are the file's.

#include <cstddef>
#include <cstdint>

// Continues crc over size bytes; start with 0.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);
