// ZIP and the formats built on it: local file headers with their data, the
// central directory, then the end-of-central-directory record (through the
// ZIP64 records where they stand). The member names tell an Office document
// from a plain archive, an OpenDocument file by its stored "mimetype".
#include <cstring>

#include "carve_formats.h"

namespace {

constexpr uint32_t LocalHeaderSize = 30;
constexpr uint32_t CentralHeaderSize = 46;
constexpr uint32_t EndRecordSize = 22;
constexpr uint16_t HasDataDescriptor = 0x0008;
constexpr uint32_t Unknown32 = 0xFFFFFFFFu;

struct LocalHeader {
  uint16_t flags = 0, method = 0, nameLength = 0, extraLength = 0;
  uint64_t compressedSize = 0;
};

bool ReadLocalHeader(CarveReader& file, uint64_t offset, LocalHeader& header) {
  uint32_t size32 = 0;
  if (!file.Matches(offset, "PK\x03\x04", 4) || !file.U16Le(offset + 6, header.flags) ||
      !file.U16Le(offset + 8, header.method) || !file.U32Le(offset + 18, size32) ||
      !file.U16Le(offset + 26, header.nameLength) || !file.U16Le(offset + 28, header.extraLength))
    return false;
  header.compressedSize = size32;
  if (size32 != Unknown32) return true;
  // ZIP64: the sizes are in extra field 1, uncompressed size first.
  const uint64_t extra = offset + LocalHeaderSize + header.nameLength;
  for (uint64_t at = extra; at + 4 <= extra + header.extraLength;) {
    uint16_t id = 0, length = 0;
    if (!file.U16Le(at, id) || !file.U16Le(at + 2, length)) return false;
    if (id == 1 && length >= 16) return file.U64Le(at + 12, header.compressedSize);
    at += 4 + uint64_t(length);
  }
  return false;
}

// Where the data of a member written with a data descriptor ends: at a
// descriptor whose compressed size is the distance covered.
bool FindDescriptor(CarveReader& file, uint64_t data, uint64_t& end) {
  for (uint64_t from = data;;) {
    uint64_t at = 0;
    if (!file.Find(from, file.limit(), "PK\x07\x08", 4, at)) return false;
    uint32_t size32 = 0;
    uint64_t size64 = 0;
    if (file.U32Le(at + 8, size32) && size32 == at - data) {
      end = at + 16;
      return true;
    }
    if (file.U64Le(at + 8, size64) && size64 == at - data) {
      end = at + 24;
      return true;
    }
    from = at + 1;
  }
}

// The kind of document a member's name or the stored "mimetype" gives.
const char* KindOfMember(CarveReader& file, uint64_t offset, const LocalHeader& header) {
  char name[32] = {};
  const uint32_t take = header.nameLength < sizeof name - 1 ? header.nameLength : sizeof name - 1;
  if (!file.Bytes(offset + LocalHeaderSize, name, take)) return nullptr;
  if (std::strncmp(name, "word/", 5) == 0) return "docx";
  if (std::strncmp(name, "xl/", 3) == 0) return "xlsx";
  if (std::strncmp(name, "ppt/", 4) == 0) return "pptx";
  if (header.nameLength != 8 || std::strncmp(name, "mimetype", 8) != 0 || header.method != 0)
    return nullptr;
  char type[48] = {};
  const uint64_t data = offset + LocalHeaderSize + header.nameLength + header.extraLength;
  const uint32_t length =
      header.compressedSize < sizeof type - 1 ? uint32_t(header.compressedSize) : sizeof type - 1;
  if (!file.Bytes(data, type, length)) return nullptr;
  static const struct {
    const char* mime;
    const char* extension;
  } kinds[] = {{"application/vnd.oasis.opendocument.text", "odt"},
               {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
               {"application/vnd.oasis.opendocument.presentation", "odp"},
               {"application/vnd.oasis.opendocument.graphics", "odg"},
               {"application/epub+zip", "epub"}};
  for (const auto& kind : kinds)
    if (std::strcmp(type, kind.mime) == 0) return kind.extension;
  return nullptr;
}

// The central directory's entries from offset on; each must name a local
// header before the directory. Gives the offset after them and their count.
bool WalkCentralDirectory(CarveReader& file, uint64_t start, uint64_t& end, uint64_t& count) {
  end = start;
  count = 0;
  while (file.Matches(end, "PK\x01\x02", 4)) {
    uint16_t name = 0, extra = 0, comment = 0;
    uint32_t local = 0;
    if (!file.U16Le(end + 28, name) || !file.U16Le(end + 30, extra) ||
        !file.U16Le(end + 32, comment) || !file.U32Le(end + 42, local))
      return false;
    if (local != Unknown32 && (local >= start || !file.Matches(local, "PK\x03\x04", 4)))
      return false;
    end += CentralHeaderSize + uint64_t(name) + extra + comment;
    ++count;
  }
  return count > 0;
}

// The ZIP64 end record and its locator, where they stand before the end.
uint64_t SkipZip64Records(CarveReader& file, uint64_t offset) {
  uint64_t size = 0;
  if (file.Matches(offset, "PK\x06\x06", 4) && file.U64Le(offset + 4, size) &&
      file.Within(offset + 12, size))
    offset += 12 + size;
  if (file.Matches(offset, "PK\x06\x07", 4)) offset += 20;
  return offset;
}

}  // namespace

bool WalkZip(CarveReader& file, WalkResult& result) {
  LocalHeader header;
  if (!ReadLocalHeader(file, 0, header)) return false;
  result.extension = "zip";
  const char* kind = nullptr;
  uint64_t offset = 0;
  while (ReadLocalHeader(file, offset, header)) {
    const uint64_t data =
        offset + LocalHeaderSize + header.nameLength + uint64_t(header.extraLength);
    uint64_t end = data + header.compressedSize;
    if ((header.flags & HasDataDescriptor) != 0) {
      if (header.compressedSize == 0 && !FindDescriptor(file, data, end)) break;
      if (header.compressedSize != 0) {
        // The sizes are in the header too; the descriptor follows the data.
        uint64_t described = 0;
        if (!FindDescriptor(file, data, described) || described < end) break;
        end = described;
      }
    }
    if (!file.Within(end, 0)) break;
    if (kind == nullptr) kind = KindOfMember(file, offset, header);
    offset = end;
    result.length = offset;
  }
  if (kind != nullptr) result.extension = kind;
  uint64_t directoryEnd = 0, entries = 0;
  if (result.length == 0 || !WalkCentralDirectory(file, offset, directoryEnd, entries))
    return result.length > 0;
  const uint64_t record = SkipZip64Records(file, directoryEnd);
  uint16_t listed = 0, comment = 0;
  uint32_t directoryOffset = 0;
  if (!file.Matches(record, "PK\x05\x06", 4) || !file.U16Le(record + 10, listed) ||
      !file.U32Le(record + 16, directoryOffset) || !file.U16Le(record + 20, comment))
    return true;
  if ((listed != 0xFFFF && listed != entries % 0x10000) ||
      (directoryOffset != Unknown32 && directoryOffset != offset))
    return true;
  const uint64_t end = record + EndRecordSize + comment;
  if (!file.Within(end, 0)) return true;
  result.length = end;
  result.ended = true;
  return true;
}
