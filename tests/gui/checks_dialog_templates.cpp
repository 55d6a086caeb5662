// The five dialog templates as the exe holds them: frame, caption, font,
// and every control's id, kind, text, position and size.
#include "driver.h"
#include "exe_resources.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

// Compares the dialog resources parsed from the exe with a table written out here, without
// starting the program. Each expected control points to one of a few shared sets of style masks,
// which say what its style must and must not contain; its class, text and box are compared as
// strings. Controls are paired by their place in the template, so the table must keep the
// template's order, and the count is checked before any pair is.
struct Kind {
  const char* className;
  DWORD typeMask;   // bits of the style that say what kind of control it is
  DWORD type;       // their value
  DWORD required;   // further style bits that must be set
  DWORD forbidden;  // style bits that must be clear
};

// The low four bits of a button's style are one number, not separate flags, so they are masked and
// compared as a whole. BS_GROUPBOX is 7 and BS_DEFPUSHBUTTON is 1: a test for bit 1 alone would
// take a group box for a default button.
const Kind kGroupBox{"Button", 0x0F, BS_GROUPBOX, 0, 0};
const Kind kDefaultButton{"Button", 0x0F, BS_DEFPUSHBUTTON, 0, 0};
// Only Accept is the default of the drive and Recover All dialogs: Enter
// accepts there.
const Kind kPushButton{"Button", 0x0F, BS_PUSHBUTTON, 0, 0};
const Kind kAutoCheckBox{"Button", 0x0F, BS_AUTOCHECKBOX, WS_TABSTOP, 0};
const Kind kAutoRadio{"Button", 0x0F, BS_AUTORADIOBUTTON, 0, 0};
// SS_LEFT is 0, so this asks for a static control with all its type bits clear.
const Kind kText{"Static", SS_TYPEMASK, SS_LEFT, 0, 0};
const Kind kTextNoPrefix{"Static", SS_TYPEMASK, SS_LEFT, SS_NOPREFIX, 0};
// CBS_DROPDOWNLIST is 3 and the other two combo box types are 1 and 2, so both low bits must be
// read together.
const Kind kDriveList{"ComboBox", 0x03, CBS_DROPDOWNLIST, CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0};
// With mask and value 0 the type test holds for any style; the class and the forbidden bits decide
// here.
const Kind kPathEdit{"Edit", 0, 0, 0, ES_MULTILINE | ES_AUTOHSCROLL};

struct Control {
  int id;
  const Kind* kind;
  const char* text;
  int x, y, width, height;
};

// Positions and sizes are in dialog units, which Windows scales by the dialog's font, so the
// numbers belong with that font. A position may be negative, as y is for Options.
struct Dialog {
  int id;
  const char* caption;
  int x, y, width, height;
  const char* font;
  DWORD frame;  // style bits the frame must have
  std::vector<Control> controls;
};

const DWORD kModalFrame = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;
const DWORD kSizableFrame =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The kind pointers refer to the constants above, which live as long.
const std::vector<Dialog>& ExpectedDialogs() {
  static const std::vector<Dialog> dialogs = {
      {kSelectDriveDialogId,
       "Select Drive",
       22,
       17,
       239,
       79,
       "Tahoma",
       kModalFrame,
       {{kDriveTextId, &kText, "Please select a drive for the analyse process", 17, 17, 212, 8},
        {IDOK, &kDefaultButton, "Accept", 165, 66, 30, 11},
        {IDCANCEL, &kPushButton, "Cancel", 204, 66, 30, 11},
        {kDriveGroupId, &kGroupBox, "Select a Drive", 3, 4, 235, 58},
        {kDriveComboId, &kDriveList, "", 17, 17, 212, 50}}},
      {kProgressDialogId,
       "Analyse File-System",
       22,
       17,
       239,
       79,
       "Tahoma",
       kModalFrame,
       {{kProgressWaitTextId, &kText, "Please wait", 17, 17, 212, 8},
        {IDOK, &kDefaultButton, "Cancel", 204, 66, 30, 11},
        {kProgressGroupId, &kGroupBox, "Analyse process", 3, 4, 235, 58},
        {kProgressLabelId, &kText, "Files scanned", 20, 40, 300, 20}}},
      {kOptionsDialogId,
       "Options",
       6,
       -15,
       189,
       66,
       "MS Sans Serif",
       WS_OVERLAPPEDWINDOW | WS_VISIBLE,
       {{kOptionsGroupId, &kGroupBox, "Options", 9, 3, 171, 42},
        {kAllowScanAbortBoxId, &kAutoCheckBox, "Allow Scan Abort", 24, 15, 90, 9},
        {kAutoIntegrityBoxId, &kAutoCheckBox, "Automatic Scan for File-Integrity", 24, 27, 132, 9},
        {IDCANCEL, &kDefaultButton, "Cancel", 150, 51, 30, 11},
        {IDOK, &kDefaultButton, "Accept", 111, 51, 30, 11}}},
      {kInfoDialogId,
       "Info",
       22,
       17,
       231,
       75,
       "Tahoma",
       kModalFrame,
       {{IDOK, &kDefaultButton, "OK", 198, 6, 30, 11},
        {kInfoGroupId, &kGroupBox, "Torvellin Information", 9, 3, 186, 63},
        {kInfoVersionId, &kTextNoPrefix, "Torvellin Version 1.3", 15, 15, 119, 8}}},
      {kRecoverAllDialogId,
       "Recover All Files",
       90,
       93,
       219,
       234,
       "MS Sans Serif",
       kSizableFrame,
       {{kSelectionGroupId, &kGroupBox, "Recovery-Selection", 6, 9, 204, 219},
        {kAllFilesRadioId, &kAutoRadio, "Recover All Files", 18, 24, 93, 9},
        {kAnalysedOnlyRadioId, &kAutoRadio, "Recover Only Analysed Files", 18, 36, 126, 9},
        {kByExtensionRadioId, &kAutoRadio, "Recover Selected File-Extension", 18, 48, 126, 9},
        {kCarvedRadioId, &kAutoRadio, "Recover Carved Files", 18, 60, 126, 9},
        {kTargetGroupId, &kGroupBox, "Target-Directory", 12, 72, 186, 27},
        {kTargetEditId, &kPathEdit, "", 18, 84, 120, 12},
        {kBrowseButtonId, &kPushButton, "Browse", 156, 84, 30, 12},
        {kRecoverAllGroupId, &kGroupBox, "Recovery All", 12, 105, 186, 60},
        {kGoodBoxId, &kAutoCheckBox, "Recovery \"Good\" Files", 24, 120, 111, 9},
        {kPossibleBoxId, &kAutoCheckBox, "Recovery \"Possible\" Files", 24, 132, 111, 9},
        {kDifficultBoxId, &kAutoCheckBox, "Recovery \"Difficult\" Files", 24, 144, 111, 9},
        {kAnalysedGroupId, &kGroupBox, "Recovery Analysed", 12, 174, 186, 33},
        {kWithDestroyedBoxId, &kAutoCheckBox, "Recovery Files with destroyed Headers", 24, 189, 153,
         9},
        {IDOK, &kDefaultButton, "Accept", 123, 210, 30, 11},
        {IDCANCEL, &kPushButton, "Cancel", 165, 210, 30, 11}}},
  };
  return dialogs;
}

// One string for all four numbers makes a mismatch show the whole box: 17, 17, 212 and 8 give
// "17,17 212x8".
std::string Box(int x, int y, int width, int height) {
  return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
         std::to_string(height);
}

void CheckControl(const std::string& prefix, const Control& expected, const gui::DialogItem& item) {
  const std::string name = prefix + " control " + std::to_string(expected.id);
  CheckText(name + " class", expected.kind->className, item.className);
  CheckText(name + " text", expected.text, item.text);
  CheckText(name + " box", Box(expected.x, expected.y, expected.width, expected.height),
            Box(item.x, item.y, item.width, item.height));
  const Kind& kind = *expected.kind;
  // All the tests must hold at once. A check box without WS_TABSTOP passes the first, as 3 & 0x0F
  // is 3, but fails the second.
  Check(name + " style",
        (item.style & kind.typeMask) == kind.type &&
            (item.style & kind.required) == kind.required && (item.style & kind.forbidden) == 0 &&
            (item.style & WS_CHILD),
        "style " + std::to_string(item.style));
}

// The four radio buttons form one group: the first starts it, and the
// control after the last starts the next.
void CheckRadioGroup(const gui::DialogTemplate& dialog) {
  bool grouped = false;
  // The bound on i + 4 lets the control after the fourth button be read. With fewer than five
  // items the loop does not run and grouped stays false.
  for (size_t i = 0; i + 4 < dialog.items.size(); ++i) {
    if (dialog.items[i].id != kAllFilesRadioId) continue;
    // A control with WS_GROUP starts a group that reaches to the next one with that bit. Automatic
    // radio buttons clear each other only within their group, so the bit on the second, third or
    // fourth would let two be marked at once.
    grouped = (dialog.items[i].style & WS_GROUP) && !(dialog.items[i + 1].style & WS_GROUP) &&
              !(dialog.items[i + 2].style & WS_GROUP) && !(dialog.items[i + 3].style & WS_GROUP) &&
              (dialog.items[i + 4].style & WS_GROUP);
  }
  Check("dialog 1100 radio buttons form one group", grouped);
}

}  // namespace

GUI_SCENARIO(resources_dialog_templates) {
  gui::ExeResources exe(gui::GetOptions().exe);
  if (!Check("exe resources readable for dialogs", exe.ok())) return;
  for (const Dialog& expected : ExpectedDialogs()) {
    const std::string prefix = "dialog " + std::to_string(expected.id);
    gui::DialogTemplate dialog = gui::ParseDialogTemplate(exe.Raw(RT_DIALOG, expected.id));
    if (!Check(prefix + " template", dialog.valid)) continue;
    CheckText(prefix + " caption", expected.caption, dialog.caption);
    CheckText(prefix + " box", Box(expected.x, expected.y, expected.width, expected.height),
              Box(dialog.x, dialog.y, dialog.width, dialog.height));
    CheckText(prefix + " font", std::string(expected.font) + " 8",
              dialog.fontName + " " + std::to_string(dialog.fontPoints));
    // WS_CAPTION is made of two bits, so the masked style is compared with the whole mask; a
    // nonzero result could come from one of them alone.
    Check(prefix + " frame", (dialog.style & expected.frame) == expected.frame,
          "style " + std::to_string(dialog.style));
    // A differing count would pair the wrong controls below or read past the end of dialog.items,
    // so this dialog is left and the next one checked.
    if (!CheckNumber(prefix + " control count", static_cast<long long>(expected.controls.size()),
                     static_cast<long long>(dialog.items.size()))) {
      continue;
    }
    for (size_t i = 0; i < expected.controls.size(); ++i) {
      CheckControl(prefix, expected.controls[i], dialog.items[i]);
    }
    if (expected.id == kRecoverAllDialogId) CheckRadioGroup(dialog);
  }
}
