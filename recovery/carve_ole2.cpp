// OLE2 compound files (.doc, .xls, .ppt, .msg, .msi): the header gives the
// sector size and where the FAT's sectors lie (109 in the header, the rest
// through the DIFAT chain); the file ends after the highest sector the FAT
// uses. The root directory's entries tell which program wrote it.
#include <cstring>

#include "carve_formats.h"

namespace {

constexpr uint32_t FreeSector = 0xFFFFFFFFu;
constexpr uint32_t EndOfChain = 0xFFFFFFFEu;
constexpr uint32_t FatSectorMark = 0xFFFFFFFDu;
constexpr uint32_t MaxRegularSector = 0xFFFFFFFAu;
constexpr int HeaderFatEntries = 109;
// A compound file past this is no file anyone writes.
constexpr uint64_t MaxCompoundBytes = 4ull << 30;

struct Geometry {
  uint32_t sectorSize = 0;
  uint32_t fatSectors = 0;
  uint32_t firstDirectory = 0;
  uint32_t firstDifat = 0;
  uint32_t difatSectors = 0;
};

uint64_t SectorOffset(const Geometry& g, uint32_t sector) {
  return (uint64_t(sector) + 1) * g.sectorSize;
}

bool ReadGeometry(CarveReader& file, Geometry& g) {
  uint16_t major = 0, order = 0, shift = 0, miniShift = 0;
  if (!file.Matches(0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) || !file.U16Le(26, major) ||
      !file.U16Le(28, order) || !file.U16Le(30, shift) || !file.U16Le(32, miniShift) ||
      !file.U32Le(44, g.fatSectors) || !file.U32Le(48, g.firstDirectory) ||
      !file.U32Le(68, g.firstDifat) || !file.U32Le(72, g.difatSectors))
    return false;
  if (order != 0xFFFE || miniShift != 6) return false;
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
  g.sectorSize = 1u << shift;
  return g.fatSectors > 0 &&
         uint64_t(g.fatSectors) * (g.sectorSize / 4) * g.sectorSize <= MaxCompoundBytes * 2;
}

// Calls visit with the sector number of each FAT sector in order; false when
// the DIFAT cannot be read or visit refuses.
template <typename Visit>
bool EachFatSector(CarveReader& file, const Geometry& g, Visit visit) {
  uint32_t listed = 0;
  for (int i = 0; i < HeaderFatEntries && listed < g.fatSectors; ++i, ++listed) {
    uint32_t sector = 0;
    if (!file.U32Le(76 + 4 * uint64_t(i), sector) || sector > MaxRegularSector || !visit(sector))
      return false;
  }
  const uint32_t perDifat = g.sectorSize / 4 - 1;
  uint32_t difat = g.firstDifat;
  for (uint32_t d = 0; d < g.difatSectors && listed < g.fatSectors; ++d) {
    if (difat > MaxRegularSector) return false;
    const uint64_t at = SectorOffset(g, difat);
    for (uint32_t i = 0; i < perDifat && listed < g.fatSectors; ++i, ++listed) {
      uint32_t sector = 0;
      if (!file.U32Le(at + 4 * uint64_t(i), sector) || sector > MaxRegularSector || !visit(sector))
        return false;
    }
    if (!file.U32Le(at + 4 * uint64_t(perDifat), difat)) return false;
  }
  return listed == g.fatSectors;
}

// The FAT entry of sector, read through the FAT sector that holds it.
bool FatEntry(CarveReader& file, const Geometry& g, uint32_t sector, uint32_t& entry) {
  const uint32_t perSector = g.sectorSize / 4;
  const uint32_t index = sector / perSector;
  uint32_t fatSector = 0, seen = 0;
  bool found = false;
  EachFatSector(file, g, [&](uint32_t s) {
    if (seen++ == index) {
      fatSector = s;
      found = true;
      return false;
    }
    return true;
  });
  return found && file.U32Le(SectorOffset(g, fatSector) + 4 * uint64_t(sector % perSector), entry);
}

// The kind of document the names in the first directory sectors give.
const char* KindOfDirectory(CarveReader& file, const Geometry& g) {
  static const struct {
    const char* name;
    const char* extension;
  } kinds[] = {{"WordDocument", "doc"},
               {"Workbook", "xls"},
               {"Book", "xls"},
               {"PowerPoint Document", "ppt"},
               {"__properties_version1.0", "msg"}};
  uint32_t sector = g.firstDirectory;
  for (int hop = 0; hop < 8 && sector <= MaxRegularSector; ++hop) {
    const uint64_t at = SectorOffset(g, sector);
    for (uint32_t entry = 0; entry < g.sectorSize / 128; ++entry) {
      uint8_t raw[64];
      uint16_t length = 0;
      if (!file.Bytes(at + 128 * uint64_t(entry), raw, sizeof raw) ||
          !file.U16Le(at + 128 * uint64_t(entry) + 64, length))
        return nullptr;
      char name[33] = {};
      for (int i = 0; i < 32 && i * 2 + 1 < length; ++i)
        name[i] = raw[2 * i + 1] == 0 ? static_cast<char>(raw[2 * i]) : '?';
      for (const auto& kind : kinds)
        if (std::strcmp(name, kind.name) == 0) return kind.extension;
      if (std::strncmp(name, "__substg1.0_", 12) == 0) return "msg";
      // An installer database stores its root under this class.
      uint8_t clsid[16];
      if (hop == 0 && entry == 0 && file.Bytes(at + 80, clsid, 16) &&
          std::memcmp(clsid, "\x84\x10\x0C\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46",
                      16) == 0)
        return "msi";
    }
    if (!FatEntry(file, g, sector, sector)) return nullptr;
  }
  return nullptr;
}

}  // namespace

bool WalkCompoundFile(CarveReader& file, WalkResult& result) {
  Geometry g;
  if (!ReadGeometry(file, g)) return false;
  result.extension = "ole";
  result.length = g.sectorSize;
  // The highest sector any FAT entry uses; each FAT sector must be marked
  // as one in the FAT itself.
  const uint32_t perSector = g.sectorSize / 4;
  uint64_t highest = 0;
  bool any = false;
  uint32_t index = 0;
  const bool read = EachFatSector(file, g, [&](uint32_t sector) {
    const uint64_t at = SectorOffset(g, sector);
    for (uint32_t i = 0; i < perSector; ++i) {
      uint32_t entry = 0;
      if (!file.U32Le(at + 4 * uint64_t(i), entry)) return false;
      if (entry == FreeSector) continue;
      if (entry > MaxRegularSector && entry != EndOfChain && entry != FatSectorMark &&
          entry != 0xFFFFFFFCu)
        return false;
      highest = uint64_t(index) * perSector + i;
      any = true;
    }
    ++index;
    return true;
  });
  uint32_t mark = 0;
  uint32_t firstFat = 0;
  file.U32Le(76, firstFat);
  if (!read || !any || !FatEntry(file, g, firstFat, mark) || mark != FatSectorMark) {
    // The FAT does not check out: only the header is known to be the file's.
    return true;
  }
  const uint64_t length = (highest + 2) * g.sectorSize;
  if (length > MaxCompoundBytes) return false;
  const char* kind = KindOfDirectory(file, g);
  if (kind != nullptr) result.extension = kind;
  if (!file.Within(0, length)) {
    result.length = file.limit();
    return true;
  }
  result.length = length;
  result.ended = true;
  return true;
}
