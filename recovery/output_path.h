#pragma once
// Paths of the files a recovery writes, in the form the system's file calls
// take: UTF-16 on Windows, whose wide calls keep a true name whatever the
// code page, and bytes elsewhere, where names are written as UTF-8.

#include <string>

#include "name_text.h"

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
using PathString = std::basic_string<PathChar>;

// A path given as the system's narrow text: a command-line argument or an
// edit control's text, in the ANSI code page on Windows, bytes elsewhere.
PathString PathFromSystemText(const char* text);

// A name from the volume as a component of a path: its units on Windows,
// its UTF-8 elsewhere.
PathString PathNameOf(const NameString& name);

// The path as UTF-8 for a console line or a message: converted from UTF-16
// on Windows, its bytes as they are elsewhere.
std::string PathForDisplay(const PathChar* path);
