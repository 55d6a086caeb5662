#pragma once
// The one user message the engine can show: a failure with an OK button.
// The Windows program links a message box; the console tool and the tests
// link their own.

void ShowErrorMessage(const char* text, const char* caption);
