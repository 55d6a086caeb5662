#include "settings.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

SettingsRecord Settings;

namespace {

const char kSettingsFileName[] = "VoveDurirore.dat";

// The drive dialog changes the current directory, so the file's place is
// fixed once, in the directory that is current when the program starts.
char SettingsPath[1024];

const char* SettingsFilePath() {
  if (SettingsPath[0] == '\0') {
    DWORD length = GetFullPathNameA(kSettingsFileName, sizeof SettingsPath, SettingsPath, nullptr);
    if (length == 0 || length >= sizeof SettingsPath) {
      // No usable full path: the relative name is the best there is.
      strcpy(SettingsPath, kSettingsFileName);
    }
  }
  return SettingsPath;
}

}  // namespace

void LoadSettings() {
  FILE* file = fopen(SettingsFilePath(), "rb");
  if (file) {
    // A short file leaves the rest of the record zero.
    fread(&Settings, 1, sizeof Settings, file);
    fclose(file);
    return;
  }
  Settings.AllowScanAbort = 1;
  Settings.AutoIntegrityScan = 1;
  SaveSettings();
}

void SaveSettings() {
  FILE* file = fopen(SettingsFilePath(), "wb");
  if (!file) return;
  fwrite(&Settings, 1, sizeof Settings, file);
  fclose(file);
}
