// PDF: to its last "%%EOF". A document saved with incremental updates has one
// per update, each followed by the next update's objects or cross-reference
// section; after the last one only padding follows. The search for the
// marker stops at a bound, past which no file of this kind is believed.
#include "carve_formats.h"

namespace {

constexpr uint64_t MaxPdfBytes = 512ull << 20;

bool IsWhite(uint8_t c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The end of the marker's line: "%%EOF" and its line ending.
uint64_t AfterMarker(CarveReader& file, uint64_t marker) {
  uint64_t end = marker + 5;
  uint8_t c = 0;
  if (file.U8(end, c) && c == '\r') ++end;
  if (file.U8(end, c) && c == '\n') ++end;
  return end;
}

// Whether the bytes after a marker start another update: an object
// ("12 0 obj") or a cross-reference section.
bool UpdateFollows(CarveReader& file, uint64_t offset) {
  uint8_t bytes[24];
  uint32_t got = 0;
  const uint8_t* view = file.View(offset, sizeof bytes, got);
  if (view == nullptr) return false;
  for (uint32_t i = 0; i < got; ++i) bytes[i] = view[i];
  uint32_t i = 0;
  while (i < got && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  if (got - i >= 4 && bytes[i] == 'x' && bytes[i + 1] == 'r' && bytes[i + 2] == 'e' &&
      bytes[i + 3] == 'f')
    return true;
  uint32_t digits = 0;
  while (i < got && IsDigit(bytes[i])) ++i, ++digits;
  if (digits == 0 || i >= got || bytes[i] != ' ') return false;
  ++i;
  digits = 0;
  while (i < got && IsDigit(bytes[i])) ++i, ++digits;
  return digits > 0 && got - i >= 4 && bytes[i] == ' ' && bytes[i + 1] == 'o' &&
         bytes[i + 2] == 'b' && bytes[i + 3] == 'j';
}

}  // namespace

bool WalkPdf(CarveReader& file, WalkResult& result) {
  uint8_t version = 0;
  if (!file.Matches(0, "%PDF-", 5) || !file.U8(5, version) || !IsDigit(version)) return false;
  result.extension = "pdf";
  const uint64_t bound = MaxPdfBytes < file.limit() ? MaxPdfBytes : file.limit();
  bool marked = false;
  uint64_t from = 8;
  for (;;) {
    uint64_t marker = 0;
    if (!file.Find(from, bound, "%%EOF", 5, marker)) break;
    // A marker in the middle of a line is some stream's data, not the end.
    uint8_t before = '\n';
    file.U8(marker - 1, before);
    from = marker + 5;
    if (!IsWhite(before)) continue;
    marked = true;
    result.length = AfterMarker(file, marker);
    // An update begun after this marker must reach its own, or the file
    // was cut there: what checks out is the document up to this one.
    result.ended = !UpdateFollows(file, result.length);
    if (result.ended) return true;
    from = result.length;
  }
  if (marked) return true;
  // No end at all: what checks out is what the objects read so far cover.
  uint64_t last = 0, at = 8;
  while (file.Find(at, bound, "endobj", 6, at)) last = at += 6;
  result.length = last > 0 ? last : 8;
  return true;
}
