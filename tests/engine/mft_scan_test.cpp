#include "mft_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "data_runs.h"
#include "message_capture.h"
#include "mft_map.h"
#include "record_builder.h"
#include "volume.h"

namespace {

constexpr char NoDriveHandle[] = "No Drive Handle... \nPlease login with Administrative-Rights";
constexpr char DriveReadError[] = "Drive-Read-Error\nCould not read from the source-drive";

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

struct Extent {
  int64_t lcn;
  uint64_t clusters;
};

// A volume with an MFT of its own: record 0 maps the extents, every record is
// placed by its number through them, and the mirror holds record 0's copy.
class MftVolume {
 public:
  MftVolume(uint32_t clusterBytes, std::vector<Extent> extents, uint64_t records,
            uint32_t recordSize = 1024, uint64_t mirrorCluster = 2)
      : clusterBytes_(clusterBytes),
        extents_(std::move(extents)),
        records_(records),
        recordSize_(recordSize),
        mirrorCluster_(mirrorCluster),
        image_(SectorSize(), SectorsPerClusterByte(), extents_[0].lcn, mirrorCluster) {
    image_.BootSector()[64] = recordSize == 4096 ? 0xF4 : 0xF6;
    std::vector<std::pair<int64_t, uint64_t>> runs;
    for (const Extent& extent : extents_) runs.emplace_back(extent.lcn, extent.clusters);
    record0_ = RecordBuilder(0, 1)
                   .FileName(NameOf("$MFT"))
                   .NonResidentData(RunListOf(runs), records * recordSize)
                   .BuildSized(recordSize);
  }

  MftVolume& Put(uint64_t number, const Bytes& record) {
    if (number == 0) record0_ = record;
    Place(number * recordSize_, record.data(), record.size());
    return *this;
  }
  MftVolume& Put(uint64_t number, const RecordBuilder& record) {
    return Put(number, record.BuildSized(recordSize_));
  }
  MftVolume& PutRaw(uint64_t offset, const Bytes& bytes) {
    image_.Place(offset, bytes.data(), bytes.size());
    return *this;
  }
  MftVolume& Mirror(const Bytes& record) {
    mirror_ = record;
    return *this;
  }
  MftVolume& Resize(uint64_t size) {
    size_ = size;
    return *this;
  }
  uint64_t OffsetOf(uint64_t mftByte) const {
    uint64_t vcnBytes = 0;
    for (const Extent& extent : extents_) {
      const uint64_t bytes = extent.clusters * clusterBytes_;
      if (mftByte < vcnBytes + bytes) return extent.lcn * clusterBytes_ + (mftByte - vcnBytes);
      vcnBytes += bytes;
    }
    ADD_FAILURE() << "byte " << mftByte << " lies past the MFT's extents";
    return 0;
  }
  Bytes Record0() const { return record0_; }

  std::string Write(const std::string& name) {
    Place(0, record0_.data(), record0_.size());
    const Bytes& mirror = mirror_.empty() ? record0_ : mirror_;
    image_.Place(mirrorCluster_ * clusterBytes_, mirror.data(), mirror.size());
    uint64_t end = (mirrorCluster_ + 1) * clusterBytes_;
    for (const Extent& extent : extents_)
      end = std::max<uint64_t>(end, (extent.lcn + extent.clusters) * clusterBytes_);
    image_.Resize(size_ != 0 ? size_ : end);
    return image_.Write(name);
  }

 private:
  uint16_t SectorSize() const { return recordSize_ == 4096 ? 4096 : 512; }
  // Clusters above 64 KiB are written as 256 - log2(sectors).
  uint8_t SectorsPerClusterByte() const {
    const uint32_t sectors = clusterBytes_ / SectorSize();
    if (sectors <= 128) return static_cast<uint8_t>(sectors);
    int shift = 0;
    while ((1u << shift) < sectors) ++shift;
    return static_cast<uint8_t>(256 - shift);
  }
  void Place(uint64_t mftByte, const uint8_t* data, size_t size) {
    // Byte by cluster piece: a record may cross an extent's end.
    while (size > 0) {
      const uint64_t into = mftByte % clusterBytes_;
      const size_t take = std::min<uint64_t>(size, clusterBytes_ - into);
      image_.Place(OffsetOf(mftByte), data, take);
      mftByte += take;
      data += take;
      size -= take;
    }
  }

  uint32_t clusterBytes_;
  std::vector<Extent> extents_;
  uint64_t records_;
  uint32_t recordSize_;
  uint64_t mirrorCluster_;
  ImageBuilder image_;
  Bytes record0_;
  Bytes mirror_;
  uint64_t size_ = 0;
};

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

std::vector<std::string> CatalogNames() {
  std::vector<std::string> names;
  for (int32_t e = 0; e < CatalogCount; ++e)
    for (int32_t s = 0; s < Catalog[e].subEntryCount; ++s)
      names.push_back(Utf8Of(Catalog[e].subEntries[s].name));
  return names;
}

RecordBuilder Deleted(uint32_t number, const std::string& name) {
  return std::move(RecordBuilder(number, 0).FileName(NameOf(name)));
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

  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

TEST_F(MftScanTest, SortsEveryRecordByItsFlags) {
  const Bytes threeRuns = RunListOf({{0x40, 4}, {0x50, 2}, {0x58, 1}});
  FileNameFields dosOnly = NameOf("GONE~1.TXT");
  dosOnly.nameSpace = 2;
  MftVolume volume(4096, {{4, 4}}, 16);
  volume
      .Put(1, RecordBuilder(1, 1)
                  .StandardInformation()
                  .FileName(NameOf("8chars.x"))
                  .NonResidentData(threeRuns, 30000))
      .Put(2, RecordBuilder(2, 0)
                  .StandardInformation()
                  .FileName(NameOf("gone.txt", 300, 0))
                  .NonResidentData(RunListOf({{0x40, 3}}), 9000))
      .Put(3, RecordBuilder(3, 2).FileName(DirectoryNameOf("OldDir", 5)))
      .Put(4, RecordBuilder(4, 3)
                  .FileName(DirectoryNameOf("Projects", 5))
                  .IndexRoot({DirectoryNameOf("Reports", 4), DirectoryNameOf("Drafts", 4)}))
      .Put(5, RecordBuilder(5, 4).FileName(NameOf("four")))
      .Put(6, RecordBuilder(6, 8).FileName(DirectoryNameOf("eight")))
      .Put(7, RecordBuilder(7, 0))
      .Put(8, RecordBuilder(8, 0).FileName(dosOnly))
      .Put(9, RecordBuilder(9, 0).FileName(NameOf("tiny.txt")).ResidentData({'t', 'i', 'n', 'y'}));
  ScanResult scan = Scan(volume.Write("flags.img"));

  EXPECT_EQ(scan.result, 0);
  EXPECT_TRUE(CapturedMessages.empty());
  EXPECT_EQ(scan.blocks, 10);  // the $MFT record and records 1 to 9
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"gone.txt", "tiny.txt"}));
  EXPECT_EQ(Catalog[0].subEntries[0].runCount, 1);
  EXPECT_EQ(Catalog[0].subEntries[0].parentRecord, 300u);
  EXPECT_EQ(Catalog[0].subEntries[0].ownRecord, 2u);
  EXPECT_EQ(Catalog[1].isResident, 1);
  ASSERT_EQ(DirectoryCount, 4);
  const char* names[] = {"OldDir", "Projects", "Reports", "Drafts"};
  const uint32_t owners[] = {3, 4, 4, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Utf8Of(DirectoryTable[i].name), names[i]);
    EXPECT_EQ(DirectoryTable[i].ownRecord, owners[i]);
  }
  EXPECT_EQ(scan.progress, 100);
  EXPECT_TRUE(EndsWith(scan.output, Summary(2, 1, 2, 1, 1))) << scan.output;
}

TEST_F(MftScanTest, ReadsTheExtentsInVcnOrderAndNothingOutsideThem) {
  // 512-byte clusters and extents of odd length: records 3 and 8 begin in
  // one extent and end in the next. The MFT holds 10 records; a record
  // after them in the last cluster and one between the extents are no
  // records of it.
  MftVolume volume(512, {{40, 7}, {100, 5}, {20, 9}}, 10);
  for (uint32_t number : {1u, 3u, 5u, 8u, 9u})
    volume.Put(number, Deleted(number, "file" + std::to_string(number) + ".txt"));
  volume.PutRaw(volume.OffsetOf(10 * 1024), Deleted(10, "past-the-end.txt").BuildSized(512))
      .PutRaw(60 * 512, Deleted(11, "between.txt").BuildSized(1024))
      .Resize(200 * 512);
  ScanResult scan = Scan(volume.Write("odd-extents.img"));

  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"file1.txt", "file3.txt", "file5.txt",
                                                      "file8.txt", "file9.txt"}));
  for (int32_t e = 0; e < CatalogCount; ++e)
    EXPECT_EQ(Catalog[e].subEntries[0].ownRecord,
              std::stoul(Utf8Of(Catalog[e].subEntries[0].name).substr(4)));
  EXPECT_EQ(scan.blocks, 6);
  EXPECT_EQ(scan.progress, 100);
  EXPECT_FALSE(Contains(scan.output, "MFT record 0 unusable")) << scan.output;
}

TEST_F(MftScanTest, FollowsRecordZerosAttributeListIntoItsExtensionRecord) {
  // The MFT's second extent is held by extension record 3.
  MftVolume volume(4096, {{16, 4}, {200, 4}}, 32);
  const Bytes record0 = RecordBuilder(0, 1)
                            .AttributeList({{0, 0}, {4, 3}})
                            .FileName(NameOf("$MFT"))
                            .DataExtent(0, RunListOf({{16, 4}}), 32 * 1024)
                            .BuildSized(1024);
  Bytes withSize = record0;
  volume.Put(0, withSize);
  volume.Put(
      3,
      RecordBuilder(3, 1).BaseReference(uint64_t{1} << 48).DataExtent(4, RunListOf({{200, 4}}), 0));
  volume.Put(20, Deleted(20, "in-the-second-extent.txt")).Resize(210 * 4096);
  ScanResult scan = Scan(volume.Write("attribute-list.img"));
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"in-the-second-extent.txt"}));
  EXPECT_EQ(Catalog[0].subEntries[0].ownRecord, 20u);
  EXPECT_FALSE(LastScanReport.mftByPosition);
}

TEST_F(MftScanTest, TakesTheMirrorCopyOrTheBootSectorsPositionWhenRecordZeroFails) {
  struct Case {
    const char* what;
    bool mirrorSound;
    std::vector<std::string> found;
    const char* note;
  };
  const Case cases[] = {
      // The MFT's second extent is found only through a record 0.
      {"mirror", true, {"first.txt", "second.txt"}, "its copy in $MFTMirr was used"},
      {"neither", false, {"first.txt"}, "blocks read from the boot sector's MFT position on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearCatalog();
    MftVolume volume(4096, {{4, 2}, {40, 2}}, 16, 1024, 30);
    Bytes broken = volume.Record0();
    broken[510] ^= 0xFF;  // the first sector fails its check
    volume.Mirror(c.mirrorSound ? volume.Record0() : broken);
    volume.Put(2, Deleted(2, "first.txt")).Put(12, Deleted(12, "second.txt")).Put(0, broken);
    ScanResult scan = Scan(volume.Write("record0.img"));
    EXPECT_EQ(scan.result, 0);
    EXPECT_EQ(CatalogNames(), c.found);
    EXPECT_TRUE(Contains(scan.output, c.note)) << scan.output;
  }
}

TEST_F(MftScanTest, TakesRecordAndClusterSizesFromTheBootSector) {
  struct Case {
    const char* what;
    uint32_t clusterBytes;
    uint32_t recordSize;
  };
  const Case cases[] = {
      {"4096-byte records", 4096, 4096},
      {"128 KiB clusters", 128 * 1024, 1024},
      {"2 MiB clusters", 2 * 1024 * 1024, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearCatalog();
    const uint64_t records = 2 * c.clusterBytes / c.recordSize;
    MftVolume volume(c.clusterBytes, {{2, 1}, {5, 1}}, records, c.recordSize, 1);
    // The name lies past the first 1024 bytes of a 4096-byte record.
    Bytes filler(c.recordSize == 4096 ? 1200 : 24, 0);
    PutLe(filler, 0, 0x40, 4);
    PutLe(filler, 4, filler.size(), 4);
    PutLe(filler, 16, filler.size() - 24, 4);
    PutLe(filler, 20, 24, 2);
    const uint64_t last = records - 1;  // in the second extent
    volume.Put(last, RecordBuilder(last, 0)
                         .RawAttribute(filler)
                         .FileName(NameOf("far.bin"))
                         .NonResidentData(RunListOf({{7, 1}}), uint64_t{5} << 32));
    ScanResult scan = Scan(volume.Write("sizes.img"));
    ASSERT_EQ(CatalogNames(), (std::vector<std::string>{"far.bin"}));
    const SubEntry& far = Catalog[0].subEntries[0];
    EXPECT_EQ(far.ownRecord, last);
    EXPECT_EQ(far.dataSize, uint64_t{5} << 32);
    ASSERT_EQ(far.runCount, 1);
    EXPECT_EQ(far.runs[0].offset, 7);
    ReadVolumeGeometry('D');
    EXPECT_EQ(VolumeGeometry.BytesPerCluster, c.clusterBytes);
    EXPECT_EQ(VolumeGeometry.BytesPerSector * VolumeGeometry.SectorsPerCluster, c.clusterBytes);
    SetVolumeImagePath(nullptr);
  }
}

TEST_F(MftScanTest, DecodesARecordOnlyAsFarAsItsSoundSectors) {
  // Names in sectors 0 and 3 of a 4096-byte record; sector 2 fails its
  // check, so only the first name is taken.
  MftVolume volume(4096, {{2, 8}}, 8, 4096, 1);
  Bytes filler(1600, 0);
  PutLe(filler, 0, 0x40, 4);
  PutLe(filler, 4, filler.size(), 4);
  Bytes record = RecordBuilder(3, 0)
                     .FileName(NameOf("sound.txt"))
                     .RawAttribute(filler)
                     .FileName(NameOf("torn.txt"))
                     .BuildSized(4096);
  record[3 * 512 - 2] ^= 0xFF;
  volume.Put(3, record).Put(4, Deleted(4, "whole.txt"));
  Scan(volume.Write("torn.img"));
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"sound.txt", "whole.txt"}));
}

TEST_F(MftScanTest, StopsBeforeTheRecordAtHandWhenCancelled) {
  MftVolume volume(4096, {{4, 4}}, 16);
  volume.Put(1, RecordBuilder(1, 3).FileName(DirectoryNameOf("Folder")))
      .Put(2, Deleted(2, "deleted.txt"));
  std::string path = volume.Write("cancel.img");

  const volatile uint8_t alreadyCancelled = 1;
  ScanResult early = Scan(path, &alreadyCancelled);
  EXPECT_EQ(early.result, 0);
  EXPECT_EQ(early.blocks, 0);
  EXPECT_TRUE(EndsWith(early.output, Summary(0, 0, 0, 0, 0)));

  // The cancel flag here is the low byte of DirectoryCount: it turns on once
  // the scan has met the folder, in the middle of the scan.
  auto* directoryFound = reinterpret_cast<const volatile uint8_t*>(&DirectoryCount);
  ScanResult late = Scan(path, directoryFound);
  EXPECT_EQ(late.blocks, 2);
  EXPECT_EQ(CatalogCount, 0);
  EXPECT_TRUE(EndsWith(late.output, Summary(1, 1, 0, 0, 0))) << late.output;
}

TEST_F(MftScanTest, KeepsEveryDirectoryNameAndReadsAcrossChunks) {
  // More directory names than the table once held, and records past the
  // first 1 MiB the scan reads at once.
  MftVolume volume(4096, {{4, 276}}, 1104);
  for (uint32_t i = 1; i < 1024; ++i)
    volume.Put(i, RecordBuilder(i, 3).FileName(DirectoryNameOf("d")));
  volume
      .Put(1024, RecordBuilder(1024, 3)
                     .FileName(DirectoryNameOf("kept"))
                     .IndexRoot({DirectoryNameOf("second", 1024)}))
      .Put(1025, RecordBuilder(1025, 2).FileName(DirectoryNameOf("deleted-dir")))
      .Put(1026, Deleted(1026, "after.txt"));
  ScanResult scan = Scan(volume.Write("directories.img"));
  ASSERT_EQ(DirectoryCount, 1026);
  EXPECT_EQ(Utf8Of(DirectoryTable[1023].name), "kept");
  EXPECT_EQ(Utf8Of(DirectoryTable[1024].name), "second");
  EXPECT_EQ(Utf8Of(DirectoryTable[1025].name), "deleted-dir");
  EXPECT_EQ(DirectoriesLeftOut, 0);
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"after.txt"}));
  EXPECT_EQ(scan.blocks, 1027);
  EXPECT_TRUE(EndsWith(scan.output, Summary(1, 1024, 1, 1, 0))) << scan.output.substr(0, 300);
}

TEST_F(MftScanTest, SaysWhereAVolumeEndsBeforeItsMft) {
  MftVolume volume(4096, {{4, 8}}, 32);
  volume.Put(3, Deleted(3, "kept.txt")).Put(20, Deleted(20, "beyond.txt"));
  volume.Resize(4 * 4096 + 10 * 1024 + 512);  // half of record 10 is there
  ScanResult scan = Scan(volume.Write("truncated.img"));
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"kept.txt"}));
  EXPECT_TRUE(LastScanReport.endedEarly);
  EXPECT_EQ(LastScanReport.missingFrom, 10u);
  EXPECT_TRUE(ScanMissedRecords(LastScanReport));
  EXPECT_TRUE(Contains(scan.output,
                       "Volume Ends Early:       at byte 27136; MFT records 10 to "
                       "31 missing\n"))
      << scan.output;
}

TEST_F(MftScanTest, FindsAnMftBeyondFourGigabytes) {
  // A sparse image: the boot sector, and the MFT past 2^32 bytes.
  const int64_t mftCluster = (int64_t{1} << 20) + 1;
  ImageBuilder boot(512, 8, mftCluster, 1);
  std::string path = boot.Write("beyond-4g.img");
  {
    std::fstream image(path, std::ios::in | std::ios::out | std::ios::binary);
    const Bytes record0 = RecordBuilder(0, 1)
                              .FileName(NameOf("$MFT"))
                              .NonResidentData(RunListOf({{mftCluster, 1}}), 4096)
                              .BuildSized(1024);
    const Bytes far = Deleted(2, "far.txt").BuildSized(1024);
    image.seekp(static_cast<std::streamoff>(mftCluster * 4096));
    image.write(reinterpret_cast<const char*>(record0.data()), 1024);
    image.seekp(static_cast<std::streamoff>(mftCluster * 4096 + 2048));
    image.write(reinterpret_cast<const char*>(far.data()), 1024);
    image.seekp(static_cast<std::streamoff>(mftCluster * 4096 + 4095));
    image.put(0);
    ASSERT_TRUE(image.good());
  }
  ScanResult scan = Scan(path);
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"far.txt"}));
  EXPECT_EQ(Catalog[0].subEntries[0].ownRecord, 2u);
  EXPECT_FALSE(LastScanReport.mftByPosition);
}

TEST_F(MftScanTest, ReportsVolumesItCannotScan) {
  ImageBuilder fat(512, 8, 4, 8);
  std::copy_n("MSDOS5.0", 8, fat.BootSector().begin() + 3);
  ImageBuilder farMft(512, 8, 100000, 200000);
  ImageBuilder noGeometry(512, 0, 4, 8);  // 0 sectors per cluster
  noGeometry.Place(16384, RecordBuilder(30, 0).FileName(NameOf("unseen.txt")).Build());
  ImageBuilder tooShort(512, 8, 4, 8);
  tooShort.Resize(300);
  struct Case {
    const char* what;
    std::string path;
    int result;
    const char* message;
    ScanFailure failure;
  };
  const Case cases[] = {
      {"missing image", TestTempPath("no-such.img"), -1, NoDriveHandle, ScanFailure::CannotOpen},
      {"boot sector cut short", tooShort.Write("short-boot.img"), -1, DriveReadError,
       ScanFailure::CannotRead},
      {"not NTFS", fat.Write("fat.img"), -1, nullptr, ScanFailure::NotNtfs},
      {"MFT past the image's end", farMft.Write("far.img"), 0, nullptr, ScanFailure::None},
      {"clusters of 0 bytes", noGeometry.Write("no-geometry.img"), 0, nullptr, ScanFailure::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearCatalog();
    CapturedMessages.clear();
    ScanResult scan = Scan(c.path);
    EXPECT_EQ(scan.result, c.result);
    EXPECT_EQ(LastScanReport.failure, c.failure);
    EXPECT_EQ(CatalogCount, 0);
    if (c.message == nullptr) {
      EXPECT_TRUE(CapturedMessages.empty());
    } else {
      ASSERT_EQ(CapturedMessages.size(), 1u);
      EXPECT_EQ(CapturedMessages[0].text, c.message);
      EXPECT_EQ(CapturedMessages[0].caption, "Error");
    }
    if (c.result == 0)
      EXPECT_TRUE(Contains(scan.output, Summary(0, 0, 0, 0, 0)));
    else
      EXPECT_EQ(scan.output, "");
  }
}

}  // namespace

namespace {

// The data-run reader at recovery time, on the same kind of volume.
class DataRunsTest : public testing::Test {
 protected:
  void TearDown() override { RemoveWrittenImages(); }

  FileDataRuns Read(const std::string& path, uint64_t record, uint16_t sequence) {
    VolumeHandle volume;
    EXPECT_TRUE(OpenVolumeFile(path.c_str(), volume));
    MftMap map;
    EXPECT_TRUE(LoadMftMap(volume, map));
    FileDataRuns runs = ReadFileDataRuns(volume, map, record, sequence, 0);
    CloseVolume(volume);
    return runs;
  }
};

TEST_F(DataRunsTest, GathersTheExtentsOfEveryRecordInVcnOrderAndChecksTheyStillBelong) {
  // Base record 6 (sequence 4, deleted) lists its data in itself (VCN 0)
  // and in extension record 7 (VCN 3); extension 8 is listed but now belongs
  // to record 9.
  auto base = [](std::vector<std::pair<uint64_t, uint64_t>> listed) {
    return RecordBuilder(6, 0)
        .Sequence(4)
        .AttributeList(listed)
        .FileName(NameOf("pieces.bin"))
        .DataExtent(0, RunListOf({{100, 2}, {-1, 1}}), 7 * 4096 - 10);
  };
  auto extension = [](uint64_t baseReference) {
    return RecordBuilder(7, 0).BaseReference(baseReference).DataExtent(3, RunListOf({{50, 4}}), 0);
  };
  const uint64_t deletedBase = 6 | (uint64_t{3} << 48);  // the base's sequence before the delete
  struct Case {
    const char* what;
    RecordBuilder base;
    RecordBuilder extension;
    uint16_t sequence;
    DataRunsStatus status;
  };
  const Case cases[] = {
      {"whole", base({{0, 6}, {3, 7}}), extension(deletedBase), 4, DataRunsStatus::Ok},
      {"base reused", base({{0, 6}, {3, 7}}), extension(deletedBase), 5,
       DataRunsStatus::RecordChanged},
      {"extension now another file's", base({{0, 6}, {3, 7}}), extension(9 | (uint64_t{1} << 48)),
       4, DataRunsStatus::ExtensionReused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MftVolume volume(4096, {{4, 4}}, 16);
    volume.Put(6, c.base).Put(7, c.extension);
    const FileDataRuns runs = Read(volume.Write("data-runs.img"), 6, c.sequence);
    EXPECT_EQ(runs.status, c.status);
    if (c.status != DataRunsStatus::Ok) continue;
    EXPECT_EQ(runs.dataSize, 7u * 4096 - 10);
    ASSERT_EQ(runs.runs.size(), 3u);
    const ClusterRun expected[] = {{0, 100, 2}, {2, -1, 1}, {3, 50, 4}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(runs.runs[i].vcn, expected[i].vcn) << i;
      EXPECT_EQ(runs.runs[i].lcn, expected[i].lcn) << i;
      EXPECT_EQ(runs.runs[i].clusters, expected[i].clusters) << i;
    }
  }
}

}  // namespace
