#pragma once
// The order of the "Filename" column: names compared as Windows compares
// texts for people (CompareString), letter case ignored, on their first
// SortKeyLength characters. The Windows program asks the system for it;
// elsewhere, where only the tests sort, names compare by their units
// upper-cased as NTFS upper-cases them.

#include <string>

#include "name_text.h"

// A key whose byte-wise order is the order of the names: two names sort as
// their keys compare (std::string's compare), equal keys are a tie.
std::string NameSortKey(const NameChar* name);

// The same key, appended to key: many keys made into one string need no
// string of their own each.
void AppendNameSortKey(const NameChar* name, std::string& key);
