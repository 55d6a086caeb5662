// JPEG: marker segments by their lengths up to a scan, the entropy-coded data
// up to the next marker, and so on to the end-of-image marker. An embedded
// thumbnail (in an APP1 or APP2 segment) is skipped with its segment, so its
// own end marker never ends the picture.
#include "carve_formats.h"

namespace {

constexpr uint8_t Soi = 0xD8;
constexpr uint8_t Eoi = 0xD9;
constexpr uint8_t Sos = 0xDA;

bool IsRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Markers that carry a length: frames, tables, application data, comments.
bool IsSegmentMarker(uint8_t marker) {
  return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDB && marker <= 0xDF) ||
         (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == Sos;
}

bool IsFrameMarker(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The offset of the marker that ends the entropy-coded data from offset on:
// an FF that is neither a stuffed zero nor a restart marker.
bool EndOfEntropyData(CarveReader& file, uint64_t offset, uint64_t& marker) {
  for (;;) {
    uint64_t at = 0;
    if (!file.FindByte(offset, file.limit(), 0xFF, at)) return false;
    uint8_t next = 0;
    if (!file.U8(at + 1, next)) return false;
    if (next != 0x00 && next != 0xFF && !IsRestart(next)) {
      marker = at;
      return true;
    }
    offset = at + 1;
  }
}

}  // namespace

bool WalkJpeg(CarveReader& file, WalkResult& result) {
  uint8_t start[4];
  if (!file.Bytes(0, start, 4) || start[0] != 0xFF || start[1] != Soi || start[2] != 0xFF)
    return false;
  result.extension = "jpg";
  bool frame = false, scan = false;
  uint64_t offset = 2;
  result.length = offset;
  for (;;) {
    uint8_t prefix = 0, marker = 0;
    if (!file.U8(offset, prefix) || prefix != 0xFF) break;
    // Any number of FF bytes may stand before a marker.
    uint64_t at = offset + 1;
    while (file.U8(at, marker) && marker == 0xFF) ++at;
    if (marker == 0xFF) break;
    if (marker == Eoi) {
      result.length = at + 1;
      result.ended = frame && scan;
      return frame;
    }
    if (!IsSegmentMarker(marker)) break;
    uint16_t length = 0;
    if (!file.U16Be(at + 1, length) || length < 2) break;
    const uint64_t next = at + 1 + length;
    if (!file.Within(next, 0)) break;
    frame = frame || IsFrameMarker(marker);
    if (marker != Sos) {
      offset = next;
      result.length = offset;
      continue;
    }
    // A scan before any frame header is no picture.
    if (!frame) break;
    scan = true;
    uint64_t end = 0;
    if (!EndOfEntropyData(file, next, end)) {
      // The data runs on to the end of the free clusters: all of it may be
      // the picture's, but its end is not there.
      result.length = file.limit();
      return true;
    }
    offset = end;
    result.length = offset;
  }
  // Only a picture with a frame header counts as one.
  return frame;
}
