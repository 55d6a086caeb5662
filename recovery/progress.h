#pragma once
// How the long engine operations report progress to a window or a console.

// Called with the progress text and the bar position (0 to 100).
using ProgressCallback = void (*)(void* context, const char* text, int barPosition);
