#pragma once
// File-signature table and header classification: does the data at a file's
// first cluster begin with the header its extension promises?

#include <cstdint>

constexpr int HeaderBufferSize = 1024;
constexpr int FileSignatureCount = 81;
constexpr int AnalysableExtensionCount = 86;

enum class HeaderKind : int32_t {
  Unknown = 0,
  Bmp = 1,
  Gif = 2,
  Png = 3,
  Jpeg = 4,
  Avi = 256,
  Swf = 257,
  Zip = 512,
  Rar = 513,
  Exe = 1024,
};

struct SignatureRow {
  uint8_t magic[16];
  int16_t magicLength;
  char extension[16];
};

extern const SignatureRow FileSignatureTable[FileSignatureCount];
extern const char* const AnalysableExtensions[AnalysableExtensionCount];

bool IsAnalysableExtension(const char* extension);
HeaderKind ClassifyHeader(const uint8_t* header);  // HeaderBufferSize bytes
bool HeaderMatchesExtension(const uint8_t* header, const char* extension);
