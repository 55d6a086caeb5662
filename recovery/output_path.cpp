/*
 * Converts system text and volume names to paths, and paths to display text, with one set of
 * functions for Windows and one for other systems.
 */
#include "output_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef _WIN32

PathString PathFromSystemText(const char* text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // The count includes the terminating 0, so 1 means empty text and 0 a failed conversion; both
  // give an empty path.
  if (units <= 1) return PathString();
  PathString path(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &path[0], units);
  path.pop_back();  // the terminating 0
  return path;
}

PathString PathNameOf(const NameString& name) {
  return PathString(WideOf(name.data()), name.size());
}

std::string PathForDisplay(const PathChar* path) { return Utf8Of(NameOfWide(path)); }

#else

PathString PathFromSystemText(const char* text) { return PathString(text); }

PathString PathNameOf(const NameString& name) { return Utf8Of(name); }

std::string PathForDisplay(const PathChar* path) { return std::string(path); }

#endif
