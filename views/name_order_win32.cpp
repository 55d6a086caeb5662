#include <windows.h>

#include "name_order.h"
#include "row_rules.h"

std::string NameSortKey(const NameChar* name) {
  const int units = static_cast<int>(SortKeyUnits(name));
  if (units == 0) return std::string();
  // The system's sort key compares as CompareString does with the same
  // flags: the user's locale, letter case ignored.
  constexpr DWORD Flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  const int size = LCMapStringW(LOCALE_USER_DEFAULT, Flags, WideOf(name), units, nullptr, 0);
  if (size <= 0) return std::string();
  std::string key(static_cast<size_t>(size), '\0');
  LCMapStringW(LOCALE_USER_DEFAULT, Flags, WideOf(name), units, reinterpret_cast<LPWSTR>(&key[0]),
               size);
  // The key ends with a 0 byte, which takes no part in the order.
  if (key.back() == '\0') key.pop_back();
  return key;
}
