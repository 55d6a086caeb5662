// The exe's own resources: strings, menu, accelerators, icons, bitmaps,
// manifest, version record and dialog templates.
#include "driver.h"
#include "exe_resources.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

// Items are looked up by position, so a moved or inserted entry fails even when its text and
// command are right. Position 2 of popup 0 has no row in the table and is covered only by the item
// count.
void CheckMenu(HMODULE module) {
  struct Item {
    int popup;
    int position;
    const char* text;
    int command;
  };
  const Item kItems[] = {
      // The toolbar's commands reach the keyboard through the menu too.
      {0, 0, "Options", kOptionsCommand},
      {0, 1, "Clear", kClearCommand},
      {0, 3, "&Exit", kExitCommand},
      {1, 0, "Scan", kScanMenuCommand},
      {1, 1, "Recover", kRecoverMenuCommand},
      {1, 2, "Recover All", kRecoverAllCommand},
      {1, 3, "Analyse-Recovery-Status", kAnalyseMenuCommand},
      {1, 4, "Search Free Space", kSearchFreeSpaceCommand},
  };
  // The ampersand is part of the expected text, because GetMenuStringA returns the mnemonic marker
  // with it.
  const char* const kPopups[] = {"&Datei", "Analyse"};

  HMENU menu = LoadMenuA(module, MAKEINTRESOURCEA(kMainMenuId));
  if (!Check("menu 109 loads", menu != nullptr)) return;
  CheckNumber("menu 109 has two popups", 2, GetMenuItemCount(menu));
  for (int popup = 0; popup < 2; ++popup) {
    // Starts zeroed so that a failed lookup compares as an empty string, not as stack garbage.
    char text[100] = {};
    GetMenuStringA(menu, popup, text, sizeof text, MF_BYPOSITION);
    CheckText("menu popup " + std::to_string(popup), kPopups[popup], text);
  }
  // GetMenuItemCount gives -1 for a bad handle, so a missing popup shows up here as a wrong count.
  CheckNumber("menu popup 0 items", 4, GetMenuItemCount(GetSubMenu(menu, 0)));
  CheckNumber("menu popup 1 items", 5, GetMenuItemCount(GetSubMenu(menu, 1)));
  for (const Item& item : kItems) {
    HMENU popup = GetSubMenu(menu, item.popup);
    char text[100] = {};
    GetMenuStringA(popup, item.position, text, sizeof text, MF_BYPOSITION);
    const std::string name = std::string("menu item ") + item.text;
    CheckText(name + " text", item.text, text);
    CheckNumber(name + " command", item.command,
                static_cast<int>(GetMenuItemID(popup, item.position)));
  }
  // A menu that was loaded but never attached to a window is not freed by the system until the
  // process ends.
  DestroyMenu(menu);
}

void CheckAccelerators(HMODULE module) {
  HACCEL table = LoadAcceleratorsA(module, MAKEINTRESOURCEA(kAcceleratorsId));
  if (!Check("accelerators 109 load", table != nullptr)) return;
  // Larger than the two entries expected: CopyAcceleratorTableA copies at most the size it is
  // given, so with room for two a third entry would go unnoticed.
  ACCEL entries[8] = {};
  const int count = CopyAcceleratorTableA(table, entries, 8);
  if (!CheckNumber("accelerators 109 entries", 2, count)) return;
  const char kKeys[] = {'?', '/'};
  // Entries are compared in table order, '?' before '/'. The flags test drops bit 0x80, which
  // marks the last entry of an accelerator resource: 0x92 and 0x12 both pass as FALT | FNOINVERT.
  for (int i = 0; i < 2; ++i) {
    const std::string name = std::string("accelerator Alt+") + kKeys[i];
    CheckNumber(name + " key", kKeys[i], entries[i].key);
    CheckNumber(name + " command", kInfoCommand, entries[i].cmd);
    // A character accelerator (no virtual key) with Alt, highlighting no menu.
    CheckNumber(name + " flags", FALT | FNOINVERT, entries[i].fVirt & ~0x80);
  }
}

void CheckImages(const gui::ExeResources& exe) {
  struct Picture {
    int id, width, height, bits;
  };
  const Picture kPictures[] = {
      {kStartPicture, 100, 69, 24},          {kSparePicture1, 100, 69, 24},
      {kAnalysePicture, 100, 69, 24},        {kSparePicture2, 100, 69, 24},
      {kRecoverPicture, 100, 69, 24},        {kOptionsPicture, 100, 69, 24},
      {kClearPicture, 100, 69, 24},          {kSparePicture3, 100, 69, 24},
      {kSparePicture4, 100, 69, 24},         {kRecoverAllPicture, 100, 69, 24},
      {kFileTypesPanelPicture, 200, 55, 24}, {kInfoPanelPicture, 200, 53, 24},
      {kPreviewPanelPicture, 2019, 55, 24},  {kDeletedFilesPanelPicture, 2019, 55, 24},
      {kSortDescendingPicture, 14, 14, 4},   {kSortAscendingPicture, 14, 14, 4},
  };
  for (const Picture& picture : kPictures) {
    // Reads the format from the raw resource bytes, so the stored colour depth is tested, not that
    // of a bitmap converted for the display.
    gui::BitmapFormat format = gui::ParseBitmapHeader(exe.Raw(RT_BITMAP, picture.id));
    const std::string name = "bitmap " + std::to_string(picture.id);
    Check(name,
          format.valid && format.width == picture.width && format.height == picture.height &&
              format.bitsPerPixel == picture.bits,
          "got " + std::to_string(format.width) + "x" + std::to_string(format.height) + "x" +
              std::to_string(format.bitsPerPixel));
  }
  struct Icon {
    int id, size;
  };
  for (const Icon& icon : {Icon{kMainIconId, 32}, Icon{kSmallIconId, 16}}) {
    std::vector<gui::IconFormat> images = gui::ParseIconGroup(exe.Raw(RT_GROUP_ICON, icon.id));
    const std::string name = "icon " + std::to_string(icon.id);
    // The size test comes first because it guards images[0]. The detail text is built even when
    // the check passes, so it needs its own guard for an empty group. It shows width and bits per
    // pixel, not height: a correct 32-pixel icon reads 32x24.
    Check(name,
          images.size() == 1 && images[0].width == icon.size && images[0].height == icon.size &&
              images[0].bitsPerPixel == 24,
          images.empty()
              ? "missing"
              : std::to_string(images[0].width) + "x" + std::to_string(images[0].bitsPerPixel));
  }
}

void CheckManifest(const gui::ExeResources& exe) {
  // 24 is the number of RT_MANIFEST, and 1 is the id under which Windows looks for the manifest of
  // an exe.
  const std::string manifest = exe.Raw(MAKEINTRESOURCEA(24), 1);
  const char* const kParts[] = {"level=\"asInvoker\"", "uiAccess=\"false\"",
                                "name=\"Microsoft.Windows.Common-Controls\"",
                                "version=\"6.0.0.0\""};
  // Plain substring search: quotes and spacing must match exactly, and the parts are not tied to
  // the same element.
  for (const char* part : kParts) {
    Check(std::string("manifest has ") + part, manifest.find(part) != std::string::npos);
  }
}

void CheckVersion(const std::string& exePath) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exePath.c_str(), &ignored);
  std::string block(size, '\0');
  // A size of 0 means no version record; the test short-circuits before the empty block is handed
  // over for filling.
  if (!Check("version record present",
             size > 0 && GetFileVersionInfoA(exePath.c_str(), 0, size, &block[0]))) {
    return;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // VerQueryValueA returns pointers into block, so fixed and product are valid only while block
  // lives and is not resized.
  VerQueryValueA(&block[0], "\\", reinterpret_cast<void**>(&fixed), &length);
  if (Check("version fixed part", fixed != nullptr)) {
    // The high word is the major and the low word the minor number, so 0x00010006 is version 1.6.
    CheckNumber("file version", 0x00010006, fixed->dwFileVersionMS);
    CheckNumber("file version low", 0, fixed->dwFileVersionLS);
    CheckNumber("product version", 0x00010006, fixed->dwProductVersionMS);
    CheckNumber("product version low", 0, fixed->dwProductVersionLS);
  }
  char* product = nullptr;
  // The path names one language and code page: 0409 is US English, 04b0 is 1200, Unicode. A name
  // stored only under another pair leaves product null and is compared as empty.
  VerQueryValueA(&block[0], "\\StringFileInfo\\040904b0\\ProductName",
                 reinterpret_cast<void**>(&product), &length);
  CheckText("product name", "Torvellin", product ? product : "");
}

}  // namespace

// Only an unreadable exe ends the scenario early. Each helper returns nothing, so a missing menu
// or version record fails its own check and the remaining groups still run.
GUI_SCENARIO(resources_of_the_exe) {
  gui::ExeResources exe(gui::GetOptions().exe);
  if (!Check("exe resources readable", exe.ok())) return;
  CheckText("string " + std::to_string(kAppTitleString), "Torvellin", exe.String(kAppTitleString));
  CheckText("string " + std::to_string(kWindowClassString), "VOVEDURIRORE",
            exe.String(kWindowClassString));
  CheckMenu(exe.module());
  CheckAccelerators(exe.module());
  CheckImages(exe);
  CheckManifest(exe);
  CheckVersion(gui::GetOptions().exe);
}
