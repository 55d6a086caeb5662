// The settings file "VoveDurirore.dat": what start-up makes of each kind of
// file, what the Options dialog shows and saves, and where it saves it.
#include "driver.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

// The leading backslash lets the name be appended to a directory as well as to "C:".
const char kFileName[] = "\\VoveDurirore.dat";

// Reserved bytes that differ from each other, so that a shifted or zeroed
// copy shows.
std::string Pattern(size_t size, uint8_t allowAbort, uint8_t autoScan) {
  // Bytes 2, 3 and 4 become 17, 24 and 31. The sequence repeats after 256 bytes, so a copy shifted
  // by fewer than that differs. The size tests allow patterns too short to hold both option bytes.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  if (size > 0) bytes[0] = static_cast<char>(allowAbort);
  if (size > 1) bytes[1] = static_cast<char>(autoScan);
  return bytes;
}

// The record expected when no file was there: 1026 bytes, both options on, the rest zero.
std::string Defaults() {
  std::string bytes(1026, '\0');
  bytes[0] = 1;
  bytes[1] = 1;
  return bytes;
}

// Text for failure messages only; the checks compare the whole content. A pattern with options 7
// and 0 reads "1026 bytes, options 7/0". The casts keep a byte above 127 from printing as a
// negative number.
std::string Summary(const std::string& bytes) {
  std::string text = std::to_string(bytes.size()) + " bytes";
  if (bytes.size() >= 2) {
    text += ", options " + std::to_string(static_cast<uint8_t>(bytes[0])) + "/" +
            std::to_string(static_cast<uint8_t>(bytes[1]));
  }
  return text;
}

bool IsChecked(HWND dialog, int box) {
  return SendDlgItemMessageA(dialog, box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Callers compare the result with nullptr before they touch the dialog.
HWND OpenOptions(gui::App& app) {
  app.PostCommand(kOptionsCommand);
  return gui::WaitForWindow(app.ProcessId(), "Options");
}

// The ways a user ends a dialog.
enum class Ending { Accept, CancelButton, EscapeKey, CloseBox };

void EndDialogThisWay(HWND dialog, Ending ending) {
  switch (ending) {
    case Ending::Accept:
      gui::PressButton(dialog, IDOK);
      break;
    case Ending::CancelButton:
      gui::PressButton(dialog, IDCANCEL);
      break;
    case Ending::EscapeKey:
      // PressKey names no window, so the dialog must be in front to receive the key.
      SetForegroundWindow(dialog);
      gui::PressKey(VK_ESCAPE);
      break;
    case Ending::CloseBox:
      PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
}

// One start of the program: the file it finds, the boxes it then shows, and the whole file
// expected at two moments, after the start and after Accept.
struct StartCase {
  const char* name;
  bool fileExists;
  std::string content;
  bool abortChecked;
  bool autoScanChecked;
  std::string fileAfterStart;
  std::string fileAfterAccept;  // Accept with the boxes unchanged
};

}  // namespace

GUI_SCENARIO(settings_file_at_start) {
  const std::string longFile = Pattern(2000, 0, 1);
  // A missing file is created with the defaults at the start, while an existing one stays as it is
  // until Accept. Bytes a short file lacks count as zero: one byte of 1 gives the first option on
  // and the second off. Accept writes 1026 bytes, cutting a file of 2000 and filling up a shorter
  // one. An option byte of 7 shows as checked and is saved as 1.
  const StartCase kCases[] = {
      {"missing file", false, "", true, true, Defaults(), Defaults()},
      {"empty file", true, "", false, false, "", std::string(1026, '\0')},
      {"one byte", true, std::string(1, '\1'), true, false, std::string(1, '\1'),
       std::string(1, '\1') + std::string(1025, '\0')},
      {"longer than the record", true, longFile, false, true, longFile, longFile.substr(0, 1026)},
      {"non-zero option bytes", true, Pattern(1026, 7, 0), true, false, Pattern(1026, 7, 0),
       Pattern(1026, 1, 0)},
  };
  for (const StartCase& test : kCases) {
    const std::string name = std::string("settings ") + test.name;
    const std::string directory = gui::MakeScratchDirectory("settings_file_at_start");
    const std::string path = directory + kFileName;
    if (test.fileExists) gui::WriteFileBytes(path, test.content);

    auto app = gui::StartReady(name, directory);
    if (!app) continue;
    // Read before the dialog opens, so that it shows what the start alone did to the file.
    const std::string afterStart = gui::ReadFileBytes(path);
    Check(name + ": file after start", afterStart == test.fileAfterStart,
          "expected " + Summary(test.fileAfterStart) + ", got " + Summary(afterStart));

    HWND options = OpenOptions(*app);
    if (Check(name + ": Options dialog opens", options != nullptr)) {
      CheckNumber(name + ": \"Allow Scan Abort\" checked", test.abortChecked,
                  IsChecked(options, kAllowScanAbortBoxId));
      CheckNumber(name + ": \"Automatic Scan for File-Integrity\" checked", test.autoScanChecked,
                  IsChecked(options, kAutoIntegrityBoxId));
      gui::PressButton(options, IDOK);
      Check(name + ": Accept closes the dialog", gui::WaitForWindowGone(options));
      // Read once the dialog has gone; earlier, the file might still have its old content.
      const std::string afterAccept = gui::ReadFileBytes(path);
      Check(name + ": file after Accept, reserved bytes kept", afterAccept == test.fileAfterAccept,
            "expected " + Summary(test.fileAfterAccept) + ", got " + Summary(afterAccept));
    }
    gui::ExitAndCheck(name, *app);
  }
}

GUI_SCENARIO(settings_options_accept_and_cancel) {
  struct Case {
    const char* name;
    Ending ending;
  };
  const Case kCases[] = {
      {"Accept", Ending::Accept},
      {"Cancel button", Ending::CancelButton},
      {"Escape key", Ending::EscapeKey},
      {"close box", Ending::CloseBox},
  };
  // The options start as 1 and 0 and both boxes are flipped, so a saved file differs from the
  // original in both bytes.
  const std::string original = Pattern(1026, 1, 0);
  for (const Case& test : kCases) {
    const std::string name = std::string("options ") + test.name;
    const std::string directory = gui::MakeScratchDirectory("settings_options");
    const std::string path = directory + kFileName;
    gui::WriteFileBytes(path, original);
    auto app = gui::StartReady(name, directory);
    if (!app) continue;
    HWND options = OpenOptions(*app);
    if (!Check(name + ": dialog opens", options != nullptr)) continue;
    // Flip both boxes the way clicks do.
    SendDlgItemMessageA(options, kAllowScanAbortBoxId, BM_SETCHECK, BST_UNCHECKED, 0);
    SendDlgItemMessageA(options, kAutoIntegrityBoxId, BM_SETCHECK, BST_CHECKED, 0);
    const bool accepted = test.ending == Ending::Accept;
    EndDialogThisWay(options, test.ending);
    Check(name + ": dialog closes", gui::WaitForWindowGone(options));
    // From byte 2 on both patterns are identical, so Accept may change the two option bytes and
    // nothing else. The other three endings must leave the file untouched.
    const std::string expected = accepted ? Pattern(1026, 0, 1) : original;
    const std::string after = gui::ReadFileBytes(path);
    Check(name + ": file", after == expected,
          "expected " + Summary(expected) + ", got " + Summary(after));

    // What the dialog shows next time is what is in effect now.
    options = OpenOptions(*app);
    if (Check(name + ": dialog opens again", options != nullptr)) {
      // After Accept the boxes show 0 and 1, after the other endings 1 and 0 as in the original
      // file.
      CheckNumber(name + ": abort box the second time", !accepted,
                  IsChecked(options, kAllowScanAbortBoxId));
      CheckNumber(name + ": auto-scan box the second time", accepted,
                  IsChecked(options, kAutoIntegrityBoxId));
      // Cancelled, so that this second look saves nothing.
      gui::PressButton(options, IDCANCEL);
      gui::WaitForWindowGone(options);
    }
    gui::ExitAndCheck(name, *app);
  }
}

// The drive dialog makes the root of drive C: the current directory; the
// options saved afterwards still go to the file that start-up read.
GUI_SCENARIO(settings_saved_to_start_directory_after_drive_dialog) {
  const std::string name = "settings after drive dialog";
  const std::string directory = gui::MakeScratchDirectory("settings_after_drive_dialog");
  const std::string path = directory + kFileName;
  const std::string rootCopy = std::string("C:") + kFileName;
  // A copy left in the root by an earlier run would fail the last check here, so it is removed
  // first.
  DeleteFileA(rootCopy.c_str());
  gui::WriteFileBytes(path, Pattern(1026, 1, 1));
  auto app = gui::StartReady(name, directory);
  if (!app) return;

  app->PostCommand(kScanCommand);
  HWND drives = gui::WaitForWindow(app->ProcessId(), "Select Drive");
  if (!Check(name + ": drive dialog opens", drives != nullptr)) return;
  // Cancelling is enough: the dialog only has to have been open, and no scan is wanted.
  gui::PressButton(drives, IDCANCEL);
  Check(name + ": drive dialog closes", gui::WaitForWindowGone(drives));

  HWND options = OpenOptions(*app);
  if (!Check(name + ": Options dialog opens", options != nullptr)) return;
  SendDlgItemMessageA(options, kAllowScanAbortBoxId, BM_SETCHECK, BST_UNCHECKED, 0);
  gui::PressButton(options, IDOK);
  gui::WaitForWindowGone(options);
  const std::string after = gui::ReadFileBytes(path);
  // One box was cleared, so options 1/1 become 0/1 and the reserved bytes stay.
  Check(name + ": start directory's file updated", after == Pattern(1026, 0, 1),
        "got " + Summary(after));
  // A save through a path relative to the current directory would have ended up here.
  Check(name + ": nothing written to C:\\", !gui::FileExists(rootCopy));
  gui::ExitAndCheck(name, *app);
}
