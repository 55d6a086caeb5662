// 7z: the start header gives the offset and size of the next header, the
// archive's last part, and checksums both: the file ends after that header.
#include "carve_formats.h"
#include "crc32.h"

namespace {

constexpr uint64_t StartHeaderSize = 32;
constexpr uint64_t MaxNextHeader = 1ull << 30;

}  // namespace

bool Walk7z(CarveReader& file, WalkResult& result) {
  uint8_t start[StartHeaderSize];
  if (!file.Bytes(0, start, StartHeaderSize) || !file.Matches(0, "7z\xBC\xAF\x27\x1C", 6))
    return false;
  uint32_t startCrc = 0, nextCrc = 0;
  uint64_t nextOffset = 0, nextSize = 0;
  file.U32Le(8, startCrc);
  file.U64Le(12, nextOffset);
  file.U64Le(20, nextSize);
  file.U32Le(28, nextCrc);
  if (Crc32(0, start + 12, 20) != startCrc || nextSize > MaxNextHeader || nextOffset > (1ull << 62))
    return false;
  result.extension = "7z";
  const uint64_t header = StartHeaderSize + nextOffset;
  const uint64_t end = header + nextSize;
  uint32_t crc = 0;
  if (!file.Within(0, end)) {
    result.length = file.limit();
    return true;
  }
  if (!file.Crc(header, nextSize, crc) || crc != nextCrc) {
    // The packed data before the header cannot be checked on its own.
    result.length = header;
    return true;
  }
  result.length = end;
  result.ended = true;
  return true;
}
