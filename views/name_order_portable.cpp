#include "name_order.h"
#include "row_rules.h"

void AppendNameSortKey(const NameChar* name, std::string& key) {
  const size_t units = SortKeyUnits(name);
  key.reserve(key.size() + units * 2);
  // High byte first, so that the bytes order as the units do.
  for (size_t i = 0; i < units; ++i) {
    const NameChar unit = UpcaseUnit(name[i]);
    key += static_cast<char>(unit >> 8);
    key += static_cast<char>(unit & 0xFF);
  }
}

std::string NameSortKey(const NameChar* name) {
  std::string key;
  AppendNameSortKey(name, key);
  return key;
}
