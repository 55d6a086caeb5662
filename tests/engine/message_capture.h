#pragma once
// The engine's message layer for the tests: every ShowErrorMessage call is
// kept here instead of being shown.

#include <string>
#include <vector>

struct CapturedMessage {
  std::string text;
  std::string caption;
};

extern std::vector<CapturedMessage> CapturedMessages;
