/*
 * Writes the failure to standard error, the caption before the text.
 */
#include <cstdio>

#include "message.h"

void ShowErrorMessage(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}
