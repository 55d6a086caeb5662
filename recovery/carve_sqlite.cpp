// SQLite: the header's page size times its page count, which the header
// vouches for when its "version valid for" number equals its change counter.
#include "carve_formats.h"

bool WalkSqlite(CarveReader& file, WalkResult& result) {
  uint16_t page16 = 0;
  uint8_t write = 0, read = 0, maxFraction = 0, minFraction = 0, leafFraction = 0;
  uint32_t counter = 0, pages = 0, validFor = 0;
  if (!file.Matches(0, "SQLite format 3\0", 16) || !file.U16Be(16, page16) || !file.U8(18, write) ||
      !file.U8(19, read) || !file.U8(21, maxFraction) || !file.U8(22, minFraction) ||
      !file.U8(23, leafFraction) || !file.U32Be(24, counter) || !file.U32Be(28, pages) ||
      !file.U32Be(92, validFor))
    return false;
  const uint32_t pageSize = page16 == 1 ? 65536u : page16;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || write < 1 || write > 2 || read < 1 ||
      read > 2 || maxFraction != 64 || minFraction != 32 || leafFraction != 32)
    return false;
  result.extension = "sqlite";
  result.length = pageSize;
  // Older writers leave the count stale: then only the first page is known.
  if (validFor != counter || pages == 0) return true;
  const uint64_t length = uint64_t(pageSize) * pages;
  if (!file.Within(0, length)) {
    result.length = file.limit();
    return true;
  }
  result.length = length;
  result.ended = true;
  return true;
}
