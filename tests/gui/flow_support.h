#pragma once
// What the scan, list and recovery scenarios share: the fixture manifest,
// the rows of both lists, clicks on rows and headers, the drive choice, and
// file digests. Header-only, so that every checks_*.cpp may include it.

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"

namespace flow {

using ::kAnalyseCommand;
using ::kDeletedFileListId;
using ::kDriveCombo;
using ::kFileTypeListId;
using ::kRecoverAllCommand;
using ::kRecoverCommand;
using ::kScanCommand;
using ::kStatusBarId;
constexpr int kProgressLabel = 1100;

// Memory inside the program, for messages whose parameters point at memory.
using Remote = gui::RemoteBuffer;

// --- a small JSON reader for the fixture manifests --------------------------

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  long long number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json& operator[](const std::string& key) const {
    static const Json missing;
    for (const auto& member : members) {
      if (member.first == key) return member.second;
    }
    return missing;
  }
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : text_(text) {}
  bool Parse(Json& out) {
    ok_ = true;
    out = Value();
    Blanks();
    return ok_ && at_ == text_.size();
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && strchr(" \t\r\n", text_[at_])) ++at_;
  }
  char Peek() {
    Blanks();
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  bool Word(const char* word) {
    const size_t length = strlen(word);
    if (text_.compare(at_, length, word) != 0) return false;
    at_ += length;
    return true;
  }
  // Escapes below 256 come back as that byte: the manifests write the
  // narrowed names' high bytes as \u00XX.
  std::string Text() {
    std::string out;
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) break;
      c = text_[at_++];
      if (c == 'u' && at_ + 4 <= text_.size()) {
        const unsigned code = std::stoul(text_.substr(at_, 4), nullptr, 16);
        at_ += 4;
        out += code < 256 ? static_cast<char>(code) : '?';
      } else {
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
      }
    }
    if (at_ >= text_.size()) ok_ = false;
    ++at_;
    return out;
  }
  Json Value() {
    Json value;
    const char c = Peek();
    if (c == '{') {
      value.kind = Json::Object;
      ++at_;
      if (Take('}')) return value;
      do {
        if (Peek() != '"') {
          ok_ = false;
          return value;
        }
        std::string key = Text();
        if (!Take(':')) ok_ = false;
        value.members.emplace_back(key, Value());
      } while (ok_ && Take(','));
      if (!Take('}')) ok_ = false;
    } else if (c == '[') {
      value.kind = Json::Array;
      ++at_;
      if (Take(']')) return value;
      do value.items.push_back(Value());
      while (ok_ && Take(','));
      if (!Take(']')) ok_ = false;
    } else if (c == '"') {
      value.kind = Json::String;
      value.text = Text();
    } else if (Word("true") || Word("false")) {
      value.kind = Json::Bool;
      value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
    } else if (Word("null")) {
      value.kind = Json::Null;
    } else {
      value.kind = Json::Number;
      char* end = nullptr;
      value.number = strtoll(text_.c_str() + at_, &end, 10);
      if (end == text_.c_str() + at_) ok_ = false;
      at_ = end - text_.c_str();
    }
    return value;
  }

  const std::string& text_;
  size_t at_ = 0;
  bool ok_ = true;
};

// --- the fixture manifest -----------------------------------------------------

struct Name {
  std::string name;       // as the list shows it: the low byte of each unit
  std::string directory;  // "\Documents", "" for the root
  uint64_t parent = 0;
};

struct DeletedFile {
  std::string kind;
  std::vector<Name> names;  // the record's first names, as many as the list shows
  uint64_t record = 0;
  uint64_t size = 0;
  std::string sha256;
  bool resident = false;
  std::vector<std::pair<long long, long long>> runs;  // first cluster (-1 sparse), length
  bool firstClusterReused = false;
};

struct Manifest {
  bool ok = false;
  int deletedFiles = 0;
  long long clusterSize = 0;
  std::vector<DeletedFile> files;  // deleted files whose record is still theirs
};

inline std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

inline Manifest LoadManifest(const std::string& path) {
  Manifest manifest;
  Json root;
  const std::string text = gui::ReadFileBytes(path);
  JsonParser parser(text);
  if (text.empty() || !parser.Parse(root)) return manifest;
  manifest.deletedFiles = static_cast<int>(root["deleted_files"].number);
  manifest.clusterSize = root["cluster_size"].number;
  for (const Json& entry : root["files"].items) {
    if (!entry["deleted"].boolean || entry["directory"].boolean) continue;
    if (entry["record_reused"].boolean) continue;
    DeletedFile file;
    file.kind = entry["kind"].text;
    file.record = entry["record"].number;
    file.size = entry["size"].number;
    file.sha256 = entry["sha256"].text;
    file.resident = entry["resident"].boolean;
    file.firstClusterReused = entry["first_cluster_reused"].boolean;
    for (const Json& run : entry["runs"].items) {
      const Json& lcn = run.items.empty() ? Json() : run.items[0];
      file.runs.emplace_back(lcn.kind == Json::Null ? -1 : lcn.number,
                             run.items.size() > 1 ? run.items[1].number : 0);
    }
    file.names.push_back({entry["name_narrowed"].text, DirectoryOf(entry["path"].text),
                          static_cast<uint64_t>(entry["parent_record"].number)});
    for (const Json& link : entry["links"].items) {
      file.names.push_back({link["name_narrowed"].text, DirectoryOf(link["path"].text),
                            static_cast<uint64_t>(link["parent_record"].number)});
    }
    manifest.files.push_back(file);
  }
  manifest.ok = true;
  return manifest;
}

// --- the rows of the two lists --------------------------------------------------

struct Row {
  std::string name, tableId, subId, status, size, sector, fragments, directory;
};

inline std::vector<Row> ReadRows(HWND list) {
  std::vector<Row> rows;
  const int count = gui::ListRowCount(list);
  for (int i = 0; i < count; ++i) {
    rows.push_back({gui::ListCell(list, i, 0), gui::ListCell(list, i, 1), gui::ListCell(list, i, 2),
                    gui::ListCell(list, i, 3), gui::ListCell(list, i, 4), gui::ListCell(list, i, 5),
                    gui::ListCell(list, i, 6), gui::ListCell(list, i, 7)});
  }
  return rows;
}

struct TypeRow {
  std::string text;
  long long count;
};

inline std::vector<TypeRow> ReadTypeRows(HWND list) {
  std::vector<TypeRow> rows;
  const int count = gui::ListRowCount(list);
  for (int i = 0; i < count; ++i) {
    rows.push_back({gui::ListCell(list, i, 0), atoll(gui::ListCell(list, i, 1).c_str())});
  }
  return rows;
}

inline std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

inline std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// --- what the lists must show for the manifest ---------------------------

struct ExpectedRow {
  std::string name, tableId, subId, status, size, sector, fragments, directory;
  const DeletedFile* file;
};

// The rows a scan lists, in catalogue order: one per name; the record's data
// runs are kept with its last name, the names before it show none.
inline std::vector<ExpectedRow> ExpectedRows(const Manifest& manifest) {
  std::vector<const DeletedFile*> files;
  for (const DeletedFile& file : manifest.files) files.push_back(&file);
  std::sort(files.begin(), files.end(),
            [](const DeletedFile* a, const DeletedFile* b) { return a->record < b->record; });
  std::vector<ExpectedRow> rows;
  for (size_t entry = 0; entry < files.size(); ++entry) {
    const DeletedFile& file = *files[entry];
    for (size_t sub = 0; sub < file.names.size(); ++sub) {
      const bool hasRuns = sub + 1 == file.names.size() && !file.resident;
      const size_t runs = hasRuns ? file.runs.size() : 0;
      const long long first = runs > 0 && file.runs[0].first > 0 ? file.runs[0].first : 0;
      const std::string status = first == 0 ? "GOOD" : runs > 3 ? "Difficulty" : "Possible";
      const Name& name = file.names[sub];
      std::string directory = name.directory;
      if (directory.empty() || file.kind == "parent-reused") {
        directory = "MFT " + std::to_string(name.parent);
      }
      rows.push_back({name.name, std::to_string(entry), std::to_string(sub), status,
                      std::to_string(file.size), std::to_string(first), std::to_string(runs),
                      directory, &file});
    }
  }
  return rows;
}

inline int FindRow(HWND list, int column, const std::string& text) {
  const int count = gui::ListRowCount(list);
  for (int i = 0; i < count; ++i) {
    if (gui::ListCell(list, i, column) == text) return i;
  }
  return -1;
}

inline void CheckTypeCounts(const std::string& name, HWND typeList, const std::vector<Row>& rows) {
  const std::vector<TypeRow> types = ReadTypeRows(typeList);
  if (!gui::Check(name + ": five group rows first", types.size() >= 5)) return;
  const char* const groups[] = {"All Files", "Good-Files", "Possible-Files", "Difficult-Files",
                                "Analysed-Files"};
  for (int i = 0; i < 5; ++i)
    gui::CheckText(name + ": group row " + std::to_string(i), groups[i], types[i].text);
  gui::CheckNumber(name + ": All Files counts every row", rows.size(), types[0].count);
  gui::CheckNumber(name + ": the four grades add up to All Files", types[0].count,
                   types[1].count + types[2].count + types[3].count + types[4].count);
  std::map<std::string, long long> byGrade;
  std::map<std::string, long long> byExtension;
  for (const Row& row : rows) {
    ++byGrade[row.status];
    ++byExtension[Lower(ExtensionOf(row.name))];
  }
  gui::CheckNumber(name + ": Good-Files counts the GOOD rows", byGrade["GOOD"], types[1].count);
  gui::CheckNumber(name + ": Possible-Files counts the Possible rows", byGrade["Possible"],
                   types[2].count);
  gui::CheckNumber(name + ": Difficult-Files counts the Difficulty rows", byGrade["Difficulty"],
                   types[3].count);
  gui::CheckNumber(name + ": Analysed-Files counts the verdicts",
                   byGrade["File ok"] + byGrade["File - Destroyed"], types[4].count);
  std::map<std::string, long long> shown;
  for (size_t i = 5; i < types.size(); ++i) shown[Lower(types[i].text)] += types[i].count;
  gui::Check(name + ": one type row per extension with its count", shown == byExtension,
             std::to_string(shown.size()) + " type rows for " + std::to_string(byExtension.size()) +
                 " extensions");
}

// --- clicks -----------------------------------------------------------------------

// A real left click at a point of the screen, as the user makes it.
inline void ClickScreen(POINT point) { gui::ClickAt(point.x, point.y); }

// A rectangle that a control reports into memory of its own process.
inline bool RemoteRect(HWND control, UINT message, WPARAM index, RECT seed, RECT* out) {
  Remote remote(control, sizeof(RECT));
  if (!remote.ok() || !remote.Write(0, &seed, sizeof seed)) return false;
  if (!SendMessageA(control, message, index, remote.param())) return false;
  return remote.Read(0, out, sizeof *out);
}

inline POINT ScreenPoint(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  return point;
}

// Waits until predicate holds and the program's GUI thread is back in its
// message loop, so that the handler that made it true has returned.
template <typename Predicate>
bool WaitFor(gui::App& app, Predicate predicate, DWORD timeoutMs = 30000) {
  const DWORD start = GetTickCount();
  while (!predicate()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(20);
  }
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(app.Window(), WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &answer) != 0;
}

// Clicks at point until done holds, at most three times; a click that had no
// effect changed nothing, so a second one is safe. Each repeat is reported,
// since a click that lands carries its own position and should not need one.
template <typename Predicate>
bool ClickUntil(gui::App& app, POINT point, Predicate done, const char* what) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) printf("NOTE click on %s repeated\n", what);
    // Two clicks within the double-click time would make a double click.
    Sleep(GetDoubleClickTime() + 50);
    ClickScreen(point);
    if (WaitFor(app, done, 3000)) return true;
  }
  return false;
}

// Clicks the first column of row; done tells when the click has had its
// effect.
template <typename Predicate>
bool ClickRow(gui::App& app, HWND list, int row, Predicate done) {
  SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
  RECT rect{};
  rect.left = LVIR_LABEL;
  if (!RemoteRect(list, LVM_GETITEMRECT, row, rect, &rect)) return false;
  return ClickUntil(app, ScreenPoint(list, rect.left + 8, (rect.top + rect.bottom) / 2), done,
                    "a list row");
}

inline HBITMAP HeaderBitmap(HWND list, int column) {
  int format = 0;
  HBITMAP bitmap = nullptr;
  gui::HeaderItemBitmap(list, column, &format, &bitmap);
  return (format & HDF_BITMAP) ? bitmap : nullptr;
}

// Clicks the header of column; the click is through once the column shows a
// freshly loaded arrow (a new handle) and the sort behind it has returned.
inline bool ClickColumn(gui::App& app, HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  RECT rect{};
  if (!RemoteRect(header, HDM_GETITEMRECT, column, rect, &rect)) return false;
  const HBITMAP before = HeaderBitmap(list, column);
  return ClickUntil(
      app, ScreenPoint(header, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2),
      [&] {
        const HBITMAP now = HeaderBitmap(list, column);
        return now != nullptr && now != before;
      },
      "a column header");
}

// --- the Scan command up to the end of its progress dialog ---------------------

inline std::vector<std::string> ComboEntries(HWND combo) {
  std::vector<std::string> entries;
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t wide[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide));
    std::string narrow;
    for (const wchar_t* c = wide; *c; ++c) narrow += static_cast<char>(*c);
    entries.push_back(narrow);
  }
  return entries;
}

struct ScanWindows {
  std::vector<std::string> driveEntries;
  std::string preselected;
  bool progressSeen = false;
  bool buttonEnabled = false;
  std::string firstLabel;
};

// Scan command, drive letter chosen, Accept; waits for the scan's progress
// dialog and, unless leaveOpen, for its end.
inline bool StartScan(gui::App& app, char letter, ScanWindows& seen, HWND* progress = nullptr) {
  app.PostCommand(kScanCommand);
  HWND drives = gui::WaitForWindow(app.ProcessId(), "Select Drive");
  if (!drives) return false;
  HWND combo = GetDlgItem(drives, kDriveCombo);
  seen.driveEntries = ComboEntries(combo);
  const int selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  if (selected >= 0 && selected < static_cast<int>(seen.driveEntries.size())) {
    seen.preselected = seen.driveEntries[selected];
  }
  const std::string wanted = std::string("[-") + letter + "-]";
  for (size_t i = 0; i < seen.driveEntries.size(); ++i) {
    if (seen.driveEntries[i] == wanted) SendMessageW(combo, CB_SETCURSEL, i, 0);
  }
  gui::PressButton(drives, IDOK);
  HWND dialog = gui::WaitForWindow(app.ProcessId(), "Analyse File-System", 5000);
  if (dialog) {
    seen.progressSeen = true;
    seen.buttonEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
    seen.firstLabel = gui::WindowText(GetDlgItem(dialog, kProgressLabel));
  }
  if (progress) *progress = dialog;
  return true;
}

inline bool WaitScanEnd(gui::App& app, DWORD timeoutMs = 60000) {
  HWND dialog = gui::WaitForWindow(app.ProcessId(), "Analyse File-System", 200);
  return !dialog || gui::WaitForWindowGone(dialog, timeoutMs);
}

// Waits until the program answers messages again: its GUI thread is back in
// a message loop after a command.
inline bool WaitIdle(gui::App& app, DWORD timeoutMs = 60000) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(app.Window(), WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &answer) != 0;
}

inline std::string StatusText(gui::App& app, int part) {
  return gui::StatusBarText(app.Control(kStatusBarId), part);
}

// --- files ------------------------------------------------------------------------

inline std::string Sha256(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    return hex;
  }
  if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
    BYTE digest[32];
    DWORD length = sizeof digest;
    if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0)) {
      char pair[3];
      for (DWORD i = 0; i < length; ++i) {
        snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
      }
    }
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return hex;
}

// count bytes of the image file at offset.
inline std::string ReadImageBytes(const std::string& image, long long offset, size_t count) {
  std::string bytes(count, '\0');
  FILE* file = fopen(image.c_str(), "rb");
  if (!file) return "";
  const bool ok =
      _fseeki64(file, offset, SEEK_SET) == 0 && fread(&bytes[0], 1, count, file) == count;
  fclose(file);
  return ok ? bytes : "";
}

inline std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// A settings file with the two options, written where the program starts.
inline void WriteSettings(const std::string& directory, uint8_t allowAbort, uint8_t autoScan) {
  std::string bytes(1026, '\0');
  bytes[0] = static_cast<char>(allowAbort);
  bytes[1] = static_cast<char>(autoScan);
  gui::WriteFileBytes(directory + "\\VoveDurirore.dat", bytes);
}

}  // namespace flow
