/*
 * Appends each reported error to a global list that tests inspect.
 */
#include "message_capture.h"

#include "message.h"

std::vector<CapturedMessage> CapturedMessages;

void ShowErrorMessage(const char* text, const char* caption) {
  CapturedMessages.push_back({text, caption});
}
