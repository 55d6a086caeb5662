#include "mft_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "catalog.h"
#include "message_capture.h"
#include "record_builder.h"
#include "volume.h"

namespace {

constexpr uint64_t MftCluster = 4;  // 4096-byte clusters: the MFT at 16384
constexpr uint64_t MftStart = 16384;
constexpr char NoDriveHandle[] = "No Drive Handle... \nPlease login with Administrative-Rights";
constexpr char DriveReadError[] = "Drive-Read-Error\nCould not read from the source-drive";

const Bytes OneRun{0x11, 0x10, 0x40};
const Bytes ThreeRuns{0x11, 0x04, 0x40, 0x11, 0x02, 0x10, 0x11, 0x01, 0x08};

uint64_t BlockAt(int index) { return MftStart + 1024 * uint64_t(index); }

std::string Summary(int files, int folders, int deleted, int deletedFolders, int fragmented) {
  char text[400];
  std::snprintf(text, sizeof(text),
                "Summary:\n-----------------------\n"
                "Total Files:             %i\n"
                "Total Folders:           %i\n"
                "Deleted Files:           %i\n"
                "Deleted Folders:         %i\n"
                "Total Fragmented Files:  %i%%\n\n",
                files, folders, deleted, deletedFolders, fragmented);
  return std::string(29, '\n') + text;
}

struct ScanResult {
  int result;
  std::string output;
  int32_t progress;
  int32_t blocks;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MftScanTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearCatalog();
    CapturedMessages.clear();
    SetScanProgressOnChangeOnly(false);
  }
  void TearDown() override {
    SetScanOutput(nullptr);
    SetVolumeImagePath(nullptr);
    ClearCatalog();
    RemoveWrittenImages();
    std::remove(TestTempPath("scan-output.txt").c_str());
  }

  ScanResult Scan(const std::string& image, const volatile uint8_t* cancel = nullptr) {
    std::string outputPath = TestTempPath("scan-output.txt");
    FILE* out = std::fopen(outputPath.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    SetScanOutput(out);
    SetVolumeImagePath(image.c_str());
    ScanProgress = -1;
    BlocksSeen = 0;
    int result = ScanVolume('D', &ScanProgress, &BlocksSeen, cancel);
    std::fclose(out);
    SetScanOutput(nullptr);
    return {result, ReadFile(outputPath), ScanProgress, BlocksSeen};
  }

  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

TEST_F(MftScanTest, SortsEveryBlockByItsFlags) {
  FileNameFields dosOnly = NameOf("GONE~1.TXT");
  dosOnly.nameSpace = 2;
  Record index{};
  std::copy_n("INDX", 4, index.begin());
  ImageBuilder image(512, 8, MftCluster, 8);
  image
      .Place(BlockAt(0), RecordBuilder(30, 1)
                             .StandardInformation()
                             .FileName(NameOf("8chars.x"))
                             .NonResidentData(ThreeRuns, 30000)
                             .Build())
      .Place(BlockAt(1), RecordBuilder(31, 1)
                             .StandardInformation()
                             .FileName(NameOf("abcd"))
                             .NonResidentData(OneRun, 30000)
                             .Build())
      .Place(BlockAt(2), RecordBuilder(32, 0)
                             .StandardInformation()
                             .FileName(NameOf("gone.txt", 300, 0))
                             .NonResidentData(OneRun, 9000)
                             .Build())
      .Place(BlockAt(3), RecordBuilder(33, 2).FileName(DirectoryNameOf("OldDir", 5)).Build())
      .Place(BlockAt(4),
             RecordBuilder(300, 3)
                 .FileName(DirectoryNameOf("Projects", 5))
                 .IndexRoot({DirectoryNameOf("Reports", 300), DirectoryNameOf("Drafts", 300)})
                 .Build())
      .Place(BlockAt(5), RecordBuilder(35, 4).FileName(NameOf("four")).Build())
      .Place(BlockAt(6), RecordBuilder(36, 8).FileName(DirectoryNameOf("eight")).Build())
      .Place(BlockAt(7), RecordBuilder(16, 0).Build())
      .Place(BlockAt(8), index)
      .Place(BlockAt(10), RecordBuilder(38, 0).FileName(dosOnly).Build())
      .Place(BlockAt(11), RecordBuilder(39, 0)
                              .FileName(NameOf("tiny.txt"))
                              .ResidentData({'t', 'i', 'n', 'y'})
                              .Build())
      .Resize(BlockAt(20));
  ScanResult scan = Scan(image.Write("flags.img"));

  EXPECT_EQ(scan.result, 0);
  EXPECT_TRUE(CapturedMessages.empty());
  EXPECT_EQ(scan.blocks, 11);
  ASSERT_EQ(CatalogCount, 2);
  EXPECT_STREQ(Catalog[0].subEntries[0].name, "gone.txt");
  EXPECT_EQ(Catalog[0].subEntries[0].runCount, 1);
  EXPECT_EQ(Catalog[0].subEntries[0].parentRecord, 300u);
  EXPECT_STREQ(Catalog[1].subEntries[0].name, "tiny.txt");
  EXPECT_EQ(Catalog[1].isResident, 1);
  ASSERT_EQ(DirectoryCount, 4);
  const char* names[] = {"OldDir", "Projects", "Reports", "Drafts"};
  const uint32_t owners[] = {33, 300, 300, 300};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(DirectoryTable[i].name, names[i]);
    EXPECT_EQ(DirectoryTable[i].ownRecord, owners[i]);
  }
  EXPECT_TRUE(EndsWith(scan.output, Summary(2, 1, 2, 1, 1))) << scan.output;
}

TEST_F(MftScanTest, PrintsProgressForEveryBlock) {
  struct Case {
    uint64_t mirrorCluster;
    uint64_t imageSize;
    bool onChangeOnly;
    std::string lines;
    int32_t progress;
  };
  const std::string s = "\rScanning MFT-Table";
  const Case cases[] = {
      // Blocks at 16384 to 21504; the one at the mirror (20480) is taken.
      {5, 22528, false, s + s + "85 %" + s + "90 %" + s + "95 %" + s + "100 %" + s + "105 %",
       2 * (5120 * 100 / 20480)},
      // The read at the image's end returns nothing and ends the scan.
      {100, 22528, false, s + s + "4 %" + s + "4 %" + s + "4 %" + s + "5 %" + s + "5 %" + s + "5 %",
       2 * (6144 * 100 / 409600)},
      {100, 22528, true, s + "4 %" + s + "5 %", 2 * (6144 * 100 / 409600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    SetScanProgressOnChangeOnly(c.onChangeOnly);
    ImageBuilder image(512, 8, MftCluster, c.mirrorCluster);
    image.Place(BlockAt(1), RecordBuilder(20, 1).FileName(NameOf("a")).Build()).Resize(c.imageSize);
    ScanResult scan = Scan(image.Write("progress.img"));
    EXPECT_EQ(scan.output, c.lines + Summary(1, 0, 0, 0, 0));
    EXPECT_EQ(scan.progress, c.progress);
  }
}

TEST_F(MftScanTest, LosesNoProgressLineOfALongScan) {
  // About 100 KB of progress lines: more than the scan holds back at once.
  const int blocks = 4096;
  ImageBuilder image(512, 8, MftCluster, 100000);
  image.Resize(BlockAt(blocks));
  ScanResult scan = Scan(image.Write("long.img"));
  const std::string line = "\rScanning MFT-Table";
  size_t lines = 0;
  for (size_t at = scan.output.find(line); at != std::string::npos;
       at = scan.output.find(line, at + 1))
    ++lines;
  EXPECT_EQ(lines, blocks + 1u);  // and the read at the end that returns nothing
  const std::string lastPercent = std::to_string(BlockAt(blocks) * 100 / (100000 * 4096));
  EXPECT_TRUE(EndsWith(scan.output, line + lastPercent + " %" + Summary(0, 0, 0, 0, 0)));
}

TEST_F(MftScanTest, ScansTheMftExtentsWhenTheMirrorLiesBeforeIt) {
  // 1024-byte clusters: the MFT at cluster 16 (8 clusters), then its second
  // extent at cluster 8 (4 clusters), with a sparse run between them.
  const Bytes mftRuns{0x11, 0x08, 0x10, 0x01, 0x05, 0x11, 0x04, 0xF8};
  ImageBuilder image(512, 2, 16, 2);
  image
      .Place(16 * 1024,
             RecordBuilder(0, 1).FileName(NameOf("$MFT")).NonResidentData(mftRuns, 12288).Build())
      .Place(18 * 1024, RecordBuilder(66, 0).FileName(NameOf("first.txt")).Build())
      .Place(30 * 1024, RecordBuilder(67, 0).FileName(NameOf("outside.txt")).Build())
      .Place(9 * 1024, RecordBuilder(68, 0).FileName(NameOf("second.txt")).Build())
      .Resize(64 * 1024);
  std::string path = image.Write("mirror-first.img");
  ScanResult scan = Scan(path);

  EXPECT_EQ(scan.result, 0);
  ASSERT_EQ(CatalogCount, 2);
  EXPECT_STREQ(Catalog[0].subEntries[0].name, "first.txt");
  EXPECT_STREQ(Catalog[1].subEntries[0].name, "second.txt");
  EXPECT_EQ(scan.blocks, 3);
  // Measured against the 12 extent blocks; the last report is before the
  // last block's bytes are counted.
  EXPECT_EQ(scan.progress, 11 * 1024 * 100 / (12 * 1024));
  EXPECT_TRUE(EndsWith(scan.output, Summary(1, 0, 2, 0, 0))) << scan.output;

  // A first record without a usable data run list leaves nothing to scan.
  ImageBuilder broken(512, 2, 16, 2);
  broken.Place(16 * 1024, RecordBuilder(0, 1).FileName(NameOf("$MFT")).ResidentData({1}).Build())
      .Place(17 * 1024, RecordBuilder(66, 0).FileName(NameOf("first.txt")).Build())
      .Resize(64 * 1024);
  ClearCatalog();
  scan = Scan(broken.Write("mirror-first-broken.img"));
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(CatalogCount, 0);
  EXPECT_EQ(scan.output, Summary(0, 0, 0, 0, 0));
}

TEST_F(MftScanTest, StopsBeforeTheBlockAtHandWhenCancelled) {
  ImageBuilder image(512, 8, MftCluster, 8);
  image.Place(BlockAt(0), RecordBuilder(30, 1).FileName(NameOf("in-use.txt")).Build())
      .Place(BlockAt(1), RecordBuilder(31, 3).FileName(DirectoryNameOf("Folder")).Build())
      .Place(BlockAt(2), RecordBuilder(32, 0).FileName(NameOf("deleted.txt")).Build())
      .Resize(BlockAt(20));
  std::string path = image.Write("cancel.img");

  const volatile uint8_t alreadyCancelled = 1;
  ScanResult early = Scan(path, &alreadyCancelled);
  EXPECT_EQ(early.result, 0);
  EXPECT_EQ(early.blocks, 1);
  EXPECT_TRUE(EndsWith(early.output, Summary(0, 0, 0, 0, 0)));

  // The cancel flag here is the low byte of DirectoryCount: it turns on once
  // the scan has met the folder, in the middle of the scan.
  auto* directoryFound = reinterpret_cast<const volatile uint8_t*>(&DirectoryCount);
  ScanResult late = Scan(path, directoryFound);
  EXPECT_EQ(late.result, 0);
  EXPECT_EQ(late.blocks, 3);
  EXPECT_EQ(CatalogCount, 0);
  EXPECT_TRUE(EndsWith(late.output, Summary(1, 1, 0, 0, 0))) << late.output;
}

TEST_F(MftScanTest, KeepsEveryDirectoryNameAndReadsAcrossChunks) {
  // 1023 folders, then one with two folder names, then more: more names
  // than the directory table once held, and blocks past the first 1 MiB the
  // scan reads at once.
  ImageBuilder image(512, 8, MftCluster, 1000);
  for (int i = 0; i < 1023; ++i)
    image.Place(BlockAt(i), RecordBuilder(100 + i, 3).FileName(DirectoryNameOf("d")).Build());
  image
      .Place(BlockAt(1023), RecordBuilder(2000, 3)
                                .FileName(DirectoryNameOf("kept"))
                                .IndexRoot({DirectoryNameOf("dropped", 2000)})
                                .Build())
      .Place(BlockAt(1024),
             RecordBuilder(2001, 2).FileName(DirectoryNameOf("also-dropped")).Build())
      .Place(BlockAt(1025), RecordBuilder(2002, 0).FileName(NameOf("after.txt")).Build())
      .Resize(BlockAt(1100));
  ScanResult scan = Scan(image.Write("directories.img"));
  ASSERT_EQ(DirectoryCount, 1026);
  EXPECT_STREQ(DirectoryTable[1023].name, "kept");
  EXPECT_STREQ(DirectoryTable[1024].name, "dropped");
  EXPECT_STREQ(DirectoryTable[1025].name, "also-dropped");
  EXPECT_EQ(DirectoriesLeftOut, 0);
  ASSERT_EQ(CatalogCount, 1);
  EXPECT_STREQ(Catalog[0].subEntries[0].name, "after.txt");
  EXPECT_EQ(scan.blocks, 1026);
  EXPECT_TRUE(EndsWith(scan.output, Summary(0, 1024, 1, 1, 0)));
}

TEST_F(MftScanTest, CompletesAShortLastReadWithTheBlockBefore) {
  // The name of this record lies in its second sector, so a short read of
  // only the first sector of the next record still yields it.
  Bytes filler(480, 0);
  PutLe(filler, 0, 0x40, 4);
  PutLe(filler, 4, filler.size(), 4);
  PutLe(filler, 16, filler.size() - 24, 4);
  PutLe(filler, 20, 24, 2);
  Record full =
      RecordBuilder(10, 0).RawAttribute(filler).FileName(NameOf("second-half.txt")).Build();
  Record next = full;
  next[44] = 11;                     // its record number
  for (int lastIndex : {1, 1024}) {  // the short piece within the chunk, and after it
    SCOPED_TRACE(lastIndex);
    ClearCatalog();
    ImageBuilder image(512, 8, MftCluster, 5000);
    image.Place(BlockAt(lastIndex - 1), full).Place(BlockAt(lastIndex), next.data(), 512);
    ScanResult scan = Scan(image.Write("short.img"));
    EXPECT_EQ(scan.result, 0);
    ASSERT_EQ(CatalogCount, 2);
    EXPECT_STREQ(Catalog[1].subEntries[0].name, "second-half.txt");
    EXPECT_EQ(Catalog[1].subEntries[0].ownRecord, 11u);
  }
}

TEST_F(MftScanTest, FindsAnMftBeyondFourGigabytes) {
  // A sparse image: the boot sector, and one record past 2^32 bytes.
  const uint64_t mftCluster = (uint64_t{1} << 20) + 1;
  const uint64_t mftOffset = mftCluster * 4096;
  ImageBuilder boot(512, 8, mftCluster, mftCluster + 1);
  std::string path = boot.Write("beyond-4g.img");
  {
    Record record = RecordBuilder(1 << 20, 0).FileName(NameOf("far.txt")).Build();
    std::fstream image(path, std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(static_cast<std::streamoff>(mftOffset));
    image.write(reinterpret_cast<const char*>(record.data()), record.size());
    ASSERT_TRUE(image.good());
  }
  ScanResult scan = Scan(path);
  EXPECT_EQ(scan.result, 0);
  ASSERT_EQ(CatalogCount, 1);
  EXPECT_STREQ(Catalog[0].subEntries[0].name, "far.txt");
  EXPECT_EQ(Catalog[0].subEntries[0].ownRecord, uint64_t{1} << 20);
}

TEST_F(MftScanTest, ReportsVolumesItCannotScan) {
  ImageBuilder fat(512, 8, MftCluster, 8);
  std::copy_n("MSDOS5.0", 8, fat.BootSector().begin() + 3);
  ImageBuilder farMft(512, 8, 100000, 200000);
  ImageBuilder cut(512, 8, MftCluster, 8);
  cut.Place(BlockAt(0), RecordBuilder(30, 0).FileName(NameOf("kept.txt")).Build());
  ImageBuilder noGeometry(512, 0, MftCluster, 8);  // 0 sectors per cluster
  noGeometry.Place(BlockAt(0), RecordBuilder(30, 0).FileName(NameOf("unseen.txt")).Build());
  ImageBuilder tooShort(512, 8, MftCluster, 8);
  tooShort.Resize(300);
  struct Case {
    const char* what;
    std::string path;
    int result;
    const char* message;
    int found;
  };
  const Case cases[] = {
      {"missing image", TestTempPath("no-such.img"), -1, NoDriveHandle, 0},
      {"boot sector cut short", tooShort.Write("short-boot.img"), -1, DriveReadError, 0},
      {"not NTFS", fat.Write("fat.img"), -1, nullptr, 0},
      {"MFT past the image's end", farMft.Write("far.img"), 0, nullptr, 0},
      {"clusters of 0 bytes", noGeometry.Write("no-geometry.img"), 0, nullptr, 0},
      {"image ends inside the range", cut.Write("cut.img"), 0, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearCatalog();
    CapturedMessages.clear();
    ScanResult scan = Scan(c.path);
    EXPECT_EQ(scan.result, c.result);
    EXPECT_EQ(CatalogCount, c.found);
    if (c.message == nullptr) {
      EXPECT_TRUE(CapturedMessages.empty());
    } else {
      ASSERT_EQ(CapturedMessages.size(), 1u);
      EXPECT_EQ(CapturedMessages[0].text, c.message);
      EXPECT_EQ(CapturedMessages[0].caption, "Error");
    }
    if (c.result == 0)
      EXPECT_TRUE(EndsWith(scan.output, Summary(0, 0, c.found, 0, 0)));
    else
      EXPECT_EQ(scan.output, "");
  }
}

}  // namespace
