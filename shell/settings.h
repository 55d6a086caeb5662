#pragma once
// The two user options and the settings file "VoveDurirore.dat" that holds
// them byte for byte.

#include <cstdint>

struct SettingsRecord {
  uint8_t AllowScanAbort;
  uint8_t AutoIntegrityScan;
  uint8_t reserved[1024];  // kept as read and written back unchanged
};
static_assert(sizeof(SettingsRecord) == 1026, "the file is the record's exact image");

extern SettingsRecord Settings;

void LoadSettings();
void SaveSettings();
