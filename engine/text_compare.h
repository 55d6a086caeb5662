#pragma once
// Texts compared with ASCII letter case ignored, as the program compares
// extensions, filters and file names. Bytes outside A-Z compare as they are.

#include <cstddef>
#include <cstdint>

inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first size characters of first (fewer when it ends before) against
// the whole of second.
inline bool EqualIgnoringCase(const char* first, size_t size, const char* second) {
  size_t i = 0;
  for (; i < size && first[i] != '\0'; ++i) {
    if (second[i] == '\0' || AsciiLower(first[i]) != AsciiLower(second[i])) return false;
  }
  return second[i] == '\0';
}

inline bool EqualIgnoringCase(const char* first, const char* second) {
  return EqualIgnoringCase(first, SIZE_MAX, second);
}

// Whether text begins with prefix; every text begins with "".
inline bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text == '\0' || AsciiLower(*text) != AsciiLower(*prefix)) return false;
  }
  return true;
}

// FNV-1a of the text with letter case folded: texts that compare equal
// above hash alike.
inline uint64_t HashIgnoringCase(const char* text) {
  uint64_t hash = 14695981039346656037ULL;
  for (; *text != '\0'; ++text) {
    hash = (hash ^ static_cast<uint8_t>(AsciiLower(*text))) * 1099511628211ULL;
  }
  return hash;
}
