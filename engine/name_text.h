#pragma once
// File names as NTFS keeps them: UTF-16 code units, 0-terminated. The
// catalogue, the directory table and everything that shows or writes a name
// hold names so, on every platform. A name becomes UTF-8 only where it
// leaves the program as bytes (the console's rows, a file name on Linux) and
// goes to the Windows calls as it is. Any unit but 0 may occur, an unpaired
// surrogate too.

#include <cstddef>
#include <cstdint>
#include <string>

using NameChar = char16_t;
using NameString = std::u16string;

// Units before the terminating 0.
size_t NameLength(const NameChar* name);

// Whether unit is the first or the second half of a surrogate pair.
inline bool IsHighSurrogate(NameChar unit) { return unit >= 0xD800 && unit < 0xDC00; }
inline bool IsLowSurrogate(NameChar unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The units the character at units[at] takes: 2 for a surrogate pair, else
// 1 (an unpaired surrogate is a character of its own). at < count.
inline size_t CharacterUnits(const NameChar* units, size_t at, size_t count) {
  return at + 1 < count && IsHighSurrogate(units[at]) && IsLowSurrogate(units[at + 1]) ? 2 : 1;
}

// The bytes UTF-8 takes for the character at units[at].
size_t Utf8BytesOfCharacter(const NameChar* units, size_t at, size_t count);

// UTF-8 of count units: surrogate pairs joined, an unpaired surrogate as
// U+FFFD.
void AppendUtf8(const NameChar* units, size_t count, std::string& out);
std::string Utf8Of(const NameChar* name);
std::string Utf8Of(const NameString& name);

// UTF-16 of UTF-8 text (tests, command-line arguments on Linux); a byte that
// begins no valid sequence becomes U+FFFD.
NameString NameFromUtf8(const char* text);
inline NameString NameFromUtf8(const std::string& text) { return NameFromUtf8(text.c_str()); }

// An ASCII text (a number, a fixed word) as a name text: copied into out,
// which holds size units, cut to fit. Returns out.
NameChar* CopyAsciiName(const char* text, NameChar* out, size_t size);
NameString AsciiName(const char* text);

// The name as ASCII into out (size bytes); false when a unit is not ASCII or
// the name does not fit.
bool AsciiOfName(const NameChar* name, char* out, size_t size);

// The unit NTFS compares unit with when letter case is ignored: its upper
// case as the $UpCase table of a volume gives it. Surrogates and units
// without a case map to themselves.
NameChar UpcaseUnit(NameChar unit);

// Names compared with letter case ignored as NTFS ignores it, unit by unit.
bool EqualNamesIgnoringCase(const NameChar* first, const NameChar* second);
// The same against an ASCII text, such as a group row's name.
bool EqualNameToAsciiIgnoringCase(const NameChar* name, const char* ascii);
// Whether name begins with prefix; every name begins with "".
bool NameStartsWithIgnoringCase(const NameChar* name, const NameChar* prefix);
// FNV-1a of the upper-cased units: names equal above hash alike.
uint64_t HashNameIgnoringCase(const NameChar* name);

#ifdef _WIN32
// The Windows calls take the same units as wchar_t, which is 16 bits there.
static_assert(sizeof(wchar_t) == sizeof(NameChar), "wchar_t holds one UTF-16 unit");
inline const wchar_t* WideOf(const NameChar* name) {
  return reinterpret_cast<const wchar_t*>(name);
}
inline wchar_t* WideOf(NameChar* name) { return reinterpret_cast<wchar_t*>(name); }
inline const NameChar* NameOfWide(const wchar_t* text) {
  return reinterpret_cast<const NameChar*>(text);
}
#endif
