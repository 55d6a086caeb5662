#include "file_signatures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bytes of a literal, embedded zeros included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// A 1024-byte header that begins with the given bytes, zeros after them.
std::vector<uint8_t> Header(const std::string& start) {
  std::vector<uint8_t> header(HeaderBufferSize, 0);
  for (size_t i = 0; i < start.size(); ++i) header[i] = static_cast<uint8_t>(start[i]);
  return header;
}

const std::string OleMagic = Bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");

TEST(ClassifyHeader, RecognisesEachKindByItsBytes) {
  struct Case {
    std::string start;
    HeaderKind kind;
  } cases[] = {
      {Bytes("BM\x36\x00\x0C\x00\x00"), HeaderKind::Bmp},
      {Bytes("BM\x36\x00\x0C\x01\x00"), HeaderKind::Unknown},  // byte 5 not zero
      {Bytes("BM\x36\x00\x0C\x00\x07"), HeaderKind::Unknown},  // byte 6 not zero
      {Bytes("GIF87a"), HeaderKind::Gif},
      {Bytes("GIFxyz"), HeaderKind::Gif},
      {Bytes("\x89PNG\r\n\x1A\n"), HeaderKind::Png},
      {Bytes("\x89PNG\r\n\x1A"), HeaderKind::Unknown},
      {Bytes("\xFF\xD8\xFF\xE0"), HeaderKind::Jpeg},
      {Bytes("FWS\x06"), HeaderKind::Swf},
      {Bytes("CWS\x06"), HeaderKind::Unknown},  // the compressed form is left to the table
      {Bytes("RIFF\x10\x00\x00\x00"
             "AVI LIST"),
       HeaderKind::Avi},
      {Bytes("RIFF\x10\x00\x00\x00"
             "WAVEfmt "),
       HeaderKind::Unknown},
      {Bytes("RIFF\x10\x00\x00\x00"
             "AVIX"),
       HeaderKind::Unknown},
      {Bytes("AVxI "), HeaderKind::Unknown},
      {Bytes("PK\x03\x04"), HeaderKind::Zip},
      {Bytes("PK\x05\x06"), HeaderKind::Unknown},
      {Bytes("Rar!\x1A\x07\x00"), HeaderKind::Rar},
      {Bytes("Rar!\x1A\x07\x01"), HeaderKind::Unknown},
      {Bytes("MZ\x90\x00"), HeaderKind::Exe},
      {"", HeaderKind::Unknown},
      {Bytes("%PDF-1.4"), HeaderKind::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(ClassifyHeader(Header(c.start).data()), c.kind);
  }
}

TEST(HeaderMatchesExtension, JudgesHeaderAgainstExtension) {
  struct Case {
    std::string start;
    const char* extension;
    bool matches;
  } cases[] = {
      // Fixed kinds, letter case ignored.
      {Bytes("\xFF\xD8\xFF\xE0"), "jpg", true},
      {Bytes("\xFF\xD8\xFF\xE0"), "JPG", true},
      {Bytes("\xFF\xD8\xFF\xE0"), "jpeg", true},
      {Bytes("\xFF\xD8\xFF\xE0"), "png", false},
      {Bytes("\x89PNG\r\n\x1A\n"), "png", true},
      {Bytes("BM\x36\x00\x0C\x00\x00"), "bmp", true},
      {Bytes("GIF89a"), "Gif", true},
      {Bytes("RIFF\x10\x00\x00\x00"
             "AVI LIST"),
       "avi", true},
      {Bytes("PK\x03\x04"), "zip", true},
      {Bytes("Rar!\x1A\x07\x00"), "rar", true},
      {Bytes("MZ\x90\x00"), "exe", true},
      // The classifier's verdict is final: no table row is consulted.
      {Bytes("MZ\x90\x00"), "cab", false},
      {Bytes("RIFF\x10\x00\x00\x00"
             "AVI LIST"),
       "wav", false},
      {Bytes("GIF89a"), "pic", false},
      // Unknown headers go to the table.
      {Bytes("BM\x36\x00\x0C\x01\x00"), "bmp", true},  // row "BM", length 2
      {Bytes("CWS\x06"), "swf", true},
      {Bytes("FWS\x06"), "swf", true},
      {Bytes("RIFF\x10\x00\x00\x00"
             "WAVEfmt "),
       "wav", true},
      {Bytes("WAVEfm"), "wav", true},
      {Bytes("AVxI "), "avi", false},  // no table row for "avi"
      {Bytes("%PDF-1.4"), "pdf", true},
      {Bytes("%PDF-1.4"), "PDF", true},
      {Bytes("%PDX-1.4"), "pdf", false},
      {Bytes("gimp xcf file"), "xcf", true},
      {Bytes("gimp xcf fil"), "xcf", false},
      {Bytes("\x0A\x05\x01"), "pcx", true},
      {Bytes("\x1F\x9D\x90"), "tar.z", true},
      {Bytes("\x1F\x9D\x90"), "TAR.Z", true},
      {Bytes("CTMF"), "cmf", true},
      // Rows that share an extension: every row is tried.
      {Bytes("\x31\xBE\x00\x00\x00\xAB"), "doc", true},
      {Bytes("\xDB\xA5"), "doc", true},
      {OleMagic, "doc", true},
      {OleMagic, "DOC", true},
      {Bytes("\x09\x00\x04\x00\x07\x00\x01\x00"), "xls", true},
      {Bytes("\x09\x02\x06\x00\x00\x00\x01\x00"), "xls", true},
      {OleMagic, "XLS", true},
      {Bytes("\x09\x04\x06\x00\x00\x04\x00\x01"), "xls", false},  // the xlw row
      {Bytes("AH"), "pic", true},
      {Bytes("\x34\x12"), "pic", true},
      {Bytes("\x00\x00\x04\xD2\x00\x00\x10\x00"), "pic", true},
      {Bytes("\xFE\xDB"), "seq", true},
      {Bytes("\xFE\xDC"), "seq", true},
      {Bytes("\xFE\xDD"), "seq", false},
      // One magic under several extensions.
      {Bytes("\x00\x00\x02\x00\x06\x04"), "wk1", true},
      {Bytes("\x00\x00\x02\x00\x06\x04"), "wr1", true},
      {Bytes("\x00\x00\x02\x00\x06\x04"), "cur", true},
      {Bytes("\x00\x00\x02\x00\x06\x04"), "wks", false},
      {OleMagic, "msi", true},
      {OleMagic, "wps", true},
      // Analysable extensions without a kind or a row never match.
      {Bytes("APR"), "APR", false},
      {OleMagic, "SPO", false},
      {Bytes("%PDF-1.4"), "txt", false},
      {Bytes("%PDF-1.4"), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " as " + c.extension);
    EXPECT_EQ(HeaderMatchesExtension(Header(c.start).data(), c.extension), c.matches);
  }
}

TEST(HeaderMatchesExtension, ZeroHeaderMatchesOnlyRowsOfZeros) {
  // A file that cannot be read is judged on zeros: no extension accepts them.
  const std::vector<uint8_t> zeros(HeaderBufferSize, 0);
  for (const char* extension : AnalysableExtensions) {
    SCOPED_TRACE(extension);
    EXPECT_FALSE(HeaderMatchesExtension(zeros.data(), extension));
  }
}

// The headers of today's files of the table's formats pass; near misses and
// other extensions do not. The real samples of these formats are checked
// on a volume in tests/recovery/verdict_acceptance.py.
TEST(HeaderMatchesExtension, EveryHeaderAFormatAllows) {
  struct Case {
    const char* extension;
    std::string start;
    bool matches;
  } cases[] = {
      {"mp3", Bytes("\xFF\xFB\x90\x64"), true},   // MPEG-1 Layer III
      {"mp3", Bytes("\xFF\xFA\x90\x64"), true},   // with CRC
      {"MP3", Bytes("\xFF\xF3\x48\xC4"), true},   // MPEG-2
      {"mp3", Bytes("\xFF\xE3\x18\xC4"), true},   // MPEG-2.5
      {"mp3", Bytes("\xFF\xFD\x90\x64"), false},  // Layer II
      {"mp3", Bytes("\xFF\xEB\x90\x64"), false},  // reserved version
      {"mp3", Bytes("ID3\x04"), true},
      {"rar", Bytes("Rar!\x1A\x07\x01\x00"), true},
      {"rar", Bytes("Rar!\x1A\x07\x02\x00"), false},
      {"db", Bytes("SQLite format 3\0"), true},
      {"db", Bytes("SQLite format 2\\0"), false},
      {"sqlite", Bytes("SQLite format 3\0"), false},
      {"dat", Bytes("regf\x01\x02"), true},
      {"DAT", Bytes("CREG"), true},
      {"pf", Bytes("MAM\x04\x10\x2B"), true},
      {"pf", Bytes("\x1E\x00\x00\x00SCCA"), true},  // Windows 10
      {"pf", Bytes("\x17\x00\x00\x00SCCA"), true},  // Windows 7
      {"pf", Bytes("\x11\x00\x00\x00SCCA"), true},  // Windows XP
      {"pf", Bytes("MAM\x05"), false},
      {"zip", Bytes("PK\x05\x06\0\0"), true},
      {"zip", Bytes("PK\x07\x08PK\x03\x04"), true},
      {"swf", Bytes("ZWS\x0D"), true},
      {"tif", Bytes("II+\0\x08\0"), true},
      {"tif", Bytes("MM\0+"), true},
      {"xcf", Bytes("gimp xcf v011\0"), true},
      {"xcf", Bytes("gimp xcf file\0"), true},
      {"wav", Bytes("RF64\xFF\xFF\xFF\xFFWAVE"), true},
      {"wav", Bytes("BW64"), true},
      {"wmf", Bytes("\x01\x00\x09\x00\x00\x03"), true},
      {"wmf", Bytes("\x02\x00\x09\x00\x00\x03"), true},
      {"wmf", Bytes("\x03\x00\x09\x00"), false},
      // A header the classifier knows still decides alone.
      {"zip", Bytes("MZ\x90\x00"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " " + c.start);
    EXPECT_EQ(HeaderMatchesExtension(Header(c.start).data(), c.extension), c.matches);
  }
}

TEST(IsAnalysableExtension, LooksUpListIgnoringCase) {
  struct Case {
    const char* extension;
    bool analysable;
  } cases[] = {
      {"avi", true},   {"AVI", true},  {"jpeg", true}, {"Jpg", true},      {"tar.z", true},
      {"TAR.Z", true}, {"APR", true},  {"spo", true},  {"ac_", true},      {"txt", false},
      {"", false},     {"z", false},   {"adr", false}, {"unknown", false}, {"jpgx", false},
      {"jp", false},   {"tar", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(IsAnalysableExtension(c.extension), c.analysable);
  }
}

}  // namespace
