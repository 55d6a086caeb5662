#include <windows.h>

#include "name_order.h"
#include "row_rules.h"

void AppendNameSortKey(const NameChar* name, std::string& key) {
  const int units = static_cast<int>(SortKeyUnits(name));
  if (units == 0) return;
  // The system's sort key compares as CompareString does with the same
  // flags: the user's locale, letter case ignored. One call does for the
  // keys of 29 characters but the longest.
  constexpr DWORD Flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  char bytes[512];
  int size = LCMapStringW(LOCALE_USER_DEFAULT, Flags, WideOf(name), units,
                          reinterpret_cast<LPWSTR>(bytes), sizeof bytes);
  if (size > 0) {
    key.append(bytes, static_cast<size_t>(size - 1));  // less the ending 0
    return;
  }
  size = LCMapStringW(LOCALE_USER_DEFAULT, Flags, WideOf(name), units, nullptr, 0);
  if (size <= 0) return;
  std::string longer(static_cast<size_t>(size), '\0');
  LCMapStringW(LOCALE_USER_DEFAULT, Flags, WideOf(name), units,
               reinterpret_cast<LPWSTR>(&longer[0]), size);
  key.append(longer, 0, static_cast<size_t>(size - 1));
}

std::string NameSortKey(const NameChar* name) {
  std::string key;
  AppendNameSortKey(name, key);
  return key;
}
