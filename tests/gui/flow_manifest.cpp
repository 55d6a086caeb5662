/*
 * Reads a fixture manifest, a JSON text, into the Manifest that the scenarios compare the
 * program's lists with. LoadManifest lets JsonParser build a tree of Json values by recursive
 * descent, then walks the file entries twice: first to note which directories lost their record,
 * then to turn deleted files into DeletedFile values. The second walk needs the finished map,
 * because ShownDirectory looks up every directory above a file. Lookups in the tree give a null
 * value for an absent key, so the conversion code reads fields without checking for them.
 */
#include "flow_manifest.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "driver.h"

namespace flow {

namespace {

// --- a small JSON reader, enough for the manifests ---------------------------

struct Json {
  // Only the field that belongs to kind is filled; the others keep their defaults, so reading the
  // wrong one gives false, 0 or an empty text.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  long long number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // An absent key, or a value that is not an object, gives the shared null value, so lookups can
  // be chained. The search is linear, and of two members with the same key the first wins.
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
  // The parser keeps a reference, so the text must outlive it; a temporary string must not be
  // passed here.
  explicit JsonParser(const std::string& text) : text_(text) {}
  bool Parse(Json& out) {
    ok_ = true;
    out = Value();
    Blanks();
    // Blanks may follow the value, but anything else after it makes the parse fail.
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
  // Skips blanks even when it then returns false; only a matching character is consumed.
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
  // Texts come back as UTF-8; an escape \uXXXX (a pair of them for a
  // surrogate pair) as the UTF-8 of its character.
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
        unsigned code = std::stoul(text_.substr(at_, 4), nullptr, 16);
        at_ += 4;
        if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0 &&
            at_ + 6 <= text_.size()) {
          const unsigned low = std::stoul(text_.substr(at_ + 2, 4), nullptr, 16);
          if (low >= 0xDC00 && low < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at_ += 6;
          }
        }
        AppendUtf8(code, out);
      } else {
        // Apart from n, r and t, an escaped character stands for itself, which covers the quote,
        // the backslash and the slash.
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
      }
    }
    if (at_ >= text_.size()) ok_ = false;
    ++at_;
    return out;
  }
  // Picks one to four bytes by the size of the code. 0xE9 takes two: 0xC0 | 3 gives C3, and 0x80 |
  // 0x29 gives A9.
  static void AppendUtf8(unsigned code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // Value calls this with at_ on the opening brace. The empty object is handled first, because the
  // loop expects a key straight away.
  Json Object() {
    Json value;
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
    return value;
  }
  Json Array() {
    Json value;
    value.kind = Json::Array;
    ++at_;
    if (Take(']')) return value;
    do value.items.push_back(Value());
    while (ok_ && Take(','));
    if (!Take(']')) ok_ = false;
    return value;
  }
  // The first character after blanks picks the kind. Object and Array call back here for their
  // contents, so nesting uses the call stack.
  Json Value() {
    const char c = Peek();
    if (c == '{') return Object();
    if (c == '[') return Array();
    Json value;
    if (c == '"') {
      value.kind = Json::String;
      value.text = Text();
    } else if (Word("true") || Word("false")) {
      value.kind = Json::Bool;
      // Word has already moved at_ past the word, so this looks back at its last two letters: "ue"
      // for true, "se" for false.
      value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
    } else if (Word("null")) {
      value.kind = Json::Null;
    } else {
      // Whatever is left must be a whole number. In 1.5 the parse stops at the point, which no
      // caller accepts, so the manifest is rejected.
      value.kind = Json::Number;
      char* end = nullptr;
      value.number = strtoll(text_.c_str() + at_, &end, 10);
      // No digit was consumed, as with the bracket after the comma in [1,].
      if (end == text_.c_str() + at_) ok_ = false;
      at_ = end - text_.c_str();
    }
    return value;
  }

  const std::string& text_;
  size_t at_ = 0;
  bool ok_ = true;
};

// "\Documents\a.txt" gives "\Documents"; "\a.txt" gives an empty text, which stands for the root.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

Name NameOf(const Json& entry) {
  return {entry["name"].text, DirectoryOf(entry["path"].text),
          static_cast<uint64_t>(entry["parent_record"].number)};
}

// The Directory column: "\\" for the root; the path while the directory and
// every one above it still hold their records; "MFT n" once one of them went
// to another file, since the reference no longer leads there.
std::string ShownDirectory(const Name& name, const std::map<std::string, bool>& reused) {
  if (name.directory.empty()) return "\\";
  // For "\A\B" this checks "\A\B", then "\A", and stops at the root. A directory the manifest does
  // not list counts as reused.
  for (std::string walked = name.directory; !walked.empty(); walked = DirectoryOf(walked)) {
    const auto found = reused.find(walked);
    if (found == reused.end() || found->second) return "MFT " + std::to_string(name.parent);
  }
  return name.directory;
}

DeletedFile DeletedFileOf(const Json& entry) {
  DeletedFile file;
  file.kind = entry["kind"].text;
  file.record = entry["record"].number;
  file.size = entry["size"].number;
  file.sha256 = entry["sha256"].text;
  file.resident = entry["resident"].boolean;
  file.firstClusterReused = entry["first_cluster_reused"].boolean;
  for (const Json& run : entry["runs"].items) {
    // The conditional makes a copy, and the reference keeps that copy alive for the rest of the
    // loop body.
    const Json& lcn = run.items.empty() ? Json() : run.items[0];
    // A run is a pair of first cluster and length. A null cluster becomes -1, the mark for a
    // sparse run; a missing length becomes 0.
    file.runs.emplace_back(lcn.kind == Json::Null ? -1 : lcn.number,
                           run.items.size() > 1 ? run.items[1].number : 0);
  }
  // The entry's own name comes first and its links follow in manifest order; ExpectedRows numbers
  // the names by this order.
  file.names.push_back(NameOf(entry));
  for (const Json& link : entry["links"].items) file.names.push_back(NameOf(link));
  return file;
}

}  // namespace

Manifest LoadManifest(const std::string& path) {
  Manifest manifest;
  Json root;
  const std::string text = gui::ReadFileBytes(path);
  JsonParser parser(text);
  if (text.empty() || !parser.Parse(root)) return manifest;
  manifest.deletedFiles = static_cast<int>(root["deleted_files"].number);
  manifest.clusterSize = root["cluster_size"].number;
  std::map<std::string, bool> directoryReused;
  // Collected before any file is converted, as a file may stand ahead of its directory in the
  // manifest. Directories go in whether deleted or not.
  for (const Json& entry : root["files"].items)
    if (entry["directory"].boolean)
      directoryReused[entry["path"].text] = entry["record_reused"].boolean;
  for (const Json& entry : root["files"].items) {
    if (!entry["deleted"].boolean || entry["directory"].boolean) continue;
    // Once the record went to another file, the list is not expected to show the old one.
    if (entry["record_reused"].boolean) continue;
    DeletedFile file = DeletedFileOf(entry);
    for (Name& name : file.names) name.directory = ShownDirectory(name, directoryReused);
    manifest.files.push_back(file);
  }
  manifest.ok = true;
  return manifest;
}

}  // namespace flow
