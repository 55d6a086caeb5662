// MP4, MOV and their kin: top-level boxes by their sizes, as long as each is
// a box such a file has at its top level. The file ends before the first
// bytes that are no such box; it is whole once it had its movie header and
// media data (or fragments).
#include <cstring>

#include "carve_formats.h"

namespace {

bool IsTopLevelBox(const char* type) {
  static const char* const boxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "uuid",
                                      "meta", "moof", "mfra", "pdin", "styp", "sidx", "pnot",
                                      "prfl", "jp2h", "bxml", "emsg", "prft", "mvex"};
  for (const char* box : boxes)
    if (std::memcmp(type, box, 4) == 0) return true;
  return false;
}

const char* ExtensionOfBrand(const char* brand) {
  if (std::memcmp(brand, "qt  ", 4) == 0) return "mov";
  if (std::memcmp(brand, "M4A ", 4) == 0 || std::memcmp(brand, "M4B ", 4) == 0) return "m4a";
  if (std::memcmp(brand, "M4V ", 4) == 0) return "m4v";
  if (std::memcmp(brand, "3gp", 3) == 0) return "3gp";
  if (std::memcmp(brand, "3g2", 3) == 0) return "3g2";
  if (std::memcmp(brand, "heic", 4) == 0 || std::memcmp(brand, "heix", 4) == 0) return "heic";
  if (std::memcmp(brand, "avif", 4) == 0) return "avif";
  return "mp4";
}

}  // namespace

bool WalkIsoMedia(CarveReader& file, WalkResult& result) {
  char type[4], brand[4] = {'q', 't', ' ', ' '};
  uint32_t size = 0;
  if (!file.U32Be(0, size) || !file.Bytes(4, type, 4)) return false;
  if (std::memcmp(type, "ftyp", 4) == 0) {
    if (size < 16 || size > 4096 || !file.Bytes(8, brand, 4)) return false;
  } else if (std::memcmp(type, "moov", 4) != 0 || !file.Matches(12, "mvhd", 4)) {
    // An old QuickTime movie may start with its movie box.
    return false;
  }
  result.extension = ExtensionOfBrand(brand);
  bool movie = false, media = false;
  uint64_t offset = 0;
  for (;;) {
    uint32_t size32 = 0;
    uint64_t boxSize = 0;
    if (!file.U32Be(offset, size32) || !file.Bytes(offset + 4, type, 4) || !IsTopLevelBox(type))
      break;
    boxSize = size32;
    if (size32 == 1 && !file.U64Be(offset + 8, boxSize)) break;
    if (size32 == 0) {
      // To the end of the file, which the volume does not say.
      result.length = file.limit();
      return true;
    }
    if (boxSize < 8) break;
    if (!file.Within(offset, boxSize)) {
      result.length = file.limit();
      return true;
    }
    if (std::memcmp(type, "moov", 4) == 0) movie = file.Matches(offset + 12, "mvhd", 4) || movie;
    if (std::memcmp(type, "mdat", 4) == 0 || std::memcmp(type, "moof", 4) == 0) media = true;
    offset += boxSize;
    result.length = offset;
  }
  result.ended = movie && media;
  return result.length > 0;
}
