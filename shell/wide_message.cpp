/*
 * Measures, then fills, UTF-16 copies of text and caption for a modal box.
 */
#include "wide_message.h"

namespace {

std::wstring WideOfUtf8(const std::string& text) {
  // The count includes the terminating 0: "abc" gives 4, so 0 means failure.
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], units);
  wide.pop_back();  // the terminating 0
  return wide;
}

}  // namespace

int ShowMessage(HWND owner, const std::string& utf8Text, const char* caption, UINT type) {
  // caption must not be null: a std::string is built from it.
  return MessageBoxW(owner, WideOfUtf8(utf8Text).c_str(), WideOfUtf8(caption).c_str(), type);
}
