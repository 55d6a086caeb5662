/*
 * Keeps one process-wide copy of the image path, empty until set.
 */
#include <cstring>

#include "volume.h"

namespace {
char ImagePath[1024];
}

void SetVolumeImagePath(const char* path) {
  ImagePath[0] = 0;
  if (path == nullptr) return;
  std::strncpy(ImagePath, path, sizeof(ImagePath) - 1);
  // strncpy adds no terminator after 1023 or more characters.
  ImagePath[sizeof(ImagePath) - 1] = 0;
}

const char* VolumeImagePath() { return ImagePath; }
