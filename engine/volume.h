#pragma once
// Raw, read-only access to a volume: the one platform layer the engine reads
// through. Nothing here can write to a volume.

#include <cstdint>

struct VolumeHandle {
  intptr_t value;
};

// Opens drive driveLetter's raw device ("\\.\X:") for shared reading. When a
// volume image path is set (SetVolumeImagePath), that image is opened instead,
// whatever the letter: the console tool and the tests scan images this way.
bool OpenVolume(char driveLetter, VolumeHandle& out);

// Opens a volume image or device by its path for reading.
bool OpenVolumeFile(const char* path, VolumeHandle& out);

// Redirects OpenVolume to an image; null or "" restores the drive devices.
void SetVolumeImagePath(const char* path);
const char* VolumeImagePath();  // "" when none is set

// Moves to an absolute byte position.
bool SeekVolume(VolumeHandle volume, uint64_t offset);

// Reads size bytes at the current position, which then advances by the
// bytes read; fewer come back only at the end of the volume (0 there). A
// short count from the system is not taken as the end: the rest is asked for
// again. False when a read call fails, also after some bytes came back
// (bytesRead says how many).
bool ReadVolume(VolumeHandle volume, void* buffer, uint32_t size, uint32_t& bytesRead);

// Reads size bytes at offset, as SeekVolume and ReadVolume would, but
// without using the handle's position: several threads may read through one
// handle at once this way. The handle's position afterwards is undefined, so
// a seek-and-read on the same handle must not run beside it.
bool ReadVolumeAt(VolumeHandle volume, uint64_t offset, void* buffer, uint32_t size,
                  uint32_t& bytesRead);

void CloseVolume(VolumeHandle volume);
