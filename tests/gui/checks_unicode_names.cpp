// True names on the standard fixture (drive d:): deleted files under
// Cyrillic, Greek, CJK, Arabic, emoji and Latin-1 names, in directories named
// likewise. Under Wine's Western code page the list's cells read back in
// UTF-16 as those names, the details show them, the type list counts their
// extensions, the Filename sort ignores their letter case, and Recover and
// Recover All write files under them, which the host sees as UTF-8.
#include <algorithm>
#include <set>
#include <string>

#include "flow_support.h"
#include "screen.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The rows the manifest expects whose name or directory is not ASCII.
std::vector<flow::ExpectedRow> TrueNameRows(const flow::Manifest& manifest) {
  std::vector<flow::ExpectedRow> rows;
  for (const flow::ExpectedRow& row : flow::ExpectedRows(manifest)) {
    if (!IsAscii(row.name) || !IsAscii(row.directory)) rows.push_back(row);
  }
  return rows;
}

int RowNamed(const std::vector<flow::Row>& rows, const std::string& name) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// The host's name of a file: Wine's own call gives the path it uses on the
// Linux side, whose bytes are what a Linux program sees. Empty elsewhere.
std::string HostPathOf(const std::string& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Through a plain pointer: a cast between function types draws a warning.
  const void* address = reinterpret_cast<const void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
  const auto unixName = reinterpret_cast<UnixName>(const_cast<void*>(address));
  if (unixName == nullptr) return "";
  char* host = unixName(gui::WideOfUtf8(path).c_str());
  if (host == nullptr) return "";
  const std::string text = host;
  HeapFree(GetProcessHeap(), 0, host);
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckWrittenUnderTrueName(const std::string& what, const std::string& path,
                               const std::string& name, const std::string& digest) {
  Check(what + ": written as " + name, gui::FileExists(path));
  CheckText(what + ": " + name + " byte for byte", digest, flow::Sha256(gui::ReadFileBytes(path)));
  const std::string host = HostPathOf(path);
  if (!host.empty()) {
    Check(what + ": " + name + " is UTF-8 on the host", EndsWith(host, "/" + name), host);
  }
}

const flow::ExpectedRow* ExpectedNamed(const std::vector<flow::ExpectedRow>& rows,
                                       const std::string& name) {
  for (const flow::ExpectedRow& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

void CheckListShowsTrueNames(const std::string& name, const std::vector<flow::Row>& rows,
                             const std::vector<flow::ExpectedRow>& expected) {
  CheckNumber(name + ": true names in the fixture", 16, expected.size());
  for (const flow::ExpectedRow& want : expected) {
    bool shown = false;
    for (const flow::Row& row : rows) {
      shown = shown ||
              (row.name == want.name && row.size == want.size && row.directory == want.directory);
    }
    Check(name + ": row " + want.name + " in " + want.directory, shown);
  }
}

void CheckTypeRows(const std::string& name, HWND typeList) {
  const std::vector<flow::TypeRow> types = flow::ReadTypeRows(typeList);
  auto count = [&](const std::string& text) {
    for (const flow::TypeRow& row : types)
      if (row.text == text) return row.count;
    return -1LL;
  };
  // Written as met first; the capitals count into the same row.
  CheckNumber(name + ": type row \u0434\u043E\u043A\u0441 counts both letter cases", 2,
              count("\u0434\u043E\u043A\u0441"));
  CheckNumber(name + ": no row of its own for \u0414\u041E\u041A\u0421", -1,
              count("\u0414\u041E\u041A\u0421"));
  CheckNumber(name + ": type row \u6587\u6863", 1, count("\u6587\u6863"));
}

// Ascending by name, letter case ignored: Cyrillic capitals sort among the
// small letters by their letter, not before them all.
void CheckNameOrder(const std::string& name, gui::App& app, HWND list) {
  const std::vector<flow::Row> before = flow::ReadRows(list);
  // The first click on a column sorts it ascending.
  flow::CheckSort(name, app, list, 0, true, before);
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  const std::vector<std::string> alphabet = {
      "\u0414\u043E\u043C.txt", "\u041A\u043E\u043C.txt",
      "\u041E\u0442\u0447\u0451\u0442 \u0421\u0422\u0410\u0420\u042B\u0419 (38) "
      "\u0442\u0435\u043A\u0443\u0449\u0438\u0439 \u0434\u043E\u043A\u0443\u043C\u0435\u043D\u0442"
      ".txt",
      "\u043F\u0438\u0441\u044C\u043C\u043E.txt"};
  std::vector<int> positions;
  std::string detail;
  for (const std::string& file : alphabet) {
    positions.push_back(RowNamed(rows, file));
    detail += file + " at " + std::to_string(positions.back()) + "; ";
  }
  for (const char* contract :
       {"\u0434\u043E\u0433\u043E\u0432\u043E\u0440.\u0434\u043E\u043A\u0441",
        "\u0414\u041E\u0413\u041E\u0412\u041E\u0420 2019.\u0414\u041E\u041A\u0421"}) {
    const int at = RowNamed(rows, contract);
    detail += std::string(contract) + " at " + std::to_string(at) + "; ";
    positions.insert(positions.begin(), at);
  }
  bool ordered = std::none_of(positions.begin(), positions.end(), [](int at) { return at < 0; });
  // Both contracts (either order) before the rest, which follow the alphabet.
  ordered = ordered && std::max(positions[0], positions[1]) < positions[2] &&
            std::is_sorted(positions.begin() + 2, positions.end());
  Check(name + ": Cyrillic names in alphabet order, whatever their letter case", ordered, detail);
}

}  // namespace

GUI_SCENARIO(unicode_names_in_the_window_and_the_files) {
  const std::string name = "unicode names";
  const std::string directory = gui::MakeScratchDirectory("unicode");
  flow::WriteSettings(directory, 1, 0);
  const flow::Manifest manifest =
      flow::LoadManifest(gui::GetOptions().fixtureDir + "\\standard-4k.json");
  if (!Check(name + ": manifest of the standard fixture", manifest.ok)) return;
  auto app = gui::StartReady(name, directory, {});
  if (!app) return;
  if (!flow::ScanDrive(*app, name, gui::GetOptions().driveLetter)) return;
  HWND list = app->Control(kDeletedFileListId);
  HWND typeList = app->Control(kFileTypeListId);
  HWND info = app->ControlAt("Edit", 0, -1);
  const std::vector<flow::Row> rows = flow::ReadRows(list);
  const std::vector<flow::ExpectedRow> expected = TrueNameRows(manifest);
  CheckListShowsTrueNames(name, rows, expected);
  CheckTypeRows(name, typeList);

  // The details of a Cyrillic name in a Cyrillic directory.
  const std::string report =
      "\u041E\u0442\u0447\u0451\u0442 \u0421\u0422\u0410\u0420\u042B\u0419 (38) "
      "\u0442\u0435\u043A\u0443\u0449\u0438\u0439 \u0434\u043E\u043A\u0443\u043C\u0435\u043D\u0442"
      ".txt";
  const int reportRow = RowNamed(rows, report);
  if (Check(name + ": row of " + report, reportRow >= 0)) {
    const std::string first = "Filename: " + report + " \r\n";
    Check(name + ": details of " + report, flow::ClickRow(*app, list, reportRow, [&] {
            return gui::WindowText(info).compare(0, first.size(), first) == 0;
          }));
    const std::string text = gui::WindowText(info);
    Check(
        name + ": details name the directory as it is",
        EndsWith(text, "Directory: \\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B \r\n"),
        text);
  }
  // The true names stand at the end of the catalogue: in view for the picture.
  SendMessageA(list, LVM_ENSUREVISIBLE, rows.size() - 1, FALSE);
  flow::WaitIdle(*app);
  const std::string picture = gui::PaintedScreenshot("unicode_names", {app->Window()});
  Check(name + ": screenshot of the true names, fully painted", picture.empty(), picture);

  CheckNameOrder(name, *app, list);

  // Recover through the save dialog, under a name of surrogate pairs.
  const std::string party = "\U0001F600 Party \U0001F389.jpg";
  const flow::ExpectedRow* partyRow = ExpectedNamed(expected, party);
  const std::vector<flow::Row> sorted = flow::ReadRows(list);
  const int partyAt = RowNamed(sorted, party);
  if (Check(name + ": row of " + party, partyRow != nullptr && partyAt >= 0)) {
    SendMessageA(list, LVM_SETSELECTIONMARK, 0, partyAt);
    const std::string target = directory + "\\" + party;
    CheckText(name + ": Recover " + party, "File-Recovered",
              flow::RecoverThroughSaveDialog(*app, target));
    CheckWrittenUnderTrueName(name + ": Recover", target, party, partyRow->file->sha256);
  }

  // Recover All: every true name, and names that were alike once narrowed
  // stay apart.
  const std::string folder = directory + "\\all";
  CreateDirectoryW(gui::WideOfUtf8(folder).c_str(), nullptr);
  app->PostCommand(kRecoverAllCommand);
  HWND dialog = gui::WaitForWindow(app->ProcessId(), "Recover All Files");
  if (Check(name + ": Recover All dialog", dialog != nullptr)) {
    SendMessageA(GetDlgItem(dialog, kTargetEditId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(folder.c_str()));
    for (int box : {kGoodBoxId, kPossibleBoxId, kDifficultBoxId})
      SendMessageA(GetDlgItem(dialog, box), BM_CLICK, 0, 0);
    gui::PressButton(dialog, IDOK);
    CheckText(name + ": Recover All ends", "All Selected Files Recovered",
              gui::ReadAndCloseMessageBox(app->ProcessId(), "Torvellin", 120000));
    flow::WaitIdle(*app);
    const std::vector<std::string> files = flow::FilesIn(folder);
    const std::set<std::string> written(files.begin(), files.end());
    for (const flow::ExpectedRow& want : expected) {
      if (want.subId != "0" || want.file->firstClusterReused) continue;
      if (!Check(name + ": Recover All wrote " + want.name, written.count(want.name) == 1))
        continue;
      CheckWrittenUnderTrueName(name + ": Recover All", folder + "\\" + want.name, want.name,
                                want.file->sha256);
    }
    const bool numbered = std::any_of(files.begin(), files.end(), [](const std::string& file) {
      return !IsAscii(file) && file.find(" (2)") != std::string::npos;
    });
    Check(name + ": no true name numbered as a clash", !numbered);
  }
  gui::ExitAndCheck(name, *app);
}
