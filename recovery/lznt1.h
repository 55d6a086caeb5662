#pragma once
// LZNT1, the compression of NTFS compressed files: one compression unit's
// stored bytes become the unit's data.

#include <cstddef>
#include <cstdint>

// Decodes the chunks in input[0, inputSize) into output[0, outputSize). Every
// chunk stands for 4096 bytes of output (a chunk that decodes to fewer is
// followed by zeros); output past the last chunk is zero. False when the
// chunks are malformed (a back reference before its chunk's start, a chunk
// that crosses the input's end); output then holds zeros from the first bad
// chunk on.
bool DecompressLznt1(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize);
