// PE executables and libraries: the end of the last section's raw data, of
// the certificate table (which lies past the sections), and of a COFF symbol
// table with its string table, whichever lies furthest.
#include <algorithm>

#include "carve_formats.h"

namespace {

// Caps how far into the file the PE header may start, so a stray "MZ" whose next bytes are other
// data is mostly turned away here.
constexpr uint32_t MaxHeaderOffset = 1u << 16;
constexpr uint16_t MaxSections = 96;
constexpr uint16_t IsDll = 0x2000;
constexpr int CertificateDirectory = 4;

}  // namespace

bool WalkPe(CarveReader& file, WalkResult& result) {
  uint32_t header = 0;
  // The field at 0x3C says where the PE header starts; below 0x40 it would overlap the DOS header
  // that holds the field.
  if (!file.Matches(0, "MZ", 2) || !file.U32Le(0x3C, header) || header < 0x40 ||
      header > MaxHeaderOffset || !file.Matches(header, "PE\0\0", 4))
    return false;
  uint16_t sections = 0, optionalSize = 0, characteristics = 0, magic = 0;
  uint32_t symbols = 0, symbolCount = 0, fileAlignment = 0, headersSize = 0;
  const uint64_t coff = header + 4, optional = coff + 20;
  if (!file.U16Le(coff + 2, sections) || !file.U32Le(coff + 8, symbols) ||
      !file.U32Le(coff + 12, symbolCount) || !file.U16Le(coff + 16, optionalSize) ||
      !file.U16Le(coff + 18, characteristics) || !file.U16Le(optional, magic) ||
      !file.U32Le(optional + 36, fileAlignment) || !file.U32Le(optional + 60, headersSize))
    return false;
  // The bit test accepts only powers of two: 512 & 511 is 0, but 768 & 767 is 512.
  if (sections == 0 || sections > MaxSections || (magic != 0x10B && magic != 0x20B) ||
      fileAlignment < 512 || (fileAlignment & (fileAlignment - 1)) != 0)
    return false;
  result.extension = (characteristics & IsDll) ? "dll" : "exe";
  // Starting from the headers' size gives an end even when no section has raw data.
  uint64_t end = headersSize;
  const uint64_t table = optional + optionalSize;
  for (uint16_t i = 0; i < sections; ++i) {
    uint32_t rawSize = 0, rawPointer = 0;
    if (!file.U32Le(table + 40 * uint64_t(i) + 16, rawSize) ||
        !file.U32Le(table + 40 * uint64_t(i) + 20, rawPointer))
      return false;
    // A section without raw data, such as .bss, takes no room in the file, so its pointer is
    // neither checked nor counted. Otherwise pointer 0x400 with size 0x200 reaches 0x600, and the
    // maximum is kept because table order need not be file order.
    if (rawSize > 0 && rawPointer % fileAlignment != 0) return false;
    if (rawSize > 0) end = std::max<uint64_t>(end, uint64_t(rawPointer) + rawSize);
  }
  // The certificate table: a file position, not an address.
  uint32_t directories = 0, certificate = 0, certificateSize = 0;
  // PE32+ (0x20B) widens four stack and heap sizes to 8 bytes, which moves the directory count and
  // table 16 bytes further on.
  const uint64_t directoryTable = optional + (magic == 0x20B ? 112 : 96);
  if (file.U32Le(optional + (magic == 0x20B ? 108 : 92), directories) &&
      directories > CertificateDirectory &&
      file.U32Le(directoryTable + 8 * CertificateDirectory, certificate) &&
      file.U32Le(directoryTable + 8 * CertificateDirectory + 4, certificateSize) &&
      certificate != 0)
    end = std::max<uint64_t>(end, uint64_t(certificate) + certificateSize);
  uint32_t strings = 0;
  // Symbol records take 18 bytes each and the string table follows at once, its size counting its
  // own four bytes. If those four lie past the limit, end is pushed past it too, so the check
  // below sees the cut.
  if (symbols != 0 && symbolCount != 0) {
    const uint64_t stringTable = uint64_t(symbols) + 18ull * symbolCount;
    if (file.U32Le(stringTable, strings) && strings >= 4)
      end = std::max<uint64_t>(end, stringTable + strings);
    else if (!file.Within(stringTable, 4))
      end = std::max<uint64_t>(end, stringTable + 4);
  }
  // The file reaches past the limit: all the room is taken, but ended is not set.
  if (!file.Within(0, end)) {
    result.length = file.limit();
    return true;
  }
  result.length = end;
  result.ended = true;
  return true;
}
