/*
 * Runs whole-volume scans over NTFS images built in the test and checks the catalogue, the report,
 * the printed summary and the captured error messages. MftVolume lays records out through a chosen
 * extent list and writes an image; Scan points the volume layer at it, runs the scanner under a
 * ScanWatch and leaves the result in LastScan, which the helpers and assertions read. The image
 * path, message list, thread settings and read rate are process-wide, so tests put them back after
 * use. The last fixture reads one file's data runs straight from an image, without a scan.
 */
#include "mft_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "data_runs.h"
#include "directory_paths.h"
#include "message_capture.h"
#include "mft_map.h"
#include "record_builder.h"
#include "scan_pipeline.h"
#include "volume.h"
#include "volume_fault.h"

namespace {

// Compared with the captured text as a whole, so a change of wording or line break in the
// scanner's message has to be made here too.
constexpr char NoDriveHandle[] = "No Drive Handle... \nPlease login with Administrative-Rights";
constexpr char DriveReadError[] = "Drive-Read-Error\nCould not read from the source-drive";

// Rebuilds the closing block of the scanner's output, down to the column padding. Tests compare it
// with EndsWith, so notes that the scan prints before the block do not disturb them.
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
  // The 29 line feeds are part of the expected output: a scan that prints fewer of them before the
  // block fails the EndsWith check.
  return std::string(29, '\n') + text;
}

// One contiguous piece of the MFT. The VCN is not stored: it follows from the extent's place in
// the list, each one starting where the clusters of those before it end.
struct Extent {
  int64_t lcn;
  uint64_t clusters;
};

// A volume with an MFT of its own: record 0 maps the extents, every record is
// placed by its number through them, and the mirror holds record 0's copy.
class MftVolume {
 public:
  // The list must hold at least one extent, since the boot sector's MFT position is taken from the
  // first. The record count sets the data size in record 0, which may be smaller than the room in
  // the extents: 21 clusters of 512 bytes hold ten and a half records, of which a count of 10
  // makes ten part of the MFT.
  MftVolume(uint32_t clusterBytes, std::vector<Extent> extents, uint64_t records,
            uint32_t recordSize = 1024, uint64_t mirrorCluster = 2)
      : clusterBytes_(clusterBytes),
        extents_(std::move(extents)),
        records_(records),
        recordSize_(recordSize),
        mirrorCluster_(mirrorCluster),
        image_(SectorSize(), SectorsPerClusterByte(), extents_[0].lcn, mirrorCluster) {
    // Byte 64 of an NTFS boot sector gives the record size; a negative value n means 2 to the
    // power of -n bytes. 0xF4 is -12, so 4096 bytes, and 0xF6 is -10, so 1024.
    image_.BootSector()[64] = recordSize == 4096 ? 0xF4 : 0xF6;
    std::vector<std::pair<int64_t, uint64_t>> runs;
    for (const Extent& extent : extents_) runs.emplace_back(extent.lcn, extent.clusters);
    record0_ = RecordBuilder(0, 1)
                   .FileName(NameOf("$MFT"))
                   .NonResidentData(RunListOf(runs), records * recordSize)
                   .BuildSized(recordSize);
  }

  // Places a record by its number, through the extents. Record 0 is also remembered, because Write
  // places it again from record0_ and would otherwise undo the replacement.
  MftVolume& Put(uint64_t number, const Bytes& record) {
    if (number == 0) record0_ = record;
    Place(number * recordSize_, record.data(), record.size());
    return *this;
  }
  // Builds the record at the volume's own record size, so that its update sequence covers the
  // whole record.
  MftVolume& Put(uint64_t number, const RecordBuilder& record) {
    return Put(number, record.BuildSized(recordSize_));
  }
  // The offset here counts from the start of the image, not of the MFT, so bytes can be put where
  // no extent reaches.
  MftVolume& PutRaw(uint64_t offset, const Bytes& bytes) {
    image_.Place(offset, bytes.data(), bytes.size());
    return *this;
  }
  // Gives the mirror a content of its own. Without this call, or with an empty record, Write
  // copies record 0 as it then stands, including a damaged one set through Put.
  MftVolume& Mirror(const Bytes& record) {
    mirror_ = record;
    return *this;
  }
  // Sets the length of the image file alone; the sector count in the boot sector still follows
  // from the extents and the mirror. A size of 0 means the natural end.
  MftVolume& Resize(uint64_t size) {
    size_ = size;
    return *this;
  }
  // Turns a byte position in the MFT into one in the image by walking the extents and adding up
  // their lengths. With 512-byte clusters and the extents {40, 7}, {100, 5}, {20, 9}, MFT byte
  // 10240 lies 4096 bytes into the third extent, which starts at MFT byte 6144, and so at image
  // byte 20 * 512 + 4096 = 14336.
  uint64_t OffsetOf(uint64_t mftByte) const {
    uint64_t vcnBytes = 0;
    for (const Extent& extent : extents_) {
      const uint64_t bytes = extent.clusters * clusterBytes_;
      if (mftByte < vcnBytes + bytes) return extent.lcn * clusterBytes_ + (mftByte - vcnBytes);
      vcnBytes += bytes;
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value must still
    // be returned.
    ADD_FAILURE() << "byte " << mftByte << " lies past the MFT's extents";
    return 0;
  }
  // Returns a copy of record 0 as it stands now. A test that needs the sound record after it has
  // put a broken one must fetch it first.
  Bytes Record0() const { return record0_; }

  // Record 0 and the mirror go in last, so they win over anything put at the same place. The
  // volume ends after the mirror's cluster or the furthest extent, whichever is later: with
  // 4096-byte clusters, the mirror at cluster 2 and an extent {4, 4}, that is cluster 8, or 32768
  // bytes and 64 sectors.
  std::string Write(const std::string& name) {
    Place(0, record0_.data(), record0_.size());
    const Bytes& mirror = mirror_.empty() ? record0_ : mirror_;
    image_.Place(mirrorCluster_ * clusterBytes_, mirror.data(), mirror.size());
    uint64_t end = (mirrorCluster_ + 1) * clusterBytes_;
    for (const Extent& extent : extents_)
      end = std::max<uint64_t>(end, (extent.lcn + extent.clusters) * clusterBytes_);
    // A volume cut short still states its whole size.
    image_.TotalSectors(end / SectorSize());
    // Done after the sector count is set, which comes from the natural end and not from the
    // requested size.
    image_.Resize(size_ != 0 ? size_ : end);
    return image_.Write(name);
  }

 private:
  // Records of 4096 bytes go with 4096-byte sectors, other sizes with 512-byte ones. The
  // constructor calls this while it sets up image_, so recordSize_ must already hold its value.
  uint16_t SectorSize() const { return recordSize_ == 4096 ? 4096 : 512; }
  // Clusters above 64 KiB are written as 256 - log2(sectors).
  uint8_t SectorsPerClusterByte() const {
    // Up to 128 sectors fit the plain form of the byte, which is 64 KiB with 512-byte sectors.
    const uint32_t sectors = clusterBytes_ / SectorSize();
    if (sectors <= 128) return static_cast<uint8_t>(sectors);
    // Finds the smallest power of two that reaches the sector count. For 128 KiB clusters, 256
    // sectors give a shift of 8 and the byte 248; for 2 MiB, 4096 sectors give 12 and the byte
    // 244.
    int shift = 0;
    while ((1u << shift) < sectors) ++shift;
    return static_cast<uint8_t>(256 - shift);
  }
  // Writes bytes at a position in the MFT, looking up the image offset anew for each cluster.
  // Extents consist of whole clusters, so no piece can run over an extent's end.
  void Place(uint64_t mftByte, const uint8_t* data, size_t size) {
    // Byte by cluster piece: a record may cross an extent's end.
    while (size > 0) {
      // With 512-byte clusters a 1024-byte record takes two rounds. Record 3 of the extents {40,
      // 7}, {100, 5} starts at MFT byte 3072: its first half goes to cluster 46, its second to
      // cluster 100.
      const uint64_t into = mftByte % clusterBytes_;
      const size_t take = std::min<uint64_t>(size, clusterBytes_ - into);
      image_.Place(OffsetOf(mftByte), data, take);
      mftByte += take;
      data += take;
      size -= take;
    }
  }

  // Members are initialised in the order they are declared. The initialiser of image_ uses the
  // cluster size, the extents, the record size and the mirror cluster, so those must stay above
  // it.
  uint32_t clusterBytes_;
  std::vector<Extent> extents_;
  uint64_t records_;
  uint32_t recordSize_;
  uint64_t mirrorCluster_;
  ImageBuilder image_;
  // Held apart from the image until Write, so that Mirror and Put can still change what ends up in
  // either place.
  Bytes record0_;
  Bytes mirror_;
  uint64_t size_ = 0;
};

// What one scan gave, for the assertions that look past LastScan: the status, everything printed,
// the last percentage (-1 if no step was reported) and the number of records the report says it
// saw.
struct ScanRun {
  int result;
  std::string output;
  int32_t progress;
  int32_t blocks;
};

// The result of the fixture's last scan.
std::unique_ptr<ScanResult> LastScan;

// Stops the scan it is given to once it has seen stepsBeforeCancel steps
// (never when negative), and keeps the last percentage.
class ScanWatch : public OperationProgress {
 public:
  explicit ScanWatch(int stepsBeforeCancel) : stepsBeforeCancel_(stepsBeforeCancel) {}
  // With 0 the answer is yes before a single step has been reported; with 2 it turns to yes once
  // the second step is in.
  bool CancelRequested() const override {
    return stepsBeforeCancel_ >= 0 && steps_ >= stepsBeforeCancel_;
  }
  void Report(const char*, int) override {}
  // Counts the calls, which is what the cancel point is measured in, and keeps the newest
  // percentage. The second argument is not used by these tests.
  void ScanStep(int32_t percent, int32_t) override {
    ++steps_;
    percent_ = percent;
  }
  int32_t percent() const { return percent_; }

 private:
  int stepsBeforeCancel_;
  int steps_ = 0;
  int32_t percent_ = -1;
};

// Reads in binary mode, so that line ends reach the comparison as the scanner wrote them. A file
// that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Flattens the catalogue into one list, entry by entry and name by name within an entry. A file
// with two links therefore adds two names, and comparing the list also checks the order of the
// entries.
std::vector<std::string> CatalogNames() {
  std::vector<std::string> names;
  for (int32_t e = 0; e < LastScan->catalog.CatalogCount(); ++e)
    for (int32_t s = 0; s < LastScan->catalog.Catalog()[e].subEntryCount; ++s)
      names.push_back(
          Utf8Of(LastScan->catalog.NameText(LastScan->catalog.Catalog()[e].subEntries[s])));
  return names;
}

// A record with flags 0, neither in use nor a directory, and one name: the least the scanner lists
// as a deleted file.
RecordBuilder Deleted(uint32_t number, const std::string& name) {
  return std::move(RecordBuilder(number, 0).FileName(NameOf(name)));
}

class MftScanTest : public testing::Test {
 protected:
  // An empty result stands in LastScan before the first scan, so helpers that read it never meet a
  // null pointer. Messages left by an earlier test are dropped, as the list is shared by the whole
  // process.
  void SetUp() override {
    LastScan.reset(new ScanResult);
    CapturedMessages.clear();
  }
  // The path override would outlast the test, so it is taken back. The last result, with the
  // volume it holds, goes before the image files are removed.
  void TearDown() override {
    SetVolumeImagePath(nullptr);
    LastScan.reset();
    RemoveWrittenImages();
    std::remove(TestTempPath("scan-output.txt").c_str());
  }

  // Scans image as drive D:; cancelled after stepsBeforeCancel steps when
  // that is not negative.
  ScanRun Scan(const std::string& image, int stepsBeforeCancel = -1) {
    std::string outputPath = TestTempPath("scan-output.txt");
    // Opened in binary mode, to match the way ReadFile reads it back.
    FILE* out = std::fopen(outputPath.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    // From here on the scan of drive D finds this image. The override stays in force until the
    // next call or TearDown.
    SetVolumeImagePath(image.c_str());
    ScanWatch watch(stepsBeforeCancel);
    ScanOptions options;
    options.output = out;
    options.progress = &watch;
    // Replaces the previous result, so pointers into an older catalogue are dead after a second
    // Scan.
    LastScan = ScanVolume('D', options);
    // The output must be closed before it is read back, because text still in the stdio buffer
    // would be missing from the file.
    std::fclose(out);
    return {LastScan->Status(), ReadFile(outputPath), watch.percent(), LastScan->report.blocksSeen};
  }

  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  // The length is checked first, because the subtraction would wrap around for a text shorter than
  // the ending.
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

// The catalogue keeps a name's own times only for a record without
// $STANDARD_INFORMATION, whose rows show them: each name its own, on one
// thread and through the threads' batches alike.
TEST_F(MftScanTest, KeepsTheNamesOwnTimesOfARecordWithoutStandardTimes) {
  // Gives each name three times that differ from each other and from those of other names, so a
  // mix-up of fields or of names shows up as a wrong number: base 300 yields 301, 302 and 303.
  auto named = [](const std::string& name, uint64_t base) {
    FileNameFields fields = NameOf(name);
    fields.creationTime = base + 1;
    fields.modificationTime = base + 2;
    fields.accessTime = base + 3;
    return fields;
  };
  MftVolume volume(4096, {{4, 4}}, 16);
  // The records cover a name beside standard times, a single name without them, two names in one
  // record, and a record after a gap. With batches of two records they do not all fall into the
  // same batch.
  volume.Put(2, RecordBuilder(2, 0).StandardInformation().FileName(named("standard.txt", 100)))
      .Put(3, RecordBuilder(3, 0).FileName(named("own.txt", 200)))
      .Put(4,
           RecordBuilder(4, 0).FileName(named("first.txt", 300)).FileName(named("link.txt", 400)))
      .Put(7, RecordBuilder(7, 0).FileName(named("later.txt", 500)).ResidentData({'x'}));
  const std::string image = volume.Write("name-times.img");
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SetScanThreads(threads);
    // Batches of two records make even this small MFT pass through several of them, so the joining
    // of batches is exercised too.
    SetScanBatchRecords(2);
    ASSERT_EQ(Scan(image).result, 0);
    // Both settings are global; 0 hands the choice back to the scanner for later tests.
    SetScanThreads(0);
    SetScanBatchRecords(0);
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"standard.txt", "own.txt", "first.txt",
                                                        "link.txt", "later.txt"}));
    // Five names but four entries, since first.txt and link.txt belong to the same record.
    ASSERT_EQ(LastScan->catalog.CatalogCount(), 4);
    const CatalogEntry* entries = LastScan->catalog.Catalog();
    EXPECT_EQ(entries[0].hasStandardTimes, 1);
    // Pairs of a catalogue entry and the base of its first name. The index counts entries, not
    // records: entry 3 is record 7.
    const std::vector<std::pair<int, uint64_t>> own = {{1, 200}, {2, 300}, {3, 500}};
    for (const auto& [entry, base] : own) {
      ASSERT_EQ(entries[entry].hasStandardTimes, 0) << entry;
      ASSERT_NE(entries[entry].nameTimes, nullptr) << entry;
      for (int s = 0; s < entries[entry].subEntryCount; ++s) {
        const NameTimes& times = entries[entry].nameTimes[s];
        // The second name's base is 100 above the first's, so for entry 2 the expected bases are
        // 300 for first.txt and 400 for link.txt.
        const uint64_t expected = base + 100 * static_cast<uint64_t>(s);
        EXPECT_EQ(times.creationTime, expected + 1) << entry << "/" << s;
        EXPECT_EQ(times.modificationTime, expected + 2) << entry << "/" << s;
        EXPECT_EQ(times.accessTime, expected + 3) << entry << "/" << s;
      }
    }
  }
}

TEST_F(MftScanTest, SortsEveryRecordByItsFlags) {
  // Three separate runs make the record that uses them the one fragmented file of the summary.
  const Bytes threeRuns = RunListOf({{0x40, 4}, {0x50, 2}, {0x58, 1}});
  FileNameFields dosOnly = NameOf("GONE~1.TXT");
  // Name space 2 is the DOS short name. Record 8 has no other name, and the scan is expected to
  // leave it out of the catalogue and the count of deleted files.
  dosOnly.nameSpace = 2;
  MftVolume volume(4096, {{4, 4}}, 16);
  // Flag 1 means in use and flag 2 a directory, so 0 to 3 are the four ordinary kinds. Records 5
  // and 6 carry other bits alone, and record 7 has no name; the scan passes over them as files and
  // folders but still counts them as seen.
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
  ScanRun scan = Scan(volume.Write("flags.img"));

  EXPECT_EQ(scan.result, 0);
  EXPECT_TRUE(CapturedMessages.empty());
  EXPECT_EQ(scan.blocks, 10);  // the $MFT record and records 1 to 9
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"gone.txt", "tiny.txt"}));
  // The run count, parent and own record number are checked on gone.txt, whose parent 300 lies
  // outside this 16-record MFT: the reference is kept as it was read.
  EXPECT_EQ(LastScan->catalog.Catalog()[0].subEntries[0].runCount, 1);
  EXPECT_EQ(LastScan->catalog.Catalog()[0].subEntries[0].parentRecord, 300u);
  EXPECT_EQ(LastScan->catalog.Catalog()[0].subEntries[0].ownRecord, 2u);
  EXPECT_EQ(LastScan->catalog.Catalog()[1].isResident, 1);
  // The directories' own names; those of Projects' index root are its
  // children's, which would carry its number: no directory records.
  ASSERT_EQ(LastScan->catalog.DirectoryCount(), 2);
  const char* names[] = {"OldDir", "Projects"};
  const uint32_t owners[] = {3, 4};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Utf8Of(LastScan->catalog.DirectoryTable()[i].name), names[i]);
    EXPECT_EQ(LastScan->catalog.DirectoryTable()[i].ownRecord, owners[i]);
  }
  EXPECT_EQ(scan.progress, 100);
  // Files in use are $MFT and record 1, the folder is Projects, the deleted files are gone.txt and
  // tiny.txt, and the deleted folder is OldDir. Record 1 is the fragmented one.
  EXPECT_TRUE(EndsWith(scan.output, Summary(2, 1, 2, 1, 1))) << scan.output;
}

TEST_F(MftScanTest, ReadsTheExtentsInVcnOrderAndNothingOutsideThem) {
  // 512-byte clusters and extents of odd length: records 3 and 8 begin in
  // one extent and end in the next. The MFT holds 10 records; a record
  // after them in the last cluster and one between the extents are no
  // records of it.
  MftVolume volume(512, {{40, 7}, {100, 5}, {20, 9}}, 10);
  // Record 3 is the one cut by an extent's end: it covers MFT bytes 3072 to 4095, and the first
  // extent ends at 3584. The third extent lies before the other two on the volume, so reading by
  // cluster number would give another order of names.
  for (uint32_t number : {1u, 3u, 5u, 8u, 9u})
    volume.Put(number, Deleted(number, "file" + std::to_string(number) + ".txt"));
  // Record 10 would start in the last cluster of the third extent, where 512 bytes remain, hence
  // the short build. It lies past the 10240 bytes that record 0 states as the data size. Cluster
  // 60 lies between the extents that start at 40 and 100.
  volume.PutRaw(volume.OffsetOf(10 * 1024), Deleted(10, "past-the-end.txt").BuildSized(512))
      .PutRaw(60 * 512, Deleted(11, "between.txt").BuildSized(1024))
      .Resize(200 * 512);
  ScanRun scan = Scan(volume.Write("odd-extents.img"));

  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"file1.txt", "file3.txt", "file5.txt",
                                                      "file8.txt", "file9.txt"}));
  // The digits in each name are the number the record was put at: substr(4) of "file3.txt" is
  // "3.txt", and stoul stops at the dot. A record read from the wrong place would show a different
  // number.
  for (int32_t e = 0; e < LastScan->catalog.CatalogCount(); ++e)
    EXPECT_EQ(
        LastScan->catalog.Catalog()[e].subEntries[0].ownRecord,
        std::stoul(Utf8Of(LastScan->catalog.NameText(LastScan->catalog.Catalog()[e].subEntries[0]))
                       .substr(4)));
  // Record 0 and the five named records. Neither the one past the data size nor the one between
  // the extents is counted.
  EXPECT_EQ(scan.blocks, 6);
  EXPECT_EQ(scan.progress, 100);
  EXPECT_FALSE(Contains(scan.output, "MFT record 0 unusable")) << scan.output;
}

TEST_F(MftScanTest, FollowsRecordZerosAttributeListIntoItsExtensionRecord) {
  // The MFT's second extent is held by extension record 3.
  MftVolume volume(4096, {{16, 4}, {200, 4}}, 32);
  // Each pair in the list is a starting VCN and the record that holds the extent from there on.
  // Record 0 maps VCN 0 to 3 itself and names record 3 for VCN 4 onward, while stating the size of
  // the whole MFT, 32 records.
  const Bytes record0 = RecordBuilder(0, 1)
                            .AttributeList({{0, 0}, {4, 3}})
                            .FileName(NameOf("$MFT"))
                            .DataExtent(0, RunListOf({{16, 4}}), 32 * 1024)
                            .BuildSized(1024);
  Bytes withSize = record0;
  volume.Put(0, withSize);
  // Record 3 lies within the first extent, so it can be read before the second is known. Its base
  // reference is record 0 with sequence 1 in the top 16 bits.
  volume.Put(
      3,
      RecordBuilder(3, 1).BaseReference(uint64_t{1} << 48).DataExtent(4, RunListOf({{200, 4}}), 0));
  // The first extent holds 16 records, so record 20 can be reached only through the extent from
  // record 3: MFT byte 20480 falls into cluster 201.
  volume.Put(20, Deleted(20, "in-the-second-extent.txt")).Resize(210 * 4096);
  ScanRun scan = Scan(volume.Write("attribute-list.img"));
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"in-the-second-extent.txt"}));
  EXPECT_EQ(LastScan->catalog.Catalog()[0].subEntries[0].ownRecord, 20u);
  // The boot sector's position alone would not lead to the second extent, so this confirms that
  // the extents came from the records.
  EXPECT_FALSE(LastScan->report.mftByPosition);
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
    // Each extent holds eight records: record 2 is in the first, record 12 in the second, at
    // cluster 41. The mirror's cluster 30 lies clear of both.
    MftVolume volume(4096, {{4, 2}, {40, 2}}, 16, 1024, 30);
    Bytes broken = volume.Record0();
    // Bytes 510 and 511 hold the update sequence number on disk. Flipping one of them makes the
    // sector disagree with the number in the record's header.
    broken[510] ^= 0xFF;  // the first sector fails its check
    // Record0 still returns the sound record at this point. Were Put(0, broken) called first, both
    // cases would get a damaged mirror.
    volume.Mirror(c.mirrorSound ? volume.Record0() : broken);
    volume.Put(2, Deleted(2, "first.txt")).Put(12, Deleted(12, "second.txt")).Put(0, broken);
    ScanRun scan = Scan(volume.Write("record0.img"));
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
    // One cluster's worth of records for each of the two extents: 2 records of 4096 bytes, 256
    // records in 128 KiB clusters, or 4096 records in 2 MiB clusters.
    const uint64_t records = 2 * c.clusterBytes / c.recordSize;
    MftVolume volume(c.clusterBytes, {{2, 1}, {5, 1}}, records, c.recordSize, 1);
    // The name lies past the first 1024 bytes of a 4096-byte record.
    // A $STANDARD_INFORMATION, which comes before the name.
    Bytes filler(c.recordSize == 4096 ? 1200 : 24, 0);
    // A hand-made resident attribute header: type 0x10, total length, value length, and the
    // value's offset of 24. In the 24-byte form the value is empty; in the 1200-byte form it
    // pushes the name past the first 1024 bytes.
    PutLe(filler, 0, 0x10, 4);
    PutLe(filler, 4, filler.size(), 4);
    PutLe(filler, 16, filler.size() - 24, 4);
    PutLe(filler, 20, 24, 2);
    const uint64_t last = records - 1;  // in the second extent
    // A size of 5 * 2^32 bytes has its low 32 bits all 0, so a size cut down to 32 bits would come
    // out as 0.
    volume.Put(last, RecordBuilder(last, 0)
                         .RawAttribute(filler)
                         .FileName(NameOf("far.bin"))
                         .NonResidentData(RunListOf({{7, 1}}), uint64_t{5} << 32));
    ScanRun scan = Scan(volume.Write("sizes.img"));
    ASSERT_EQ(CatalogNames(), (std::vector<std::string>{"far.bin"}));
    const SubEntry& far = LastScan->catalog.Catalog()[0].subEntries[0];
    EXPECT_EQ(far.ownRecord, last);
    EXPECT_EQ(far.dataSize, uint64_t{5} << 32);
    ASSERT_EQ(far.runCount, 1);
    EXPECT_EQ(LastScan->catalog.Runs(far)[0].offset, 7);
    // A completed scan keeps the volume open to its readers, so the geometry it decoded can be
    // checked here.
    ASSERT_NE(LastScan->volume, nullptr);
    const VolumeGeometryValues& geometry = LastScan->volume->VolumeGeometry();
    EXPECT_EQ(geometry.BytesPerCluster, c.clusterBytes);
    // The product matters for the large clusters, whose sector count is not stored directly: the
    // byte for 2 MiB clusters has to come back as 4096 sectors of 512 bytes.
    EXPECT_EQ(geometry.BytesPerSector * geometry.SectorsPerCluster, c.clusterBytes);
    SetVolumeImagePath(nullptr);
  }
}

TEST_F(MftScanTest, DecodesARecordOnlyAsFarAsItsSoundSectors) {
  // Names in sectors 0 and 3 of a 4096-byte record; sector 2 fails its
  // check, so only the first name is taken.
  MftVolume volume(4096, {{2, 8}}, 8, 4096, 1);
  // Between them a $FILE_NAME of a DOS name, which is passed over.
  Bytes filler(1600, 0);
  // The 1600-byte attribute starts after the first name and reaches over sector 2, so that the
  // second name begins in sector 3. That sector is intact, which shows that decoding ends at the
  // bad sector instead of stepping over it.
  PutLe(filler, 0, 0x30, 4);
  PutLe(filler, 4, filler.size(), 4);
  FileNameFields dos = NameOf("SOUND~1.TXT");
  dos.nameSpace = 2;
  const Bytes dosValue = FileNameValueBytes(dos);
  PutLe(filler, 16, dosValue.size(), 4);
  PutLe(filler, 20, 24, 2);
  // The value begins right after the 24-byte header, as the offset written at byte 20 says.
  std::copy(dosValue.begin(), dosValue.end(), filler.begin() + 24);
  Bytes record = RecordBuilder(3, 0)
                     .FileName(NameOf("sound.txt"))
                     .RawAttribute(filler)
                     .FileName(NameOf("torn.txt"))
                     .BuildSized(4096);
  // Byte 1534 is in the last two bytes of sector 2, counted from 0. The update sequence works in
  // steps of 512 bytes even though this image uses 4096-byte sectors.
  record[3 * 512 - 2] ^= 0xFF;
  // The sound record after the torn one shows that the scan goes on with the next record.
  volume.Put(3, record).Put(4, Deleted(4, "whole.txt"));
  Scan(volume.Write("torn.img"));
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"sound.txt", "whole.txt"}));
}

TEST_F(MftScanTest, StopsBeforeTheRecordAtHandWhenCancelled) {
  MftVolume volume(4096, {{4, 4}}, 16);
  volume.Put(1, RecordBuilder(1, 3).FileName(DirectoryNameOf("Folder")))
      .Put(2, Deleted(2, "deleted.txt"));
  std::string path = volume.Write("cancel.img");

  // Cancelled before any step: no record is seen, yet the status is 0 and a summary of zeros is
  // still printed.
  ScanRun early = Scan(path, 0);
  EXPECT_EQ(early.result, 0);
  EXPECT_EQ(early.blocks, 0);
  EXPECT_TRUE(EndsWith(early.output, Summary(0, 0, 0, 0, 0)));

  // The cancel comes at the third record, once the scan has met the folder
  // (record 1), in the middle of the scan: the first record takes no step.
  ScanRun late = Scan(path, 2);
  // Records 0 and 1 are seen, so the summary counts $MFT and the folder. The deleted file in
  // record 2 is not reached.
  EXPECT_EQ(late.blocks, 2);
  EXPECT_EQ(LastScan->catalog.CatalogCount(), 0);
  EXPECT_TRUE(EndsWith(late.output, Summary(1, 1, 0, 0, 0))) << late.output;
}

// As the window runs it: the scan on a worker thread, the watching thread
// reading its percentage and count as it goes and asking for the cancel.
// Everything the two share goes through the progress's atomics.
TEST_F(MftScanTest, RunsOnAWorkerWhileAnotherThreadWatchesAndCancels) {
  // 64 clusters hold 256 records of 1 KiB, all used: record 0 and 255 deleted files.
  MftVolume volume(4096, {{4, 64}}, 256);
  for (uint32_t i = 1; i < 256; ++i) volume.Put(i, Deleted(i, "file-" + std::to_string(i)));
  const std::string path = volume.Write("worker.img");
  class Watched : public SharedProgress {
   public:
    void Report(const char*, int) override {}
  };
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to the end");
    Watched progress;
    // The progress must be cleared before the worker starts, as the watching loop reads it at
    // once.
    progress.Reset();
    std::atomic<bool> done{false};
    // An ordinary pointer, not an atomic one: the worker writes it, and the test reads it after
    // the join, which orders the two accesses.
    std::unique_ptr<ScanResult> result;
    FILE* sink = std::fopen("/dev/null", "w");
    // 1 MiB a second: the 256 KiB of the MFT take a quarter of a second.
    SetVolumeReadRate(1 << 20);
    // The lambda refers to locals of this loop round, so the thread has to be joined before the
    // round ends.
    std::thread worker([&] {
      ScanOptions options;
      options.output = sink;
      options.progress = &progress;
      result = ScanVolumeFile(path.c_str(), 'W', options);
      // Set as the worker's last act, so the watcher keeps polling for as long as the scan runs.
      done.store(true);
    });
    int32_t lastPercent = 0, lastFound = 0;
    bool ordered = true;
    // The MFT is one chunk: its files are all found within microseconds of
    // its read, too fast for a watcher to see reliably (under Wine above
    // all). The cancel also comes 50 ms into the quarter second of the read.
    const auto started = std::chrono::steady_clock::now();
    while (!done.load()) {
      const int32_t percent = progress.ScanPercent(), found = progress.FilesFound();
      // Neither figure may ever go back, and the percentage may not pass 100. The flag gathers the
      // outcome of every poll and is checked once at the end.
      ordered = ordered && percent >= lastPercent && found >= lastFound && percent <= 100;
      lastPercent = percent;
      lastFound = found;
      // The request may be repeated in later rounds of the loop until the worker is done.
      if (cancel &&
          (found > 0 || std::chrono::steady_clock::now() - started > std::chrono::milliseconds(50)))
        progress.RequestCancel();
      std::this_thread::yield();
    }
    worker.join();
    // The slowdown applies to the whole process and would hold up every later test.
    SetVolumeReadRate(0);
    std::fclose(sink);
    // A cancelled scan still ends with status 0; the report's cancelled flag tells the two
    // outcomes apart.
    ASSERT_EQ(result->Status(), 0);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(result->report.cancelled, cancel);
    if (cancel)
      EXPECT_LT(result->catalog.CatalogCount(), 255);
    else
      EXPECT_EQ(result->catalog.CatalogCount(), 255);
    // After the join the watcher's count must equal the catalogue's, whether or not the scan was
    // cut short.
    EXPECT_EQ(progress.FilesFound(), result->catalog.CatalogCount());
  }
}

TEST_F(MftScanTest, KeepsEveryDirectoryNameAndReadsAcrossChunks) {
  // More directory names than the table once held, and records past the
  // first 1 MiB the scan reads at once.
  MftVolume volume(4096, {{4, 276}}, 1104);
  // 1023 directories fill the first 1024 records together with record 0. With records of 1 KiB
  // that is exactly the first 1 MiB, so record 1024 belongs to the next read.
  for (uint32_t i = 1; i < 1024; ++i)
    volume.Put(i, RecordBuilder(i, 3).FileName(DirectoryNameOf("d")));
  volume
      .Put(1024, RecordBuilder(1024, 3)
                     .FileName(DirectoryNameOf("kept"))
                     .IndexRoot({DirectoryNameOf("second", 1024)}))
      .Put(1025, RecordBuilder(1025, 2).FileName(DirectoryNameOf("deleted-dir")))
      .Put(1026, Deleted(1026, "after.txt"));
  ScanRun scan = Scan(volume.Write("directories.img"));
  ASSERT_EQ(LastScan->catalog.DirectoryCount(), 1025);
  // Slots 0 to 1022 hold the directories named "d", so slot 1023 is record 1024 and slot 1024 the
  // deleted directory. The name in the index root, "second", takes no slot.
  EXPECT_EQ(Utf8Of(LastScan->catalog.DirectoryTable()[1023].name), "kept");
  EXPECT_EQ(Utf8Of(LastScan->catalog.DirectoryTable()[1024].name), "deleted-dir");
  EXPECT_EQ(LastScan->catalog.DirectoriesLeftOut(), 0);
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"after.txt"}));
  EXPECT_EQ(scan.blocks, 1027);
  // Folders in use are the 1023 named "d" and "kept". The one file in use is $MFT.
  EXPECT_TRUE(EndsWith(scan.output, Summary(1, 1024, 1, 1, 0))) << scan.output.substr(0, 300);
}

// A chain of directories, each index root holding the next one's name: the
// directory table keeps the directories' own names only, so that all fit
// and the deepest one has its path (its children's names took the room of
// a third of the directories before).
TEST_F(MftScanTest, IndexRootNamesTakeNoRoomInTheDirectoryTable) {
  // With the index-root names counted as well, the table would need 1200 places instead of 600.
  constexpr uint32_t Levels = 600;
  MftVolume volume(4096, {{4, 160}}, 640);
  for (uint32_t level = 0; level < Levels; ++level) {
    // The chain runs through records 24 to 623, each naming the one before it as its parent. The
    // first hangs on record 5, which is the root directory of an NTFS volume.
    const uint32_t number = 24 + level, parent = level == 0 ? 5 : number - 1;
    const std::string name = "level-" + std::to_string(level);
    volume.Put(number,
               RecordBuilder(number, 3)
                   .FileName(DirectoryNameOf(name, parent))
                   .IndexRoot({DirectoryNameOf("level-" + std::to_string(level + 1), number)}));
  }
  // The file's parent is record 623, the deepest directory, so its path has to pass through all
  // 600 levels.
  volume.Put(630, RecordBuilder(630, 0).FileName(NameOf("deep.txt", 24 + Levels - 1)));
  Scan(volume.Write("chain.img"));
  EXPECT_EQ(LastScan->catalog.DirectoryCount(), static_cast<int32_t>(Levels));
  EXPECT_EQ(LastScan->catalog.DirectoriesLeftOut(), 0);
  // Paths are put together from the finished directory table, so this has to come after the scan
  // and before any lookup.
  BuildDirectoryPaths(LastScan->catalog);
  ASSERT_EQ(LastScan->catalog.CatalogCount(), 1);
  NameString units;
  const std::string path = Utf8Of(LookupDirectoryPath(
      LastScan->catalog, LastScan->catalog.Catalog()[0].subEntries[0].parentRecord, units));
  // Both ends of the path are checked: the last ten characters must be the deepest directory with
  // its separator, the first nine the topmost one directly below the root.
  EXPECT_EQ(path.substr(path.size() - 10), "\\level-599");
  EXPECT_EQ(path.substr(0, 9), "\\level-0\\");
}

TEST_F(MftScanTest, SaysWhereAVolumeEndsBeforeItsMft) {
  // Record 3 lies before the cut and record 20 after it. The boot sector keeps stating the full
  // size.
  MftVolume volume(4096, {{4, 8}}, 32);
  volume.Put(3, Deleted(3, "kept.txt")).Put(20, Deleted(20, "beyond.txt"));
  volume.Resize(4 * 4096 + 10 * 1024 + 512);  // half of record 10 is there
  ScanRun scan = Scan(volume.Write("truncated.img"));
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"kept.txt"}));
  EXPECT_TRUE(LastScan->report.endedEarly);
  // The volume ends at 16384 + 10240 + 512 = 27136 bytes. Record 10 is the first that cannot be
  // read whole, so it counts as missing too, and the range runs to record 31, the last one of the
  // eight clusters.
  EXPECT_EQ(LastScan->report.missingFrom, 10u);
  EXPECT_TRUE(ScanMissedRecords(LastScan->report));
  EXPECT_TRUE(Contains(scan.output,
                       "Volume Ends Early:       at byte 27136; MFT records 10 to "
                       "31 missing\n"))
      << scan.output;
}

TEST_F(MftScanTest, FindsAnMftBeyondFourGigabytes) {
  // A sparse image: the boot sector, and the MFT past 2^32 bytes.
  const int64_t mftCluster = (int64_t{1} << 20) + 1;
  ImageBuilder boot(512, 8, mftCluster, 1);
  // The sector count is given outright, because the file is still small when it is written here
  // and grows to its full length below.
  boot.TotalSectors((mftCluster + 1) * 8);
  std::string path = boot.Write("beyond-4g.img");
  {
    // Seeking past the end and writing there lengthens the file without storing the gap on file
    // systems that support sparse files. The inner scope closes the stream, so the data is on file
    // before the scan opens it.
    std::fstream image(path, std::ios::in | std::ios::out | std::ios::binary);
    const Bytes record0 = RecordBuilder(0, 1)
                              .FileName(NameOf("$MFT"))
                              .NonResidentData(RunListOf({{mftCluster, 1}}), 4096)
                              .BuildSized(1024);
    const Bytes far = Deleted(2, "far.txt").BuildSized(1024);
    image.seekp(static_cast<std::streamoff>(mftCluster * 4096));
    image.write(reinterpret_cast<const char*>(record0.data()), 1024);
    // Record 2 of the one-cluster MFT, at 2 * 1024 bytes into it.
    image.seekp(static_cast<std::streamoff>(mftCluster * 4096 + 2048));
    image.write(reinterpret_cast<const char*>(far.data()), 1024);
    // One byte at the end of the cluster brings the file to its stated length, so the scan does
    // not find the volume cut short.
    image.seekp(static_cast<std::streamoff>(mftCluster * 4096 + 4095));
    image.put(0);
    ASSERT_TRUE(image.good());
  }
  ScanRun scan = Scan(path);
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"far.txt"}));
  EXPECT_EQ(LastScan->catalog.Catalog()[0].subEntries[0].ownRecord, 2u);
  EXPECT_FALSE(LastScan->report.mftByPosition);
}

TEST_F(MftScanTest, ReportsVolumesItCannotScan) {
  // The geometry is a valid one; only the eight-byte name at offset 3, which marks a boot sector
  // as NTFS, is replaced. The refusal therefore comes from the name alone.
  ImageBuilder fat(512, 8, 4, 8);
  std::copy_n("MSDOS5.0", 8, fat.BootSector().begin() + 3);
  ImageBuilder tooShort(512, 8, 4, 8);
  // 300 bytes are less than one sector, so the image opens but its boot sector cannot be read
  // whole.
  tooShort.Resize(300);
  struct Case {
    const char* what;
    std::string path;
    const char* message;
    ScanFailure failure;
  };
  const Case cases[] = {
      {"missing image", TestTempPath("no-such.img"), NoDriveHandle, ScanFailure::CannotOpen},
      {"boot sector cut short", tooShort.Write("short-boot.img"), DriveReadError,
       ScanFailure::CannotRead},
      {"not NTFS", fat.Write("fat.img"), nullptr, ScanFailure::NotNtfs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case counts its own messages, so those of the case before must go.
    CapturedMessages.clear();
    ScanRun scan = Scan(c.path);
    EXPECT_EQ(scan.result, -1);
    EXPECT_EQ(LastScan->report.failure, c.failure);
    EXPECT_EQ(LastScan->catalog.CatalogCount(), 0);
    // A null message stands for a volume that is turned down without an error box: the failure is
    // then found in the report alone.
    if (c.message == nullptr) {
      EXPECT_TRUE(CapturedMessages.empty());
    } else {
      ASSERT_EQ(CapturedMessages.size(), 1u);
      EXPECT_EQ(CapturedMessages[0].text, c.message);
      EXPECT_EQ(CapturedMessages[0].caption, "Error");
    }
    EXPECT_EQ(scan.output, "");
  }
}

// A boot sector that describes no volume NTFS makes, or one whose MFT lies
// outside it, is refused with its reason before anything else is read.
TEST_F(MftScanTest, RefusesAnImpossibleGeometryWithItsReason) {
  // One boot sector for each reason to refuse a volume, with the other fields kept plausible so
  // that the expected reason is the one reported.
  struct Case {
    const char* what;
    uint16_t bytesPerSector;
    uint8_t sectorsPerCluster;
    uint64_t mftCluster, mirrorCluster;
    uint8_t recordSizeByte;
    bool noSectors;  // otherwise the count is that of the image
    const char* reason;
  };
  // Two of the byte values are in the exponent form: 0xF3 sectors per cluster is 2^13 sectors, so
  // 4 MiB with 512-byte sectors, and 0xF3 as the record size is 2^13 bytes, so 8 KiB. In the MFT
  // case, 65536 bytes make 16 clusters, far fewer than 100000.
  const Case cases[] = {
      {"1536-byte sectors", 1536, 2, 4, 8, 0xF6, false,
       "1536 bytes per sector: no power of two from 512 to 4096"},
      {"256-byte sectors", 256, 8, 4, 8, 0xF6, false,
       "256 bytes per sector: no power of two from 512 to 4096"},
      {"8192-byte sectors", 8192, 1, 4, 8, 0xF6, false,
       "8192 bytes per sector: no power of two from 512 to 4096"},
      {"0 sectors per cluster", 512, 0, 4, 8, 0xF6, false,
       "the sectors per cluster give no cluster size NTFS makes"},
      {"3 sectors per cluster", 512, 3, 4, 8, 0xF6, false,
       "the sectors per cluster give no cluster size NTFS makes"},
      {"clusters of 4 MiB", 512, 0xF3, 4, 8, 0xF6, false,
       "the sectors per cluster give no cluster size NTFS makes"},
      {"no sectors", 512, 8, 4, 8, 0xF6, true, "the volume has 0 sectors"},
      {"MFT past the end", 512, 8, 100000, 8, 0xF6, false,
       "the MFT at cluster 100000 lies past the volume's end (65536 bytes)"},
      {"records of 8 KiB and no record 0", 512, 8, 4, 8, 0xF3, false,
       "neither the boot sector nor record 0 gives an MFT record size"},
      {"records of 1 KiB on 4 KiB sectors", 4096, 1, 4, 8, 0xF6, false,
       "neither the boot sector nor record 0 gives an MFT record size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedMessages.clear();
    // Uses ImageBuilder directly, so no MFT record is placed. Record 0 can then give no record
    // size to fall back on, which the last two cases depend on.
    ImageBuilder image(c.bytesPerSector, c.sectorsPerCluster, c.mftCluster, c.mirrorCluster);
    image.BootSector()[64] = c.recordSizeByte;
    image.Resize(65536);
    if (c.noSectors) image.TotalSectors(0);
    ScanRun scan = Scan(image.Write("geometry.img"));
    EXPECT_EQ(scan.result, -1);
    EXPECT_EQ(LastScan->report.failure, ScanFailure::BadGeometry);
    EXPECT_EQ(LastScan->catalog.CatalogCount(), 0);
    ASSERT_EQ(CapturedMessages.size(), 1u);
    EXPECT_EQ(CapturedMessages[0].caption, "Error");
    const std::string expected =
        std::string(
            "Volume-Geometry-Error\nThe boot sector describes no volume that can be read: ") +
        c.reason;
    // Compares the start of the message only, so the text may go on after the reason.
    EXPECT_EQ(CapturedMessages[0].text.substr(0, expected.size()), expected)
        << CapturedMessages[0].text;
    EXPECT_EQ(scan.output, "");
    // Every later reader gets no volume, and so no geometry, to work from.
    EXPECT_EQ(LastScan->volume, nullptr);
  }
}

// A mirror past the volume's end is no reason to lose the volume: the MFT is
// read without it, and the summary says so.
TEST_F(MftScanTest, ReadsAVolumeWhoseMirrorLiesOutsideAndNotesIt) {
  MftVolume volume(4096, {{4, 4}}, 16);
  volume.Put(3, Deleted(3, "kept.txt")).Put(9, Deleted(9, "also.txt"));
  const std::string path = volume.Write("mirror-outside.img");
  {
    // The mirror's cluster number is the 8-byte field at offset 56 of the boot sector. It is
    // changed in the finished file because MftVolume would place a mirror there and stretch the
    // image to about 4 GB.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    Bytes field;
    PutLe(field, 0, 999999, 8);
    file.seekp(56);
    file.write(reinterpret_cast<const char*>(field.data()), 8);
  }
  ScanRun scan = Scan(path);
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"kept.txt", "also.txt"}));
  // The mirror is a spare copy, so being without it does not count as having missed records.
  EXPECT_FALSE(ScanMissedRecords(LastScan->report));
  EXPECT_TRUE(Contains(scan.output,
                       "MFT Mirror:              cluster 999999 lies past the volume's end; "
                       "not used\n"))
      << scan.output;
}

// A record-size byte that disagrees with what record 0 allocates: the
// records are read as record 0 says, and the summary says so.
TEST_F(MftScanTest, ReadsRecordsAsRecordZeroSaysAndNotesIt) {
  // The same image each time, built with 1024-byte records; just the boot sector's byte changes. A
  // positive value counts clusters, so 0x02 means 2 * 4096 = 8192 bytes.
  struct Case {
    const char* what;
    uint8_t recordSizeByte;
    const char* note;
  };
  const Case cases[] = {
      {"boot sector says 4096", 0xF4,
       "MFT Record Size:         1024 bytes, as record 0 says (the boot sector says 4096)\n"},
      {"boot sector says 2 clusters", 0x02,
       "MFT Record Size:         1024 bytes, as record 0 says (the boot sector says 8192)\n"},
      {"boot sector says nothing", 0x00,
       "MFT Record Size:         1024 bytes, as record 0 says (the boot sector says 0)\n"},
      {"boot sector agrees", 0xF6, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MftVolume volume(4096, {{4, 4}}, 16);
    // Records 1 to 3 share a 4096-byte stretch with record 0, and record 15 is the last of the
    // MFT. Reading in steps of the wrong size would miss some of them.
    for (uint32_t number : {1u, 2u, 3u, 9u, 15u})
      volume.Put(number, Deleted(number, "file" + std::to_string(number) + ".txt"));
    const std::string path = volume.Write("record-size.img");
    {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      // Changed after the image is written, since MftVolume derives this byte from its own record
      // size and so could not make the two disagree.
      file.seekp(64);
      file.put(static_cast<char>(c.recordSizeByte));
    }
    ScanRun scan = Scan(path);
    EXPECT_EQ(scan.result, 0);
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"file1.txt", "file2.txt", "file3.txt",
                                                        "file9.txt", "file15.txt"}));
    EXPECT_EQ(LastScan->report.recordSize, 1024u);
    // Set only where the boot sector and record 0 differ: in the last case both give 1024 bytes,
    // and no note is printed.
    EXPECT_EQ(LastScan->report.recordSizeFromRecord0, c.note != nullptr);
    EXPECT_FALSE(ScanMissedRecords(LastScan->report));
    const std::string note = c.note != nullptr ? c.note : "";
    EXPECT_EQ(Contains(scan.output, "MFT Record Size"), c.note != nullptr) << scan.output;
    EXPECT_TRUE(Contains(scan.output, note)) << scan.output;
  }
}

// Records of files split over several MFT records, met in either order.
class ExtensionRecordTest : public MftScanTest {
 protected:
  // Builds an NTFS file reference, with the record number in the low 48 bits and the sequence
  // number in the top 16. Record 4 with sequence 1 becomes 0x0001000000000004.
  static uint64_t Reference(uint64_t record, uint16_t sequence) {
    return record | uint64_t{sequence} << 48;
  }
  // The deleted-file listing: one line per entry, its names and the runs
  // and size its data holder shows.
  static std::vector<std::string> Listing() {
    std::vector<std::string> lines;
    for (int32_t e = 0; e < LastScan->catalog.CatalogCount(); ++e) {
      const CatalogEntry& entry = LastScan->catalog.Catalog()[e];
      std::string line;
      for (int32_t s = 0; s < entry.subEntryCount; ++s) {
        const SubEntry& sub = entry.subEntries[s];
        line += std::string(s > 0 ? " " : "") + Utf8Of(LastScan->catalog.NameText(sub)) + "@" +
                std::to_string(sub.ownRecord);
        // The bracket follows a name that has runs, and the last name in any case. A file with
        // resident data has no runs, so its size appears there: "d.txt@12[4]".
        if (sub.runCount > 0 || s + 1 == entry.subEntryCount) {
          line += "[" + std::to_string(sub.dataSize);
          const RunEntry* runs = LastScan->catalog.Runs(sub);
          // The offsets are printed as the catalogue keeps them, each relative to the run before
          // it, which is why the expected listings contain negative numbers.
          for (int32_t r = 0; r < sub.runCount; ++r)
            line += " " + std::to_string(runs[r].offset) + "+" + std::to_string(runs[r].length);
          line += "]";
        }
      }
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(ExtensionRecordTest, JoinsNamesAndDataToTheirBaseWhateverTheOrder) {
  // Every case is a deleted base record B (sequence 6, freed from 5) and
  // extension records, placed after B or before it.
  const Bytes twoRuns = RunListOf({{0x4000, 2}, {0x3000, 2}});
  // The listing shows this run as a distance from the one before: 0x100000005 - 0x3000 =
  // 4294955013. In the same way the second of the two runs above is 0x3000 - 0x4000 = -4096.
  const Bytes later = RunListOf({{0x100000005, 3}});  // a cluster past 2^32
  struct Case {
    const char* what;
    // Functions instead of finished records, because the base's number changes with the order
    // under test and goes into the extensions' references.
    std::function<RecordBuilder(uint32_t)> base;
    std::vector<std::function<RecordBuilder(uint32_t base)>> extensions;
    std::vector<std::string> listing;
    uint16_t sequence = 6;  // the base record's, which its entry keeps
  };
  // An extension record that is itself freed. NTFS raises the sequence number when it frees a
  // record, so the reference to sequence 5 still belongs to a deleted base that now shows 6.
  auto free = [](uint32_t number, uint64_t reference) {
    return std::move(RecordBuilder(number, 0).Sequence(4).BaseReference(reference));
  };
  const Case cases[] = {
      {"the names in an extension record",
       [&](uint32_t) {
         // Every builder here is given the number 0, since the place is chosen later. The listings
         // expect the base's real number, so it has to come from where the record was read.
         return std::move(
             RecordBuilder(0, 0).Sequence(6).AttributeList({}).NonResidentData(twoRuns, 16000));
       },
       {[&](uint32_t b) {
         return std::move(free(0, Reference(b, 5)).FileName(NameOf("moved.bin", 5, 16000)));
       }},
       {"moved.bin@B[16000 16384+2 -4096+2]"}},
      {"the data in an extension record",
       [&](uint32_t) {
         return std::move(
             RecordBuilder(0, 0).Sequence(6).AttributeList({}).FileName(NameOf("data.bin")));
       },
       {[&](uint32_t b) {
         return std::move(free(0, Reference(b, 5)).NonResidentData(twoRuns, 2500000));
       }},
       {"data.bin@B[2500000 16384+2 -4096+2]"}},
      {"the data in extents of two records, the later one past cluster 2^32",
       [&](uint32_t) {
         // The base covers VCN 0 to 3 and states the size for the whole file; the extension goes
         // on at VCN 4 with size 0. The 28000 bytes need all seven clusters.
         return std::move(RecordBuilder(0, 0)
                              .Sequence(6)
                              .AttributeList({})
                              .FileName(NameOf("split.bin"))
                              .NonResidentData(twoRuns, 28000));
       },
       {[&](uint32_t b) { return std::move(free(0, Reference(b, 5)).DataExtent(4, later, 0)); }},
       {"split.bin@B[28000 16384+2 -4096+2 4294955013+3]"}},
      {"names in the base and in two extension records",
       [&](uint32_t) {
         return std::move(RecordBuilder(0, 0)
                              .Sequence(6)
                              .AttributeList({})
                              .FileName(NameOf("a.txt"))
                              .FileName(NameOf("b.txt")));
       },
       {[&](uint32_t b) { return std::move(free(0, Reference(b, 6)).FileName(NameOf("c.txt"))); },
        [&](uint32_t b) {
          // The names come from three records and the data from the last of them, so the bracket
          // with the 4 resident bytes stands after the fourth name.
          return std::move(free(0, Reference(b, 5))
                               .FileName(NameOf("d.txt"))
                               .ResidentData({'d', 'a', 't', 'a'}));
        }},
       {"a.txt@B b.txt@B c.txt@B d.txt@B[4]"}},
      {"an extension record whose base has moved on belongs to no one",
       [&](uint32_t) {
         // With sequence 9 the base is more than one step past the extension's 5, so the extension
         // refers to an earlier file. Its name must not be added, while the base stays listed with
         // no data.
         return std::move(
             RecordBuilder(0, 0).Sequence(9).AttributeList({}).FileName(NameOf("base.txt")));
       },
       {[&](uint32_t b) {
         return std::move(free(0, Reference(b, 5)).FileName(NameOf("stale.txt")));
       }},
       {"base.txt@B[0]"},
       9},
      {"an extension record of a file in use is no deleted file",
       [&](uint32_t) {
         // The base is in use and its sequence equals the extension's reference. The extension is
         // marked free, but its name must not turn a live file into a deleted one.
         return std::move(
             RecordBuilder(0, 1).Sequence(5).AttributeList({}).FileName(NameOf("live.txt")));
       },
       {[&](uint32_t b) {
         return std::move(free(0, Reference(b, 5)).FileName(NameOf("old-link.txt")));
       }},
       {}},
      {"a base without any name is no file",
       [&](uint32_t) { return std::move(RecordBuilder(0, 0).Sequence(6).AttributeList({})); },
       {[&](uint32_t b) {
         return std::move(free(0, Reference(b, 5)).NonResidentData(twoRuns, 100));
       }},
       {}},
  };
  for (const Case& c : cases) {
    for (bool extensionsFirst : {false, true}) {
      for (uint32_t recordSize : {1024u, 4096u}) {
        SCOPED_TRACE(std::string(c.what) + (extensionsFirst ? ", extensions first" : "") +
                     ", records of " + std::to_string(recordSize));
        // The base lies at 3 with the extensions from 12 on, or the other way round. Number 13 is
        // the highest in use, which fits the 16 records that the MFT has at the larger record
        // size.
        const uint32_t base = extensionsFirst ? 12 : 3;
        MftVolume volume(4096, {{4, 16}}, 16 * 4096 / recordSize, recordSize);
        volume.Put(base, c.base(base));
        uint32_t number = extensionsFirst ? 3 : 12;
        for (const auto& extension : c.extensions) volume.Put(number++, extension(base));
        ScanRun scan = Scan(volume.Write("extensions.img"));
        EXPECT_EQ(scan.result, 0);
        std::vector<std::string> expected = c.listing;
        // The listings write the base's number as "@B", because it is 3 or 12 depending on the
        // order. Each mark is replaced in turn, and as the replacement contains no "@B" the search
        // comes to an end.
        for (std::string& line : expected)
          for (size_t at; (at = line.find("@B")) != std::string::npos;)
            line.replace(at, 2, "@" + std::to_string(base));
        EXPECT_EQ(Listing(), expected);
        if (LastScan->catalog.CatalogCount() == 1) {
          // The entry keeps the base record's sequence number, not the 4 carried by the extension
          // records.
          EXPECT_EQ(LastScan->catalog.Catalog()[0].sequenceNumber, c.sequence);
          EXPECT_EQ(LastScan->catalog.Catalog()[0].hasAttributeList, 1);
          // The valid data length comes with the size, from the extent at VCN 0.
          const SubEntry& holder =
              LastScan->catalog.Catalog()[0]
                  .subEntries[LastScan->catalog.Catalog()[0].subEntryCount - 1];
          if (holder.runCount > 0) {
            EXPECT_EQ(holder.hasInitializedSize, 1);
            EXPECT_EQ(holder.initializedSize, holder.dataSize);
          }
        }
      }
    }
  }
}

TEST_F(ExtensionRecordTest, DirectoriesNamedInExtensionRecordsGivePaths) {
  for (bool extensionsFirst : {false, true}) {
    SCOPED_TRACE(extensionsFirst ? "extensions first" : "bases first");
    // A live directory and a deleted one, each named only in an extension
    // record; a deleted file in each; and a stale extension record naming
    // the live directory by an older sequence.
    const uint32_t live = extensionsFirst ? 20 : 3, gone = extensionsFirst ? 21 : 4;
    const uint32_t first = extensionsFirst ? 3 : 20;
    // The deleted files' names refer to their directories with sequence 1:
    // the live one's own, and the one the deleted one had before its free.
    MftVolume volume(4096, {{4, 8}}, 32);
    // The live directory has sequence 1, matching the reference from its naming record. The
    // deleted one now has 2, one above the reference to it. The stale record refers to sequence 7
    // of the live directory, so "Stale" must not take the place of "Projects".
    volume
        .Put(live, RecordBuilder(live, 3).Sequence(1).AttributeList({}).IndexRoot(
                       {DirectoryNameOf("Child", live)}))
        .Put(gone, RecordBuilder(gone, 2).Sequence(2).AttributeList({}))
        .Put(first, RecordBuilder(first, 1)
                        .BaseReference(Reference(live, 1))
                        .FileName(DirectoryNameOf("Projects", 5)))
        .Put(first + 1, RecordBuilder(first + 1, 0)
                            .BaseReference(Reference(gone, 1))
                            .FileName(DirectoryNameOf("Old Stuff", 5)))
        .Put(first + 2, RecordBuilder(first + 2, 1)
                            .BaseReference(Reference(live, 7))
                            .FileName(DirectoryNameOf("Stale", 5)))
        .Put(10, RecordBuilder(10, 0).FileName(NameOf("in-live.txt", live)))
        .Put(11, RecordBuilder(11, 0).FileName(NameOf("in-gone.txt", gone)));
    ScanRun scan = Scan(volume.Write("directories.img"));
    EXPECT_EQ(scan.result, 0);
    BuildDirectoryPaths(LastScan->catalog);
    ASSERT_EQ(CatalogNames(), (std::vector<std::string>{"in-live.txt", "in-gone.txt"}));
    std::string paths[2];
    for (int e = 0; e < 2; ++e) {
      NameString units;
      paths[e] = Utf8Of(LookupDirectoryPath(
          LastScan->catalog, LastScan->catalog.Catalog()[e].subEntries[0].parentRecord, units));
    }
    // Each path is a single level, since both naming records give record 5, the root, as the
    // parent.
    EXPECT_EQ(paths[0], "\\Projects");
    EXPECT_EQ(paths[1], "\\Old Stuff");
    // Extension records are counted as no files or folders: the one file is
    // the $MFT's record; one folder is in use, one deleted.
    EXPECT_TRUE(EndsWith(scan.output, Summary(1, 1, 2, 1, 0))) << scan.output.substr(0, 300);
  }
}

TEST_F(ExtensionRecordTest, CountsAFragmentedFileInUseOnceFromItsRealAttributes) {
  MftVolume volume(4096, {{4, 8}}, 32);
  // Three runs behind a long name; one run, its data going on in two
  // extension records; one run only.
  volume
      .Put(3, RecordBuilder(3, 1)
                  .StandardInformation()
                  .FileName(NameOf("a name of twenty-one.bin"))
                  .NonResidentData(RunListOf({{40, 1}, {50, 1}, {60, 1}}), 12000))
      .Put(4, RecordBuilder(4, 1)
                  .AttributeList({})
                  .FileName(NameOf("split.bin"))
                  .NonResidentData(RunListOf({{70, 1}}), 12000))
      .Put(
          5,
          RecordBuilder(5, 1).BaseReference(Reference(4, 1)).DataExtent(1, RunListOf({{80, 1}}), 0))
      .Put(
          6,
          RecordBuilder(6, 1).BaseReference(Reference(4, 1)).DataExtent(2, RunListOf({{90, 1}}), 0))
      .Put(7, RecordBuilder(7, 1)
                  .FileName(NameOf("plain.bin"))
                  .NonResidentData(RunListOf({{99, 1}}), 100));
  ScanRun scan = Scan(volume.Write("fragmented.img"));
  // Record 0 ($MFT, one run) and three files in use; two of them fragmented.
  EXPECT_TRUE(EndsWith(scan.output, Summary(4, 0, 0, 0, 2))) << scan.output.substr(0, 300);
}

}  // namespace

namespace {

// The data-run reader at recovery time, on the same kind of volume.
class DataRunsTest : public testing::Test {
 protected:
  void TearDown() override { RemoveWrittenImages(); }

  // Opens the image and loads the MFT's map as a recovery would, then gathers the runs of one
  // record. The last argument is the record's flags; 0 describes a deleted file. The result is
  // still used after the volume is closed.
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
    // The two runs cover VCN 0 to 2, the second being sparse, which is written as cluster -1. The
    // size is that of the whole file: seven clusters less ten bytes, or 28662.
    return RecordBuilder(6, 0)
        .Sequence(4)
        .AttributeList(listed)
        .FileName(NameOf("pieces.bin"))
        .DataExtent(0, RunListOf({{100, 2}, {-1, 1}}), 7 * 4096 - 10);
  };
  // Continues the data at VCN 3 with four clusters. The base it names is a parameter, so that a
  // case can make the record belong to another file.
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
  // The sequence is the one the caller remembers. In the second case it is 5 while the record
  // shows 4, so the record is taken as changed; in the third the base matches, but record 7 now
  // names record 9 as its base.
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
    // The runs are compared for the good case alone; for the others the status is the whole
    // expectation.
    if (c.status != DataRunsStatus::Ok) continue;
    EXPECT_EQ(runs.dataSize, 7u * 4096 - 10);
    ASSERT_EQ(runs.runs.size(), 3u);
    // The fields are VCN, LCN and cluster count. Here the cluster numbers are absolute, unlike the
    // relative offsets in the catalogue, and the sparse run keeps its place so that the run after
    // it starts at VCN 3.
    const ClusterRun expected[] = {{0, 100, 2}, {2, -1, 1}, {3, 50, 4}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(runs.runs[i].vcn, expected[i].vcn) << i;
      EXPECT_EQ(runs.runs[i].lcn, expected[i].lcn) << i;
      EXPECT_EQ(runs.runs[i].clusters, expected[i].clusters) << i;
    }
  }
}

}  // namespace
