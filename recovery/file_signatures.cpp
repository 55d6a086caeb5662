#include "file_signatures.h"

#include <cstring>

#include "byte_reader.h"
#include "text_compare.h"

// Every row pads its magic with zeros; the length says how much is signature.
#define ROW(ext, len, ...) \
  { {__VA_ARGS__}, len, ext }

const SignatureRow FileSignatureTable[FileSignatureCount] = {
    ROW("cmf", 4, 0x43, 0x54, 0x4D, 0x46),
    ROW("ce1", 8, 0x45, 0x59, 0x45, 0x53, 0x46, 0x4F, 0x52, 0x4D),
    ROW("ce2", 8, 0x45, 0x59, 0x45, 0x53, 0x46, 0x4F, 0x52, 0x4D),
    ROW("cur", 4, 0x00, 0x00, 0x02, 0x00),
    ROW("doc", 6, 0x31, 0xBE, 0x00, 0x00, 0x00, 0xAB),
    ROW("doc", 2, 0xDB, 0xA5),
    ROW("dat", 4, 0x43, 0x52, 0x45, 0x47),
    ROW("dcx", 4, 0x3A, 0xDE, 0x68, 0xB1),
    ROW("db", 8, 0x00, 0x06, 0x15, 0x61, 0x00, 0x00, 0x00, 0x02),
    ROW("evt", 8, 0x30, 0x00, 0x00, 0x00, 0x4C, 0x66, 0x4C, 0x65),
    ROW("hlp", 4, 0x3F, 0x5F, 0x03, 0x00),
    ROW("max", 4, 0x00, 0x00, 0x00, 0x02),
    ROW("mdb", 8, 0x00, 0x01, 0x00, 0x00, 0x53, 0x74, 0x61, 0x72),
    ROW("msp", 4, 0x44, 0x61, 0x6E, 0x4D),
    ROW("mp3", 3, 0x49, 0x44, 0x33),
    ROW("ogg", 4, 0x4F, 0x67, 0x67, 0x53),
    ROW("pst", 4, 0x21, 0x42, 0x44, 0x4E),
    ROW("pdf", 4, 0x25, 0x50, 0x44, 0x46),
    ROW("pal", 2, 0x41, 0x48),
    ROW("pf", 8, 0x11, 0x00, 0x00, 0x00, 0x53, 0x43, 0x43, 0x41),
    ROW("rm", 4, 0x2E, 0x52, 0x4D, 0x46),
    ROW("seq", 2, 0xFE, 0xDB),
    ROW("seq", 2, 0xFE, 0xDC),
    ROW("smp", 4, 0x49, 0x49, 0x4F, 0x31),
    ROW("swf", 3, 0x43, 0x57, 0x53),
    ROW("swf", 3, 0x46, 0x57, 0x53),
    ROW("vox", 8, 0x43, 0x72, 0x65, 0x61, 0x74, 0x69, 0x76, 0x65),
    ROW("wav", 6, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D),
    ROW("wav", 4, 0x52, 0x49, 0x46, 0x46),
    ROW("wmf", 4, 0xD7, 0xCD, 0xC6, 0x9A),
    ROW("wpd", 4, 0xFF, 0x57, 0x50, 0x43),
    ROW("wpg", 4, 0xFF, 0x57, 0x50, 0x43),
    ROW("wri", 6, 0x31, 0xBE, 0x00, 0x00, 0x00, 0xAB),
    ROW("wri", 6, 0x32, 0xBE, 0x00, 0x00, 0x00, 0xAB),
    ROW("wks", 6, 0x00, 0x00, 0x02, 0x00, 0x04, 0x04),
    ROW("wrk", 6, 0x00, 0x00, 0x02, 0x00, 0x05, 0x04),
    ROW("wk1", 6, 0x00, 0x00, 0x02, 0x00, 0x06, 0x04),
    ROW("wr1", 6, 0x00, 0x00, 0x02, 0x00, 0x06, 0x04),
    ROW("wk3", 6, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x10),
    ROW("wk4", 6, 0x00, 0x00, 0x1A, 0x00, 0x02, 0x10),
    ROW("cab", 4, 0x4D, 0x53, 0x43, 0x46),
    ROW("gz", 3, 0x1F, 0x8B, 0x08),
    ROW("tar.z", 3, 0x1F, 0x9D, 0x90),
    ROW("z", 3, 0x1F, 0x9D, 0x90),
    ROW("unknown", 4, 0x2E, 0x73, 0x6E, 0x64),
    ROW("zoo", 4, 0x5A, 0x4F, 0x4F, 0x20),
    ROW("bmp", 2, 0x42, 0x4D),
    ROW("gif", 6, 0x47, 0x49, 0x46, 0x38, 0x37, 0x61),
    ROW("gif", 6, 0x47, 0x49, 0x46, 0x38, 0x39, 0x61),
    ROW("ico", 4, 0x00, 0x00, 0x01, 0x00),
    ROW("img", 4, 0x00, 0x01, 0x00, 0x08),
    ROW("pcx", 1, 0x0A),
    ROW("psd", 4, 0x38, 0x42, 0x50, 0x53),
    ROW("pic", 2, 0x41, 0x48),
    ROW("pic", 2, 0x34, 0x12),
    ROW("pic", 8, 0x00, 0x00, 0x04, 0xD2, 0x00, 0x00, 0x10, 0x00),
    ROW("tif", 4, 0x49, 0x49, 0x2A, 0x00),
    ROW("tif", 2, 0x4D, 0x4D),
    ROW("xcf", 13, 0x67, 0x69, 0x6D, 0x70, 0x20, 0x78, 0x63, 0x66, 0x20, 0x66, 0x69, 0x6C, 0x65),
    // The compound-document (structured storage) signature, under every
    // extension that uses that container.
    ROW("doc", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("dot", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("pps", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("ppt", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("xla", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("xls", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("wiz", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("ac_", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("adp", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("adr", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("db", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("msc", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("msi", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("mtw", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("opt", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("pub", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("sou", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("vsd", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("wps", 8, 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1),
    ROW("xls", 8, 0x09, 0x00, 0x04, 0x00, 0x07, 0x00, 0x01, 0x00),
    ROW("xls", 8, 0x09, 0x02, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00),
    ROW("xlw", 8, 0x09, 0x04, 0x06, 0x00, 0x00, 0x04, 0x00, 0x01),
};

#undef ROW

namespace {

// The other headers the formats of the extensions above allow, which the
// table of one signature per extension calls destroyed. Each row says where
// its header comes from; a mask, where given, says which bits must match.
struct HeaderPattern {
  const char* extension;
  int offset;
  int length;
  const char* bytes;
  const char* mask;  // null: every bit
};

const HeaderPattern MoreHeaders[] = {
    // MP3 without an ID3v2 tag begins with a Layer III frame header: 11 bits
    // of frame sync, the version (MPEG-1, MPEG-2, MPEG-2.5) and layer 01; the
    // last bit is the CRC flag. ISO/IEC 11172-3 2.4.1.3, ISO/IEC 13818-3;
    // MPEG-2.5 is the Fraunhofer extension. lame writes all three.
    {"mp3", 0, 2, "\xFF\xFA", "\xFF\xFE"},
    {"mp3", 0, 2, "\xFF\xF2", "\xFF\xFE"},
    {"mp3", 0, 2, "\xFF\xE2", "\xFF\xFE"},
    // RAR 5.0: the signature of the RAR 5.0 archive format description.
    {"rar", 0, 8, "Rar!\x1A\x07\x01\x00", nullptr},
    // SQLite 3 databases, often named .db: "The Database File Format",
    // section 1.3, the header string.
    {"db", 0, 16, "SQLite format 3\0", nullptr},
    // Registry hives (NTUSER.DAT, UsrClass.dat): the base block's "regf"
    // signature, as the Windows NT Registry File format documentation of
    // libregf describes it.
    {"dat", 0, 4, "regf", nullptr},
    // Prefetch files of Windows 8.1 and 10: XPRESS Huffman compressed, "MAM"
    // and 04; uncompressed ones of every version since XP: "SCCA" at offset
    // 4, after the format version (17, 23, 26, 30). Both as the Windows
    // Prefetch File format documentation of libscca describes them.
    {"pf", 0, 4, "MAM\x04", nullptr},
    {"pf", 4, 4, "SCCA", nullptr},
    // ZIP: an empty archive is its end record alone; a split archive begins
    // with the spanning marker. PKWARE APPNOTE.TXT 4.3.16 and 8.5.3.
    {"zip", 0, 4, "PK\x05\x06", nullptr},
    {"zip", 0, 4, "PK\x07\x08", nullptr},
    // SWF compressed with LZMA (Flash Player 11 on): SWF File Format
    // Specification, version 19, "ZWS".
    {"swf", 0, 3, "ZWS", nullptr},
    // BigTIFF, little-endian: version 43 in place of 42 (the BigTIFF design of
    // libtiff; "tiffcp -8" writes it). Big-endian "MM" is in the table.
    {"tif", 0, 4, "II+\0", nullptr},
    // GIMP's XCF since version 1 writes "gimp xcf v" and a three-digit
    // version in place of "file": GIMP's devel-docs/xcf.txt.
    {"xcf", 0, 10, "gimp xcf v", nullptr},
    // WAV files past 4 GiB: RF64 (EBU Tech 3306) and BW64 (ITU-R BS.2088).
    {"wav", 0, 4, "RF64", nullptr},
    {"wav", 0, 4, "BW64", nullptr},
    // Windows metafiles without the placeable header begin with META_HEADER:
    // type 1 (memory) or 2 (disk), a header of 9 words. [MS-WMF] 2.3.2.2.
    {"wmf", 0, 4, "\x01\x00\x09\x00", nullptr},
    {"wmf", 0, 4, "\x02\x00\x09\x00", nullptr},
};

bool MatchesPattern(const uint8_t* header, const HeaderPattern& pattern) {
  if (pattern.offset < 0 || pattern.length < 1 ||
      pattern.offset + pattern.length > HeaderBufferSize)
    return false;
  for (int i = 0; i < pattern.length; ++i) {
    const uint8_t mask = pattern.mask != nullptr ? static_cast<uint8_t>(pattern.mask[i]) : 0xFF;
    const uint8_t expected = static_cast<uint8_t>(pattern.bytes[i]);
    if ((header[pattern.offset + i] & mask) != (expected & mask)) return false;
  }
  return true;
}

bool MatchesSomePattern(const uint8_t* header, const char* extension) {
  for (const HeaderPattern& pattern : MoreHeaders)
    if (EqualIgnoringCase(pattern.extension, extension) && MatchesPattern(header, pattern))
      return true;
  return false;
}

}  // namespace

const char* const AnalysableExtensions[AnalysableExtensionCount] = {
    "avi", "bmp", "gif", "exe", "jpeg", "jpg", "png", "rar",   "zip", "bmp", "cab", "cmf", "ce1",
    "ce2", "cur", "doc", "doc", "dat",  "dcx", "db",  "evt",   "gif", "gif", "gz",  "hlp", "ico",
    "img", "mp3", "max", "mdb", "msp",  "ogg", "pcx", "psd",   "pst", "pdf", "pal", "pic", "pic",
    "pic", "pf",  "rm",  "seq", "smp",  "swf", "swf", "tar.z", "tif", "vox", "wri", "wri", "wmf",
    "wpd", "wpg", "wav", "wks", "wrk",  "wk1", "wr1", "wk3",   "wk4", "xls", "xls", "xlw", "xcf",
    "zoo", "DOC", "DOT", "PPS", "PPT",  "XLA", "XLS", "WIZ",   "AC_", "ADP", "APR", "DB",  "MSC",
    "MSI", "MTW", "OPT", "PUB", "SOU",  "SPO", "VSD", "WPS",
};

namespace {

bool FitsFixedExtension(HeaderKind kind, const char* extension) {
  switch (kind) {
    case HeaderKind::Bmp:
      return EqualIgnoringCase("bmp", extension);
    case HeaderKind::Gif:
      return EqualIgnoringCase("gif", extension);
    case HeaderKind::Png:
      return EqualIgnoringCase("png", extension);
    case HeaderKind::Jpeg:
      return EqualIgnoringCase("jpg", extension) || EqualIgnoringCase("jpeg", extension);
    case HeaderKind::Avi:
      return EqualIgnoringCase("avi", extension);
    case HeaderKind::Swf:
      return EqualIgnoringCase("swf", extension);
    case HeaderKind::Zip:
      return EqualIgnoringCase("zip", extension);
    case HeaderKind::Rar:
      return EqualIgnoringCase("rar", extension);
    case HeaderKind::Exe:
      return EqualIgnoringCase("exe", extension);
    case HeaderKind::Unknown:
      break;
  }
  return false;
}

bool MatchesSomeTableRow(const ByteReader& header, const char* extension) {
  for (const SignatureRow& row : FileSignatureTable) {
    if (!EqualIgnoringCase(row.extension, sizeof(row.extension), extension)) continue;
    const int length = row.magicLength;
    if (length < 1 || length > static_cast<int>(sizeof(row.magic))) continue;
    if (header.Matches(0, reinterpret_cast<const char*>(row.magic), length)) return true;
  }
  return false;
}

}  // namespace

bool IsAnalysableExtension(const char* extension) {
  for (const char* known : AnalysableExtensions)
    if (EqualIgnoringCase(known, extension)) return true;
  return false;
}

HeaderKind ClassifyHeader(const uint8_t* header) {
  const ByteReader bytes(header, HeaderBufferSize);
  uint8_t b5 = 0xFF, b6 = 0xFF;
  bytes.U8(5, b5);
  bytes.U8(6, b6);
  if (bytes.Matches(0, "BM", 2) && b5 == 0 && b6 == 0) return HeaderKind::Bmp;
  if (bytes.Matches(0, "GIF", 3)) return HeaderKind::Gif;
  if (bytes.Matches(0, "\x89PNG\r\n\x1A\n", 8)) return HeaderKind::Png;
  if (bytes.Matches(0, "\xFF\xD8", 2)) return HeaderKind::Jpeg;
  if (bytes.Matches(0, "FWS", 3)) return HeaderKind::Swf;
  // A RIFF container whose form type is "AVI ".
  if (bytes.Matches(0, "RIFF", 4) && bytes.Matches(8, "AVI ", 4)) return HeaderKind::Avi;
  if (bytes.Matches(0, "PK\x03\x04", 4)) return HeaderKind::Zip;
  if (bytes.Matches(0, "Rar!\x1A\x07\x00", 7)) return HeaderKind::Rar;
  if (bytes.Matches(0, "MZ", 2)) return HeaderKind::Exe;
  return HeaderKind::Unknown;
}

bool HeaderMatchesExtension(const uint8_t* header, const char* extension) {
  // A recognised header decides alone: the table is only for the rest.
  const HeaderKind kind = ClassifyHeader(header);
  if (kind != HeaderKind::Unknown) return FitsFixedExtension(kind, extension);
  return MatchesSomeTableRow(ByteReader(header, HeaderBufferSize), extension) ||
         MatchesSomePattern(header, extension);
}
