#include "target_volume.h"

#include <cstdio>
#include <cstring>

#include "output_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#endif

namespace {

template <typename Char>
bool DirectoryOf(const Char* path, Char* out, unsigned size) {
  if (size == 0) return false;
  const Char* last = nullptr;
  for (const Char* c = path; *c != 0; ++c) {
#ifdef _WIN32
    if (*c == '\\' || *c == '/' || (*c == ':' && c == path + 1)) last = c;
#else
    if (*c == '/') last = c;
#endif
  }
  size_t length = 1;
  const Char dot[] = {'.', 0};
  const Char* from = dot;
  if (last != nullptr) {
    length = static_cast<size_t>(last - path);
    // "/x" and "d:\x" lie in the root, which keeps its separator.
    if (length == 0 || (length == 2 && path[1] == ':') || *last == ':') ++length;
    from = path;
  }
  if (length >= size) return false;
  for (size_t i = 0; i < length; ++i) out[i] = from[i];
  out[length] = 0;
  return true;
}

}  // namespace

bool DirectoryOfPath(const char* path, char* out, unsigned size) {
  return DirectoryOf(path, out, size);
}

#ifdef _WIN32

namespace {

wchar_t UpperLetter(wchar_t c) { return (c >= L'a' && c <= L'z') ? c - L'a' + L'A' : c; }

// The volume GUID path of a volume's root, "" when the system cannot say.
void VolumeNameOf(const wchar_t* root, wchar_t (&name)[MAX_PATH]) {
  if (!GetVolumeNameForVolumeMountPointW(root, name, MAX_PATH)) name[0] = 0;
}

}  // namespace

bool DirectoryOfPath(const wchar_t* path, wchar_t* out, unsigned size) {
  return DirectoryOf(path, out, size);
}

bool IsOnScannedVolume(const ScannedVolume& scanned, const char* directory) {
  return IsOnScannedVolume(scanned, PathFromSystemText(directory).c_str());
}

bool IsOnScannedVolume(const ScannedVolume& scanned, const wchar_t* directory) {
  // An image file is no drive: what lies on its mounts cannot be told here.
  if (scanned.ImagePath()[0] != 0) return false;
  const char letter = scanned.ScanDriveLetter();
  wchar_t full[MAX_PATH];
  wchar_t root[MAX_PATH];
  const DWORD length = GetFullPathNameW(directory, MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  if (!GetVolumePathNameW(full, root, MAX_PATH)) {
    // A folder that does not exist yet lies on the drive its path names.
    if (full[1] != L':') return false;
    root[0] = full[0];
    root[1] = L':';
    root[2] = L'\\';
    root[3] = 0;
  }
  const wchar_t scannedRoot[] = {static_cast<wchar_t>(static_cast<unsigned char>(letter)), L':',
                                 L'\\', 0};
  // A folder may be a mount point of the scanned volume under another
  // letter: the volumes' own names decide where the system can give them.
  wchar_t targetName[MAX_PATH];
  wchar_t scannedName[MAX_PATH];
  VolumeNameOf(root, targetName);
  VolumeNameOf(scannedRoot, scannedName);
  if (targetName[0] != 0 && scannedName[0] != 0) return lstrcmpiW(targetName, scannedName) == 0;
  return root[1] == L':' && UpperLetter(root[0]) == UpperLetter(static_cast<unsigned char>(letter));
}

#else

namespace {

bool SameFile(const struct stat& a, const char* path) {
  struct stat b;
  return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first line of a small system file, without its line end.
std::string FirstLine(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return "";
  char line[4096] = "";
  if (std::fgets(line, sizeof(line), file) == nullptr) line[0] = 0;
  std::fclose(file);
  line[std::strcspn(line, "\n")] = 0;
  return line;
}

// A loop device (losetup, mount -o loop) whose backing file is the image.
bool OnLoopOfImage(dev_t device, const struct stat& image) {
  char path[96];
  std::snprintf(path, sizeof(path), "/sys/dev/block/%u:%u/loop/backing_file", major(device),
                minor(device));
  const std::string backing = FirstLine(path);
  return !backing.empty() && SameFile(image, backing.c_str());
}

// mountinfo writes blanks, tabs, newlines and backslashes as octal escapes.
std::string UnescapeMountField(const char* field) {
  std::string out;
  for (const char* c = field; *c != 0; ++c) {
    if (c[0] == '\\' && c[1] >= '0' && c[1] <= '7' && c[2] >= '0' && c[2] <= '7' && c[3] >= '0' &&
        c[3] <= '7') {
      out += static_cast<char>((c[1] - '0') * 64 + (c[2] - '0') * 8 + (c[3] - '0'));
      c += 3;
    } else {
      out += *c;
    }
  }
  return out;
}

// A mount of the device whose source is the image or device itself, as FUSE
// mounts of an image file (ntfs-3g IMAGE DIR) show it.
bool MountSourceIs(dev_t device, const struct stat& volume) {
  FILE* mounts = std::fopen("/proc/self/mountinfo", "r");
  if (mounts == nullptr) return false;
  char wanted[32];
  std::snprintf(wanted, sizeof(wanted), "%u:%u", major(device), minor(device));
  char line[8192];
  bool found = false;
  while (!found && std::fgets(line, sizeof(line), mounts) != nullptr) {
    // id parent major:minor root point options [optional...] - type source super
    char id[32], parent[32], numbers[32];
    if (std::sscanf(line, "%31s %31s %31s", id, parent, numbers) != 3) continue;
    if (std::strcmp(numbers, wanted) != 0) continue;
    const char* separator = std::strstr(line, " - ");
    char type[256], source[4096];
    if (separator == nullptr || std::sscanf(separator + 3, "%255s %4095s", type, source) != 2)
      continue;
    const std::string path = UnescapeMountField(source);
    found = path[0] == '/' && SameFile(volume, path.c_str());
  }
  std::fclose(mounts);
  return found;
}

}  // namespace

bool IsOnScannedVolume(const ScannedVolume& scanned, const char* directory) {
  const char* volumePath = scanned.ImagePath();
  if (volumePath[0] == 0) return false;
  struct stat volume, target;
  if (stat(volumePath, &volume) != 0 || stat(directory, &target) != 0) return false;
  if (S_ISBLK(volume.st_mode) && target.st_dev == volume.st_rdev) return true;
  if (S_ISREG(volume.st_mode) && OnLoopOfImage(target.st_dev, volume)) return true;
  return MountSourceIs(target.st_dev, volume);
}

#endif
