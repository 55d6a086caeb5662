// RIFF (WAV, AVI, WebP, ...): the header's size, checked by walking the
// chunks to exactly that end. An AVI larger than its first RIFF goes on in
// "AVIX" RIFFs straight after it.
#include <cstring>

#include "carve_formats.h"

namespace {

bool IsFourCc(const uint8_t* code) {
  for (int i = 0; i < 4; ++i)
    if (code[i] < 0x20 || code[i] > 0x7E) return false;
  return true;
}

const char* ExtensionOfForm(const uint8_t* form) {
  static const struct {
    const char* form;
    const char* extension;
  } forms[] = {{"WAVE", "wav"}, {"AVI ", "avi"}, {"WEBP", "webp"},
               {"RMID", "rmi"}, {"ACON", "ani"}, {"CDXA", "dat"}};
  for (const auto& known : forms)
    if (std::memcmp(form, known.form, 4) == 0) return known.extension;
  return "riff";
}

// Walks the chunks of one RIFF at offset; gives where what checks out ends
// and whether that is the RIFF's own end.
bool WalkOneRiff(CarveReader& file, uint64_t offset, uint64_t& checked, bool& ended) {
  uint32_t size = 0;
  uint8_t form[4];
  if (!file.Matches(offset, "RIFF", 4) || !file.U32Le(offset + 4, size) ||
      !file.Bytes(offset + 8, form, 4) || !IsFourCc(form) || size < 4)
    return false;
  const uint64_t end = offset + 8 + size;
  uint64_t at = offset + 12;
  checked = at;
  ended = false;
  while (at < end) {
    uint8_t id[4];
    uint32_t length = 0;
    if (!file.Bytes(at, id, 4) || !IsFourCc(id) || !file.U32Le(at + 4, length)) return true;
    const uint64_t next = at + 8 + length + (length & 1);
    // The last chunk may leave out its pad byte; one that reaches past the
    // RIFF's end breaks the structure there.
    if (next > end + 1) return true;
    if (!file.Within(next > end ? end : next, 0)) {
      checked = file.limit();
      return true;
    }
    at = next > end ? end : next;
    checked = at;
  }
  ended = at == end;
  return true;
}

}  // namespace

bool WalkRiff(CarveReader& file, WalkResult& result) {
  uint8_t form[4];
  bool ended = false;
  uint64_t checked = 0;
  if (!file.Bytes(8, form, 4) || !WalkOneRiff(file, 0, checked, ended)) return false;
  // A header with no chunk that checks out is no RIFF file.
  if (checked <= 12 && !ended) return false;
  result.extension = ExtensionOfForm(form);
  result.length = checked;
  result.ended = ended;
  while (result.ended && std::memcmp(form, "AVI ", 4) == 0 &&
         file.Matches(result.length + 8, "AVIX", 4)) {
    if (!WalkOneRiff(file, result.length, checked, ended)) break;
    result.length = checked;
    result.ended = ended;
  }
  return true;
}
