#include "name_order.h"
#include "row_rules.h"

std::string NameSortKey(const NameChar* name) {
  const size_t units = SortKeyUnits(name);
  std::string key;
  key.reserve(units * 2);
  // High byte first, so that the bytes order as the units do.
  for (size_t i = 0; i < units; ++i) {
    const NameChar unit = UpcaseUnit(name[i]);
    key += static_cast<char>(unit >> 8);
    key += static_cast<char>(unit & 0xFF);
  }
  return key;
}
