#include <windows.h>

#include "name_order.h"
#include "row_rules.h"

std::string NameSortKey(const NameChar* name) {
  const int units = static_cast<int>(SortKeyUnits(name));
  if (units == 0) return std::string();
  // The system's sort key compares as CompareString does with the same
  // flags: the user's locale, letter case ignored. One call does for the
  // keys of 29 characters but the longest.
  constexpr DWORD Flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  char key[512];
  int size = LCMapStringW(LOCALE_USER_DEFAULT, Flags, WideOf(name), units,
                          reinterpret_cast<LPWSTR>(key), sizeof key);
  if (size > 0) return std::string(key, static_cast<size_t>(size - 1));  // less the ending 0
  size = LCMapStringW(LOCALE_USER_DEFAULT, Flags, WideOf(name), units, nullptr, 0);
  if (size <= 0) return std::string();
  std::string longer(static_cast<size_t>(size), '\0');
  LCMapStringW(LOCALE_USER_DEFAULT, Flags, WideOf(name), units,
               reinterpret_cast<LPWSTR>(&longer[0]), size);
  longer.pop_back();
  return longer;
}
