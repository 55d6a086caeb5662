/*
 * Converts names between UTF-16, UTF-8 and ASCII, and compares and hashes them with letter case
 * ignored. The conversions go through single code points: one helper reads a character and reports
 * how many units or bytes it took, another writes it, and the caller's loop advances by that
 * count. Malformed input becomes U+FFFD and does not stop a conversion. Comparison and hashing
 * both fold units through UpcaseUnit, which looks them up in one sorted table, so equality and
 * hash stay in step as long as both use it.
 */
#include "name_text.h"

namespace {

constexpr uint32_t ReplacementCharacter = 0xFFFD;

// The code point of the character at units[at] (U+FFFD for an unpaired
// surrogate) and the units it takes.
uint32_t CodePointAt(const NameChar* units, size_t at, size_t count, size_t& taken) {
  taken = CharacterUnits(units, at, count);
  const uint32_t unit = units[at];
  // Each half carries 10 bits above the 0x10000 base: D83D DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600.
  if (taken == 2) return 0x10000 + ((unit - 0xD800) << 10) + (units[at + 1] - 0xDC00u);
  return IsHighSurrogate(units[at]) || IsLowSurrogate(units[at]) ? ReplacementCharacter : unit;
}

// The limits must match the branches of PutUtf8, or the sizes reported would differ from the bytes
// written.
size_t Utf8Bytes(uint32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// The lead byte holds the top bits and each following byte six more: 0x20AC becomes E2 82 AC.
void PutUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The reverse of the joining in CodePointAt: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
// give D83D and whose lower ten bits 0x200 give DE00.
void PutUtf16(uint32_t code, NameString& out) {
  if (code < 0x10000) {
    out += static_cast<NameChar>(code);
    return;
  }
  code -= 0x10000;
  out += static_cast<NameChar>(0xD800 + (code >> 10));
  out += static_cast<NameChar>(0xDC00 + (code & 0x3FF));
}

// One UTF-8 sequence at text; its code point, or U+FFFD for a byte that
// begins no valid sequence (then one byte is taken).
uint32_t DecodeUtf8(const unsigned char* text, size_t& taken) {
  // Set before any check, so every early return consumes one byte and the caller's loop always
  // moves on. In E2 82 41 the bytes E2 and 82 each become U+FFFD and the 41 is still read as "A".
  taken = 1;
  const unsigned char lead = text[0];
  if (lead < 0x80) return lead;
  int more = 0;
  uint32_t code = 0;
  uint32_t least = 0;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII; 80 to BF are
  // continuation bytes and begin nothing.
  if (lead >= 0xC2 && lead < 0xE0) {
    more = 1;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    more = 2;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    more = 3;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return ReplacementCharacter;
  }
  for (int i = 1; i <= more; ++i) {
    if ((text[i] & 0xC0) != 0x80) return ReplacementCharacter;  // also stops at the 0
    code = (code << 6) | (text[i] & 0x3F);
  }
  // Refuses what the bit patterns alone let through: overlong forms (E0 80 80 gives 0, below
  // 0x800), values past the last code point (F4 90 80 80 gives 0x110000) and encoded surrogates
  // (ED A0 80 gives 0xD800).
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
    return ReplacementCharacter;
  taken = static_cast<size_t>(more) + 1;
  return code;
}

// The $UpCase table of the volumes mkntfs makes, which is the one Windows
// writes, as runs: the units first to last, every step-th of them, map to
// unit + delta. Made by scripts/make-upcase-table.
struct UpcaseRun {
  uint16_t first;
  uint16_t last;
  // 2 where upper and lower case alternate, so that the upper-case units in between are left
  // alone.
  uint8_t step;
  // Wider than a unit because some differences, such as 35332, do not fit in 16 signed bits.
  int32_t delta;
};
// Must stay sorted by first and free of overlaps, since UpcaseUnit searches it by halving and
// looks at a single run.
constexpr UpcaseRun UpcaseRuns[] = {
    {0x0061, 0x007A, 1, -32},   {0x00E0, 0x00F6, 1, -32},    {0x00F8, 0x00FE, 1, -32},
    {0x00FF, 0x00FF, 1, 121},   {0x0101, 0x012F, 2, -1},     {0x0133, 0x0137, 2, -1},
    {0x013A, 0x0148, 2, -1},    {0x014B, 0x0177, 2, -1},     {0x017A, 0x017E, 2, -1},
    {0x0180, 0x0180, 1, 195},   {0x0183, 0x0185, 2, -1},     {0x0188, 0x0188, 1, -1},
    {0x018C, 0x018C, 1, -1},    {0x0192, 0x0192, 1, -1},     {0x0195, 0x0195, 1, 97},
    {0x0199, 0x0199, 1, -1},    {0x019A, 0x019A, 1, 163},    {0x019E, 0x019E, 1, 130},
    {0x01A1, 0x01A5, 2, -1},    {0x01A8, 0x01A8, 1, -1},     {0x01AD, 0x01AD, 1, -1},
    {0x01B0, 0x01B0, 1, -1},    {0x01B4, 0x01B6, 2, -1},     {0x01B9, 0x01B9, 1, -1},
    {0x01BD, 0x01BD, 1, -1},    {0x01BF, 0x01BF, 1, 56},     {0x01C6, 0x01C6, 1, -2},
    {0x01C9, 0x01C9, 1, -2},    {0x01CC, 0x01CC, 1, -2},     {0x01CE, 0x01DC, 2, -1},
    {0x01DD, 0x01DD, 1, -79},   {0x01DF, 0x01EF, 2, -1},     {0x01F3, 0x01F3, 1, -2},
    {0x01F5, 0x01F5, 1, -1},    {0x01F9, 0x021F, 2, -1},     {0x0223, 0x0233, 2, -1},
    {0x023C, 0x023C, 1, -1},    {0x0242, 0x0242, 1, -1},     {0x0247, 0x024F, 2, -1},
    {0x0250, 0x0250, 1, 10783}, {0x0251, 0x0251, 1, 10780},  {0x0253, 0x0253, 1, -210},
    {0x0254, 0x0254, 1, -206},  {0x0256, 0x0257, 1, -205},   {0x0259, 0x0259, 1, -202},
    {0x025B, 0x025B, 1, -203},  {0x0260, 0x0260, 1, -205},   {0x0263, 0x0263, 1, -207},
    {0x0268, 0x0268, 1, -209},  {0x0269, 0x0269, 1, -211},   {0x026B, 0x026B, 1, 10743},
    {0x026F, 0x026F, 1, -211},  {0x0271, 0x0271, 1, 10749},  {0x0272, 0x0272, 1, -213},
    {0x0275, 0x0275, 1, -214},  {0x027D, 0x027D, 1, 10727},  {0x0280, 0x0280, 1, -218},
    {0x0283, 0x0283, 1, -218},  {0x0288, 0x0288, 1, -218},   {0x0289, 0x0289, 1, -69},
    {0x028A, 0x028B, 1, -217},  {0x028C, 0x028C, 1, -71},    {0x0292, 0x0292, 1, -219},
    {0x0371, 0x0373, 2, -1},    {0x0377, 0x0377, 1, -1},     {0x037B, 0x037D, 1, 130},
    {0x03AC, 0x03AC, 1, -38},   {0x03AD, 0x03AF, 1, -37},    {0x03B1, 0x03C1, 1, -32},
    {0x03C3, 0x03CB, 1, -32},   {0x03CC, 0x03CC, 1, -64},    {0x03CD, 0x03CE, 1, -63},
    {0x03D7, 0x03D7, 1, -8},    {0x03D9, 0x03EF, 2, -1},     {0x03F2, 0x03F2, 1, 7},
    {0x03F8, 0x03F8, 1, -1},    {0x03FB, 0x03FB, 1, -1},     {0x0430, 0x044F, 1, -32},
    {0x0450, 0x045F, 1, -80},   {0x0461, 0x0481, 2, -1},     {0x048B, 0x04BF, 2, -1},
    {0x04C2, 0x04CE, 2, -1},    {0x04CF, 0x04CF, 1, -15},    {0x04D1, 0x0523, 2, -1},
    {0x0561, 0x0586, 1, -48},   {0x1D79, 0x1D79, 1, 35332},  {0x1D7D, 0x1D7D, 1, 3814},
    {0x1E01, 0x1E95, 2, -1},    {0x1EA1, 0x1EFF, 2, -1},     {0x1F00, 0x1F07, 1, 8},
    {0x1F10, 0x1F15, 1, 8},     {0x1F20, 0x1F27, 1, 8},      {0x1F30, 0x1F37, 1, 8},
    {0x1F40, 0x1F45, 1, 8},     {0x1F51, 0x1F57, 2, 8},      {0x1F60, 0x1F67, 1, 8},
    {0x1F70, 0x1F71, 1, 74},    {0x1F72, 0x1F75, 1, 86},     {0x1F76, 0x1F77, 1, 100},
    {0x1F78, 0x1F79, 1, 128},   {0x1F7A, 0x1F7B, 1, 112},    {0x1F7C, 0x1F7D, 1, 126},
    {0x1F80, 0x1F87, 1, 8},     {0x1F90, 0x1F97, 1, 8},      {0x1FA0, 0x1FA7, 1, 8},
    {0x1FB0, 0x1FB1, 1, 8},     {0x1FB3, 0x1FB3, 1, 9},      {0x1FC3, 0x1FC3, 1, 9},
    {0x1FD0, 0x1FD1, 1, 8},     {0x1FE0, 0x1FE1, 1, 8},      {0x1FE5, 0x1FE5, 1, 7},
    {0x1FF3, 0x1FF3, 1, 9},     {0x214E, 0x214E, 1, -28},    {0x2170, 0x217F, 1, -16},
    {0x2184, 0x2184, 1, -1},    {0x24D0, 0x24E9, 1, -26},    {0x2C30, 0x2C5E, 1, -48},
    {0x2C61, 0x2C61, 1, -1},    {0x2C65, 0x2C65, 1, -10795}, {0x2C66, 0x2C66, 1, -10792},
    {0x2C68, 0x2C6C, 2, -1},    {0x2C73, 0x2C73, 1, -1},     {0x2C76, 0x2C76, 1, -1},
    {0x2C81, 0x2CE3, 2, -1},    {0x2D00, 0x2D25, 1, -7264},  {0xA641, 0xA65F, 2, -1},
    {0xA663, 0xA66D, 2, -1},    {0xA681, 0xA697, 2, -1},     {0xA723, 0xA72F, 2, -1},
    {0xA733, 0xA76F, 2, -1},    {0xA77A, 0xA77C, 2, -1},     {0xA77F, 0xA787, 2, -1},
    {0xA78C, 0xA78C, 1, -1},    {0xFF41, 0xFF5A, 1, -32},
};

// Changes only a to z, whatever the C locale is.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// A null name counts as empty, which also lets Utf8Of take null.
size_t NameLength(const NameChar* name) {
  size_t length = 0;
  if (name != nullptr)
    while (name[length] != 0) ++length;
  return length;
}

size_t Utf8BytesOfCharacter(const NameChar* units, size_t at, size_t count) {
  size_t taken = 0;
  return Utf8Bytes(CodePointAt(units, at, count, taken));
}

// Goes by count and not by a terminator, so a 0 unit within the range is written as a 0 byte. A
// pair cut by the end of the range yields U+FFFD for its first half.
void AppendUtf8(const NameChar* units, size_t count, std::string& out) {
  for (size_t at = 0; at < count;) {
    size_t taken = 0;
    PutUtf8(CodePointAt(units, at, count, taken), out);
    at += taken;
  }
}

std::string Utf8Of(const NameChar* name) {
  std::string out;
  AppendUtf8(name, NameLength(name), out);
  return out;
}

std::string Utf8Of(const NameString& name) {
  std::string out;
  AppendUtf8(name.data(), name.size(), out);
  return out;
}

// Null gives an empty name. The loop cannot run past the terminator, because DecodeUtf8 takes more
// than one byte only after checking that each further one is a continuation byte, which 0 is not.
NameString NameFromUtf8(const char* text) {
  NameString out;
  if (text == nullptr) return out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes != 0) {
    size_t taken = 0;
    PutUtf16(DecodeUtf8(bytes, taken), out);
    bytes += taken;
  }
  return out;
}

NameChar* CopyAsciiName(const char* text, NameChar* out, size_t size) {
  if (size == 0) return out;
  size_t i = 0;
  // Stops one unit early to leave room for the 0: with size 4, "12345" becomes "123". The cast
  // keeps a byte from 0x80 up from being sign-extended into a different unit.
  for (; i + 1 < size && text[i] != 0; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
  return out;
}

NameString AsciiName(const char* text) {
  NameString out;
  for (; *text != 0; ++text) out += static_cast<unsigned char>(*text);
  return out;
}

// On false, out may hold the first characters without a terminator, so it must not be used as a
// string.
bool AsciiOfName(const NameChar* name, char* out, size_t size) {
  size_t i = 0;
  for (; name[i] != 0; ++i) {
    if (name[i] >= 0x80 || i + 1 >= size) return false;
    out[i] = static_cast<char>(name[i]);
  }
  // Reached with size 0 only for an empty name, whose terminator has no room either.
  if (size == 0) return false;
  out[i] = 0;
  return true;
}

NameChar UpcaseUnit(NameChar unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<NameChar>(unit - 32) : unit;
  // The last run that begins at or before the unit.
  size_t low = 0;
  size_t high = sizeof UpcaseRuns / sizeof UpcaseRuns[0];
  // Ends with low as the number of runs that begin at or before the unit, so the wanted run is at
  // low - 1.
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (UpcaseRuns[middle].first <= unit)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == 0) return unit;
  const UpcaseRun& run = UpcaseRuns[low - 1];
  // The unit may lie in a gap after the run or between its steps: 0x00F7 is past 0x00F6, and
  // 0x0102 is one off the odd units of 0x0101 to 0x012F. Both map to themselves, while 0x0103
  // gives 0x0102.
  if (unit > run.last || (unit - run.first) % run.step != 0) return unit;
  return static_cast<NameChar>(unit + run.delta);
}

// Only 0 folds to 0, so a shorter name differs at its terminator and neither name is read past its
// end. Neither may be null.
bool EqualNamesIgnoringCase(const NameChar* first, const NameChar* second) {
  for (;; ++first, ++second) {
    if (UpcaseUnit(*first) != UpcaseUnit(*second)) return false;
    if (*first == 0) return true;
  }
}

bool EqualNameToAsciiIgnoringCase(const NameChar* name, const char* ascii) {
  for (;; ++name, ++ascii) {
    // Folds a to z only, so the text must be plain ASCII: a byte 0xE9 would stay as it is while
    // UpcaseUnit turns the same unit of the name into 0xC9.
    const NameChar wanted = static_cast<unsigned char>(AsciiUpper(*ascii));
    if (UpcaseUnit(*name) != wanted) return false;
    if (*name == 0) return true;
  }
}

bool NameStartsWithIgnoringCase(const NameChar* name, const NameChar* prefix) {
  for (; *prefix != 0; ++name, ++prefix) {
    // The test for 0 ends the comparison when the name is shorter than the prefix.
    if (*name == 0 || UpcaseUnit(*name) != UpcaseUnit(*prefix)) return false;
  }
  return true;
}

// Mixes in both bytes of each folded unit, low byte first, so "a" and "A" both feed 0x41 and then
// 0x00. The products wrap modulo 2^64, as unsigned arithmetic defines, and an empty name returns
// the starting value.
uint64_t HashNameIgnoringCase(const NameChar* name) {
  uint64_t hash = 14695981039346656037ULL;
  for (; *name != 0; ++name) {
    const NameChar unit = UpcaseUnit(*name);
    hash = (hash ^ (unit & 0xFF)) * 1099511628211ULL;
    hash = (hash ^ (unit >> 8)) * 1099511628211ULL;
  }
  return hash;
}
