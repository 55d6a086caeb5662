// The free-space search's parts on bytes made here: the walkers' edge cases
// (ends inside other structures, breaks, the limit), the free-space map, and
// the search loop over a small image file. The real files of real tools are
// checked on the carving images (tests/fixtures/carve_acceptance_test.py).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "carve_formats.h"
#include "carve_search.h"
#include "crc32.h"
#include "free_space.h"
#include "synthetic_volume.h"
#include "volume.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A source over memory that notes the furthest byte a view asked for.
class MemorySource : public ByteSource {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the source.
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  // A position at or past the end gives null with got 0, and a view running over the end is
  // shortened: 100 bytes asked for at 3000 of 3057 give 57. furthest_ grows by what was handed
  // out, so it cannot pass the buffer's size.
  const uint8_t* View(uint64_t position, uint32_t size, uint32_t& got) override {
    got = 0;
    if (position >= bytes_.size()) return nullptr;
    got = static_cast<uint32_t>(std::min<uint64_t>(size, bytes_.size() - position));
    furthest_ = std::max<uint64_t>(furthest_, position + got);
    return bytes_.data() + position;
  }
  uint64_t furthest() const { return furthest_; }

 private:
  const Bytes& bytes_;
  uint64_t furthest_ = 0;
};

void Append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void Be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length field counts the data alone, while the CRC covers type and data, hence the skip of
// the first four bytes. An IHDR with 13 data bytes becomes 4 + 4 + 13 + 4 = 25 bytes.
Bytes PngChunk(const std::string& type, const Bytes& data) {
  Bytes chunk;
  Be32(chunk, uint32_t(data.size()));
  Append(chunk, type);
  Append(chunk, data);
  Be32(chunk, Crc32(0, chunk.data() + 4, chunk.size() - 4));
  return chunk;
}

// The default gives 8 + 25 + 3012 + 12 = 3057 bytes, which fits in one 4096-byte cluster.
Bytes Png(size_t idat = 3000) {
  Bytes png;
  Append(png, std::string("\x89PNG\r\n\x1A\n", 8));
  Append(png, PngChunk("IHDR", Bytes(13, 1)));
  Append(png, PngChunk("IDAT", Bytes(idat, 7)));
  Append(png, PngChunk("IEND", {}));
  return png;
}

// A baseline JPEG: an APP1 segment holding a whole thumbnail JPEG (with its
// own end marker), a frame header, a scan, entropy data with stuffed and
// restart bytes, the end marker.
Bytes Jpeg(bool thumbnail) {
  Bytes inner = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x05, 1, 2, 3, 0xFF, 0xD9};
  Bytes jpeg = {0xFF, 0xD8};
  if (thumbnail) {
    Bytes app1 = {0xFF, 0xE1};
    // A segment length counts its own two bytes but not the marker: 2 + 6 + 11 = 19. Stepping by
    // it carries a walker over the thumbnail's FF D9, which would otherwise look like the end of
    // the file.
    const uint16_t length = uint16_t(2 + 6 + inner.size());
    app1.push_back(uint8_t(length >> 8));
    app1.push_back(uint8_t(length));
    Append(app1, std::string("Exif\0\0", 6));
    Append(app1, inner);
    Append(jpeg, app1);
  }
  Append(jpeg, Bytes{0xFF, 0xC0, 0x00, 0x0B, 8, 0, 16, 0, 16, 1, 1, 0x11, 0});
  Append(jpeg, Bytes{0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0});
  // The values stay within 0 to 250, so no 0xFF and thus no accidental marker turns up before the
  // tail below.
  for (int i = 0; i < 5000; ++i) jpeg.push_back(uint8_t(i * 37 % 251 == 0xFF ? 0 : i * 37 % 251));
  // FF 00 is a stuffed data byte and FF D3 a restart marker, and the scan goes on after both. Only
  // FF D9 ends the file.
  Append(jpeg, Bytes{0xFF, 0x00, 0x12, 0xFF, 0xD3, 0x34, 0xFF, 0xD9});
  return jpeg;
}

// Runs one walker from position 0 up to limit, which stands for the end of the free clusters. The
// furthest() check can fail only where the bytes go on past the limit, because View clips to the
// buffer.
WalkResult Walk(FormatWalker walker, const Bytes& bytes, uint64_t limit, bool* accepted = nullptr) {
  MemorySource source(bytes);
  CarveReader reader(source, 0, limit);
  WalkResult result;
  const bool ok = walker(reader, result);
  if (accepted) *accepted = ok;
  EXPECT_LE(source.furthest(), limit) << "a walker read past its limit";
  return result;
}

TEST(CarveWalkers, WholeFilesEndWhereTheirStructureEnds) {
  // Of the three %%EOF here, the one inside a stream line must not count, and the next is followed
  // by an update. The last ends the file with its line break, as secondEnd is taken after the
  // \r\n.
  Bytes pdf;
  Append(pdf,
         "%PDF-1.4\n1 0 obj\n<< /Length 20 >>\nstream\nab%%EOFcd (no end)\nendstream\nendobj\n");
  Append(pdf, "xref\ntrailer\n<<>>\nstartxref\n9\n%%EOF\n");
  const size_t firstEnd = pdf.size();
  Append(pdf, "2 0 obj\n<< /Update true >>\nendobj\nxref\ntrailer\n<<>>\nstartxref\n77\n%%EOF\r\n");
  const size_t secondEnd = pdf.size();
  ASSERT_GT(secondEnd, firstEnd);
  struct Case {
    const char* name;
    FormatWalker walker;
    Bytes bytes;
    uint64_t length;
    const char* extension;
  };
  const Bytes png = Png(), jpeg = Jpeg(true);
  const Case cases[] = {
      {"png", WalkPng, png, png.size(), "png"},
      {"jpeg with a thumbnail in APP1", WalkJpeg, jpeg, jpeg.size(), "jpg"},
      {"pdf with a marker inside a line and an update", WalkPdf, pdf, secondEnd, "pdf"},
  };
  for (const Case& c : cases) {
    Bytes padded = c.bytes;
    padded.resize(c.bytes.size() + 4096, 0);  // the rest of the free clusters
    bool accepted = false;
    const WalkResult result = Walk(c.walker, padded, padded.size(), &accepted);
    EXPECT_TRUE(accepted) << c.name;
    EXPECT_EQ(result.length, c.length) << c.name;
    EXPECT_TRUE(result.ended) << c.name;
    EXPECT_STREQ(result.extension, c.extension) << c.name;
  }
}

TEST(CarveWalkers, BrokenStructuresKeepWhatChecksOutAndAreNeverWhole) {
  const Bytes png = Png();
  // Signature and IHDR take 33 bytes and the IDAT data starts at 41, so the byte changed at 53 is
  // data. That makes the IDAT's CRC wrong, and only the 33 bytes before the chunk are kept.
  const size_t ihdrEnd = 8 + 25;
  Bytes badCrc = png;
  badCrc[ihdrEnd + 20] ^= 0x55;  // inside IDAT
  Bytes cutPng = png;
  // The buffer goes on past the limit used below, so the IEND chunk is in memory but out of
  // bounds. The limit 3057 - 12 = 3045 falls right behind the IDAT, and a walker that ignored it
  // would report a whole file.
  cutPng.resize(png.size() + 100, 0);
  Bytes jpegJunk = Jpeg(false);
  jpegJunk.resize(jpegJunk.size() - 2);  // no end marker, then foreign bytes
  const size_t junkAt = jpegJunk.size();
  // FF 47 is neither stuffing nor a restart marker, so the length stops before its FF, at 5033 - 2
  // = 5031.
  Append(jpegJunk, Bytes{0xFF, 0x47, 0x12, 0x34, 0x56});
  jpegJunk.resize(jpegJunk.size() + 2000, 0x11);
  Bytes pdfUpdateCut;
  Append(pdfUpdateCut, "%PDF-1.7\n1 0 obj\n<<>>\nendobj\nstartxref\n9\n%%EOF\n");
  const size_t pdfFirst = pdfUpdateCut.size();
  // A new object after a complete end shows that more was to follow. The length falls back to the
  // first %%EOF line, but the file may not count as ended.
  Append(pdfUpdateCut, "2 0 obj\n<< /Half");
  pdfUpdateCut.resize(pdfUpdateCut.size() + 3000, ' ');
  struct Case {
    const char* name;
    FormatWalker walker;
    Bytes bytes;
    uint64_t limit;
    uint64_t length;
  };
  const Case cases[] = {
      {"png chunk with a wrong CRC", WalkPng, badCrc, badCrc.size(), ihdrEnd},
      {"png cut by the free clusters' end", WalkPng, cutPng, png.size() - 12, png.size() - 12},
      {"jpeg running into foreign bytes", WalkJpeg, jpegJunk, jpegJunk.size(), junkAt},
      {"pdf update begun but never ended", WalkPdf, pdfUpdateCut, pdfUpdateCut.size(), pdfFirst},
  };
  for (const Case& c : cases) {
    const WalkResult result = Walk(c.walker, c.bytes, c.limit);
    EXPECT_FALSE(result.ended) << c.name;
    EXPECT_EQ(result.length, c.length) << c.name;
    EXPECT_LE(result.length, c.limit) << c.name;
  }
}

// Frames of MPEG-1 layer III at 128 kbit/s, 44.1 kHz: 417 bytes each.
Bytes Mp3Frames(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    // The frame size is 144 * 128000 / 44100 = 417.96, cut to 417 because the header's padding bit
    // is clear.
    Bytes frame = {0xFF, 0xFB, 0x90, 0x00};
    frame.resize(417, uint8_t(i + 1));
    Append(out, frame);
  }
  return out;
}

TEST(CarveWalkers, Mp3EndsWithItsFramesUnlessTheEncoderSaidMore) {
  Bytes plain = Mp3Frames(6);
  plain.resize(plain.size() + 600, 0);
  WalkResult result = Walk(WalkMp3, plain, plain.size());
  EXPECT_EQ(result.length, 6u * 417);
  EXPECT_TRUE(result.ended);
  // An Info header in the first frame that counts ten frames' bytes.
  Bytes counted = Mp3Frames(6);
  // In a stereo MPEG-1 frame 32 bytes of side information follow the 4-byte header, which puts the
  // tag at 36 and its flags at 40. Flag 2 alone means that the byte count comes next, at 44. It
  // says 4170, but the six frames hold 2502, so the file is not whole.
  std::memcpy(counted.data() + 4 + 32, "Info", 4);
  const uint8_t flags[4] = {0, 0, 0, 2};
  std::memcpy(counted.data() + 40, flags, 4);
  const uint32_t bytes = 10 * 417;
  const uint8_t count[4] = {uint8_t(bytes >> 24), uint8_t(bytes >> 16), uint8_t(bytes >> 8),
                            uint8_t(bytes)};
  std::memcpy(counted.data() + 44, count, 4);
  counted.resize(counted.size() + 600, 0);
  result = Walk(WalkMp3, counted, counted.size());
  EXPECT_EQ(result.length, 6u * 417);
  EXPECT_FALSE(result.ended);
  // Two frames without a tag are no MP3: frame sync bits are common.
  bool accepted = true;
  Bytes few = Mp3Frames(2);
  few.resize(few.size() + 600, 0x33);
  Walk(WalkMp3, few, few.size(), &accepted);
  EXPECT_FALSE(accepted);
}

TEST(CarveWalkers, DispatchTakesTheAnalysisClassifierAndOwnMagic) {
  // WalkerForHeader gets a pointer without a length, so each start is cut or filled with zeros to
  // exactly CarveHeaderBytes.
  auto headerOf = [](const Bytes& start) {
    Bytes header(CarveHeaderBytes, 0);
    std::copy(start.begin(), start.begin() + std::min<size_t>(start.size(), header.size()),
              header.begin());
    return header;
  };
  Bytes sqlite;
  Append(sqlite, std::string("SQLite format 3\0", 16));
  // The box size comes first, so the type that identifies the format sits at offset 4.
  Bytes ftyp = {0, 0, 0, 0x18};
  Append(ftyp, "ftypisom");
  EXPECT_EQ(WalkerForHeader(headerOf(Png()).data()), &WalkPng);
  EXPECT_EQ(WalkerForHeader(headerOf(Jpeg(false)).data()), &WalkJpeg);
  EXPECT_EQ(WalkerForHeader(headerOf(sqlite).data()), &WalkSqlite);
  EXPECT_EQ(WalkerForHeader(headerOf(ftyp).data()), &WalkIsoMedia);
  EXPECT_EQ(WalkerForHeader(headerOf(Bytes{'%', 'P', 'D', 'F', '-', '1'}).data()), &WalkPdf);
  EXPECT_EQ(WalkerForHeader(headerOf({}).data()), nullptr);
  EXPECT_EQ(WalkerForHeader(headerOf(Bytes{'h', 'e', 'l', 'l', 'o'}).data()), nullptr);
}

TEST(FreeSpace, RunsFollowTheBitmapLessClaimsAndNeverCluster0) {
  FreeSpaceMap space;
  // Clusters 0-3 free, 4-11 used, 12-29 free, 30-39 used (bits set), 40 free.
  Bytes bitmap(6, 0);
  for (int c = 4; c < 12; ++c) bitmap[c / 8] |= uint8_t(1 << (c % 8));
  for (int c = 30; c < 40; ++c) bitmap[c / 8] |= uint8_t(1 << (c % 8));
  space.Assign(bitmap, 41);
  space.Claim(20, 3);
  space.Claim(40, 100);  // clipped to the volume
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  ClusterRange run{0, 0};
  for (uint64_t from = 0; space.NextFreeRun(from, run); from = run.first + run.count)
    runs.push_back({run.first, run.count});
  // Cluster 0 drops out of the first run, the claim on 20-22 splits 12-29 into 8 and 7 clusters,
  // and the claim on 40 removes the last one. That leaves 3 + 8 + 7 = 18.
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {{1, 3}, {12, 8}, {23, 7}};
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(space.FreeClusters(), 18u);
}

// Tests place files at cluster starts in a zeroed image of 64 * 4 KiB = 256 KiB. The image reaches
// the disk only when a search is set up, so the Place calls must come first.
class CarveSearch : public ::testing::Test {
 protected:
  static constexpr uint32_t Cluster = 4096;
  static constexpr uint64_t Clusters = 64;

  void Place(uint64_t cluster, const Bytes& bytes) {
    // Bytes that would run over the image's end are not placed at all.
    if (image_.size() < (cluster * Cluster + bytes.size())) return;
    std::copy(bytes.begin(), bytes.end(), image_.begin() + cluster * Cluster);
  }
  CarveResult Search(const FreeSpaceMap& space) {
    const std::string path = (scratch_.path() / "volume.img").string();
    // The unnamed stream is closed at the end of this statement, so the whole image is on disk
    // before the volume is opened.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.data()), std::streamsize(image_.size()));
    VolumeHandle volume;
    EXPECT_TRUE(OpenVolumeFile(path.c_str(), volume));
    CarveOptions options;
    options.windowBytes = 128 * 1024;  // smaller than the volume: the window moves
    const CarveResult result = SearchFreeSpace(volume, {Cluster, 512}, space, options, nullptr);
    CloseVolume(volume);
    return result;
  }

  ScratchDirectory scratch_{"carve"};
  Bytes image_ = Bytes(Clusters * Cluster, 0);
};

TEST_F(CarveSearch, FindsOnlyInFreeClustersAndNothingInsideAFind) {
  // A PNG whose chunk data holds another PNG at a cluster start: inside the
  // outer file's span, it is not listed again.
  Bytes outer;
  Append(outer, std::string("\x89PNG\r\n\x1A\n", 8));
  Append(outer, PngChunk("IHDR", Bytes(13, 1)));
  // Signature and IHDR take 33 bytes and the chunk's length and type 8, so 4055 filler bytes bring
  // the inner PNG to offset 4096, the start of cluster 3.
  Bytes data(Cluster - outer.size() - 8, 9);
  Append(data, Png());
  Append(outer, PngChunk("IDAT", data));
  Append(outer, PngChunk("IEND", {}));
  Place(2, outer);
  Place(10, Png());  // in used clusters
  Place(20, Jpeg(true));
  Place(30, Png());      // in a claimed run
  Place(41, Png(6000));  // cut by used cluster 42
  Bytes bitmap((Clusters + 7) / 8, 0);
  auto use = [&](uint64_t c) { bitmap[c / 8] |= uint8_t(1 << (c % 8)); };
  for (uint64_t c = 8; c < 12; ++c) use(c);
  use(42);
  FreeSpaceMap space;
  space.Assign(bitmap, Clusters);
  space.Claim(30, 2);
  const CarveResult result = Search(space);
  ASSERT_EQ(result.files.size(), 3u);
  EXPECT_EQ(result.files[0].firstCluster, 2u);
  EXPECT_EQ(result.files[0].length, outer.size());
  EXPECT_FALSE(result.files[0].partial);
  EXPECT_EQ(result.files[1].firstCluster, 20u);
  EXPECT_STREQ(result.files[1].extension, "jpg");
  EXPECT_EQ(result.files[1].length, Jpeg(true).size());
  EXPECT_EQ(result.files[2].firstCluster, 41u);
  EXPECT_TRUE(result.files[2].partial);
  EXPECT_LE(result.files[2].length, uint64_t(Cluster));
  // Of 64 clusters, 0, 8-11, 42 and the claimed 30-31 drop out, which leaves 56, or 229376 bytes.
  // Reading a cluster twice would push bytesRead over that sum.
  EXPECT_EQ(result.clustersDone, space.FreeClusters());
  // Only free clusters are read.
  EXPECT_EQ(result.bytesRead, space.FreeClusters() * Cluster);
}

TEST_F(CarveSearch, ACancelBeforeARunStopsTheSearchThere) {
  // This PNG starts the first free run, so an empty result shows that the search stopped before it
  // and not that there was nothing to find.
  Place(1, Png());
  FreeSpaceMap space;
  space.Assign(Bytes((Clusters + 7) / 8, 0), Clusters);
  // Asks for the cancel from the start.
  class Cancelled : public OperationProgress {
   public:
    bool CancelRequested() const override { return true; }
    void Report(const char*, int) override {}
  } cancel;
  const std::string path = (scratch_.path() / "volume.img").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image_.data()), std::streamsize(image_.size()));
  VolumeHandle volume;
  ASSERT_TRUE(OpenVolumeFile(path.c_str(), volume));
  const CarveResult result =
      SearchFreeSpace(volume, {Cluster, 512}, space, CarveOptions{}, &cancel);
  CloseVolume(volume);
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.files.empty());
  EXPECT_EQ(result.clustersDone, 0u);
}

}  // namespace
