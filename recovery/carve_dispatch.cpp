// Which walker a cluster's first bytes call for. The analysis's header
// classifier and signature table decide first, as they decide a catalogued
// file's status; the formats they do not know are told by their own magic.
#include <cstring>

#include "carve_formats.h"
#include "file_signatures.h"

static_assert(CarveHeaderBytes == HeaderBufferSize, "the dispatch hands the classifier its header");

namespace {

bool Starts(const uint8_t* header, const char* magic, size_t size) {
  return std::memcmp(header, magic, size) == 0;
}

FormatWalker WalkerOfKind(HeaderKind kind) {
  switch (kind) {
    case HeaderKind::Bmp:
      return WalkBmp;
    case HeaderKind::Gif:
      return WalkGif;
    case HeaderKind::Png:
      return WalkPng;
    case HeaderKind::Jpeg:
      return WalkJpeg;
    case HeaderKind::Avi:
      return WalkRiff;
    case HeaderKind::Zip:
      return WalkZip;
    case HeaderKind::Rar:
      return WalkRar;
    case HeaderKind::Exe:
      return WalkPe;
    case HeaderKind::Swf:
    case HeaderKind::Unknown:
      break;
  }
  return nullptr;
}

// The formats the classifier leaves to the table or does not know. The
// switch on the first byte keeps the table's walk off the many clusters
// that start with nothing of interest.
FormatWalker WalkerOfOtherHeader(const uint8_t* header) {
  if (Starts(header + 4, "ftyp", 4) || Starts(header + 4, "moov", 4)) return WalkIsoMedia;
  switch (header[0]) {
    case '%':
      return HeaderMatchesExtension(header, "pdf") ? WalkPdf : nullptr;
    case 'I':
      return HeaderMatchesExtension(header, "mp3") ? WalkMp3 : nullptr;
    case 'R':
      if (Starts(header, "Rar!\x1A\x07\x01\x00", 8)) return WalkRar;
      return HeaderMatchesExtension(header, "wav") ? WalkRiff : nullptr;
    case 0xD0:
      return HeaderMatchesExtension(header, "doc") ? WalkCompoundFile : nullptr;
    case 0xFF:
      // An MP3 without a tag starts with a frame's sync bits.
      return (header[1] & 0xE0) == 0xE0 ? WalkMp3 : nullptr;
    case 'S':
      return Starts(header, "SQLite format 3\0", 16) ? WalkSqlite : nullptr;
    case '7':
      return Starts(header, "7z\xBC\xAF\x27\x1C", 6) ? Walk7z : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

FormatWalker WalkerForHeader(const uint8_t* header) {
  // Free space is mostly zeros: nothing to classify there.
  if (header[0] == 0 && header[1] == 0 && header[4] == 0) return nullptr;
  FormatWalker walker = WalkerOfKind(ClassifyHeader(header));
  return walker != nullptr ? walker : WalkerOfOtherHeader(header);
}
