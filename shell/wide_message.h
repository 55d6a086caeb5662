#pragma once
// Message boxes whose text may name files: the text is UTF-8, as the
// recovery composes it, and is shown in UTF-16 so that names appear as they
// are, whatever the code page. The caption stays a plain text.

#include <windows.h>

#include <string>

int ShowMessage(HWND owner, const std::string& utf8Text, const char* caption, UINT type);
