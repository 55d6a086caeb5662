#pragma once
// Reading Torvellin.exe's resources as the program's own file holds them.

#include <windows.h>

#include <string>
#include <vector>

namespace gui {

class ExeResources {
 public:
  explicit ExeResources(const std::string& exePath);
  ~ExeResources();
  ExeResources(const ExeResources&) = delete;
  ExeResources& operator=(const ExeResources&) = delete;

  bool ok() const { return module_ != nullptr; }
  HMODULE module() const { return module_; }

  // The raw bytes of a resource; empty when it is not there.
  std::string Raw(LPCSTR type, int id) const;
  std::string String(int id) const;

 private:
  HMODULE module_;
};

struct DialogItem {
  int id = 0;
  std::string className;  // "Button", "Edit", "Static", "ComboBox", ... or the class name
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

struct DialogTemplate {
  bool valid = false;
  bool extended = false;
  DWORD style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string caption;
  int fontPoints = 0;
  std::string fontName;
  std::vector<DialogItem> items;
};

// Decodes a DIALOG or DIALOGEX template; valid is false when the bytes do
// not form one.
DialogTemplate ParseDialogTemplate(const std::string& bytes);

struct BitmapFormat {
  bool valid = false;
  int width = 0, height = 0, bitsPerPixel = 0;
};
BitmapFormat ParseBitmapHeader(const std::string& bytes);

struct IconFormat {
  int width, height, bitsPerPixel;
};
// The images that a group-icon resource lists.
std::vector<IconFormat> ParseIconGroup(const std::string& bytes);

}  // namespace gui
