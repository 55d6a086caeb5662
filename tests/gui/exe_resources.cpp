/*
 * Loads resources out of an executable and decodes their binary layouts into plain structs. Raw
 * hands out a resource's bytes as a string, and the Parse functions walk such bytes with a Cursor,
 * strictly in field order, since each read moves the position on. A read past the end gives zero
 * and sets a flag that stays set, so the parsers test it in their loops and for their results
 * instead of after each field.
 */
#include "exe_resources.h"

#include <cstdint>
#include <cstring>

namespace gui {

namespace {

// A bounds-checked little-endian cursor over a resource: every read past the
// end sets failed and yields zero.
class Cursor {
 public:
  // Keeps a reference, not a copy: the string must outlive the cursor.
  explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
  bool failed() const { return failed_; }

  uint32_t Unsigned(size_t size) {
    if (position_ + size > bytes_.size()) {
      failed_ = true;
      return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
      // Lowest byte first: the bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234. The cast to uint8_t
      // keeps a char above 0x7F from being sign-extended over the higher bits.
      value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[position_ + i])) << (8 * i);
    }
    position_ += size;
    return value;
  }
  uint16_t Word() { return static_cast<uint16_t>(Unsigned(2)); }
  int16_t Short() { return static_cast<int16_t>(Unsigned(2)); }
  uint32_t Dword() { return Unsigned(4); }
  // Rounds up, counted from the start of the bytes: with boundary 4, position 30 becomes 32 and 32
  // stays.
  void Align(size_t boundary) { position_ = (position_ + boundary - 1) / boundary * boundary; }
  void Skip(size_t size) {
    if (position_ + size > bytes_.size()) failed_ = true;
    position_ += size;
  }

  // A zero-ended UTF-16 text, narrowed to its low bytes.
  std::string WideText() {
    std::string text;
    // A failed read yields zero, so a text without its terminator ends at the end of the data.
    for (uint16_t unit = Word(); unit != 0 && !failed_; unit = Word()) {
      text += static_cast<char>(unit & 0xFF);
    }
    return text;
  }

  // An "ordinal or text" field: empty, 0xFFFF with a number, or a text.
  std::string NameOrOrdinal(int* ordinal) {
    *ordinal = -1;
    uint16_t first = Word();
    if (first == 0) return "";
    if (first == 0xFFFF) {
      *ordinal = Word();
      return "";
    }
    // This word is already the first character of a text, so WideText has to read it again. A
    // failed read came back as 0 and returned above, so two bytes were really consumed.
    position_ -= 2;
    return WideText();
  }

 private:
  const std::string& bytes_;
  size_t position_ = 0;
  bool failed_ = false;
};

std::string PredefinedClass(int ordinal) {
  switch (ordinal) {
    case 0x80:
      return "Button";
    case 0x81:
      return "Edit";
    case 0x82:
      return "Static";
    case 0x83:
      return "ListBox";
    case 0x84:
      return "ScrollBar";
    case 0x85:
      return "ComboBox";
  }
  return "#" + std::to_string(ordinal);
}

// The two layouts hold the style words in opposite order, and the id takes 32 bits in the extended
// one but 16 in the older. Items start on 4-byte boundaries, hence the alignment before the first
// field.
DialogItem ParseItem(Cursor& cursor, bool extended) {
  DialogItem item;
  cursor.Align(4);
  if (extended) {
    cursor.Dword();  // help id
    item.exStyle = cursor.Dword();
    item.style = cursor.Dword();
  } else {
    item.style = cursor.Dword();
    item.exStyle = cursor.Dword();
  }
  item.x = cursor.Short();
  item.y = cursor.Short();
  item.width = cursor.Short();
  item.height = cursor.Short();
  item.id = extended ? static_cast<int>(cursor.Dword()) : cursor.Word();
  int ordinal;
  item.className = cursor.NameOrOrdinal(&ordinal);
  // The ordinal stays -1 for a class given as text, which keeps the name just read.
  if (ordinal >= 0) item.className = PredefinedClass(ordinal);
  item.text = cursor.NameOrOrdinal(&ordinal);
  cursor.Skip(cursor.Word());  // creation data
  return item;
}

}  // namespace

// Mapped as a data file, the program's code does not run in this process.
ExeResources::ExeResources(const std::string& exePath)
    : module_(LoadLibraryExA(exePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}

ExeResources::~ExeResources() {
  if (module_) FreeLibrary(module_);
}

std::string ExeResources::Raw(LPCSTR type, int id) const {
  HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
  if (!found) return "";
  HGLOBAL loaded = LoadResource(module_, found);
  const void* data = LockResource(loaded);
  if (!data) return "";
  // The copy stays usable after the destructor has unloaded the module.
  return std::string(static_cast<const char*>(data), SizeofResource(module_, found));
}

std::string ExeResources::String(int id) const {
  char text[1024] = {};
  LoadStringA(module_, id, text, sizeof text);
  return text;
}

DialogTemplate ParseDialogTemplate(const std::string& bytes) {
  DialogTemplate dialog;
  Cursor cursor(bytes);
  const uint16_t version = cursor.Word();
  const uint16_t signature = cursor.Word();
  dialog.extended = version == 1 && signature == 0xFFFF;
  int itemCount;
  if (dialog.extended) {
    cursor.Dword();  // help id
    cursor.Dword();  // extended style
    dialog.style = cursor.Dword();
  } else {
    // The older layout has no version or signature; its first four bytes are the style. A style of
    // 0x80C80080 arrives as version 0x0080 and signature 0x80C8.
    dialog.style = version | (static_cast<DWORD>(signature) << 16);
    cursor.Dword();  // extended style
  }
  itemCount = cursor.Word();
  dialog.x = cursor.Short();
  dialog.y = cursor.Short();
  dialog.width = cursor.Short();
  dialog.height = cursor.Short();
  int ordinal;
  cursor.NameOrOrdinal(&ordinal);  // menu
  cursor.NameOrOrdinal(&ordinal);  // class
  dialog.caption = cursor.WideText();
  // The font fields exist only when the style announces them; reading them regardless would eat
  // into the first item.
  if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
    dialog.fontPoints = cursor.Word();
    if (dialog.extended) {
      cursor.Word();   // weight
      cursor.Skip(2);  // italic, character set
    }
    dialog.fontName = cursor.WideText();
  }
  // The item during which the data ran out is still added, with zeros for what was lacking, so
  // look at valid before using items.
  for (int i = 0; i < itemCount && !cursor.failed(); ++i) {
    dialog.items.push_back(ParseItem(cursor, dialog.extended));
  }
  dialog.valid = !cursor.failed();
  return dialog;
}

BitmapFormat ParseBitmapHeader(const std::string& bytes) {
  BitmapFormat format;
  Cursor cursor(bytes);
  const uint32_t headerSize = cursor.Dword();
  format.width = static_cast<int32_t>(cursor.Dword());
  format.height = static_cast<int32_t>(cursor.Dword());
  cursor.Word();  // planes
  format.bitsPerPixel = cursor.Word();
  // 40 is the size of BITMAPINFOHEADER; the older core header is shorter and has 16-bit
  // dimensions, which the reads above would misinterpret.
  format.valid = !cursor.failed() && headerSize >= 40;
  return format;
}

std::vector<IconFormat> ParseIconGroup(const std::string& bytes) {
  std::vector<IconFormat> icons;
  Cursor cursor(bytes);
  cursor.Word();  // reserved
  cursor.Word();  // type
  const int count = cursor.Word();
  for (int i = 0; i < count && !cursor.failed(); ++i) {
    IconFormat icon{};
    icon.width = static_cast<int>(cursor.Unsigned(1));
    icon.height = static_cast<int>(cursor.Unsigned(1));
    cursor.Skip(4);  // colour count, reserved, planes
    icon.bitsPerPixel = cursor.Word();
    cursor.Dword();  // size
    cursor.Word();   // image id
    // Tested before the zero sizes are replaced, or a truncated entry would pass as a 256 by 256
    // icon. A byte cannot hold 256, so the format stores it as 0.
    if (!cursor.failed()) {
      if (icon.width == 0) icon.width = 256;
      if (icon.height == 0) icon.height = 256;
      icons.push_back(icon);
    }
  }
  return icons;
}

}  // namespace gui
