// A small file's resident bytes on real fixture images: not copied into the
// catalogue of a scan that has the MFT's map, read again from the record by
// the preview's, the analysis' and the copy's readers; a record that cannot
// be read then (a bad sector) or is no longer the file gives no bytes and no
// file, never other bytes. Without the map the catalogue keeps them.
#include "resident_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalog.h"
#include "file_data.h"
#include "file_recovery.h"
#include "file_signatures.h"
#include "mft_map.h"
#include "mft_scan.h"
#include "synthetic_volume.h"
#include "volume_fault.h"

namespace {

struct Found {
  int entry = -1;
  int sub = -1;
};

Found FindName(const ScanResult& scan, const std::string& name) {
  for (int e = 0; e < scan.catalog.CatalogCount(); ++e)
    for (int s = 0; s < scan.catalog.Catalog()[e].subEntryCount; ++s)
      if (name == Utf8Of(scan.catalog.Catalog()[e].subEntries[s].name)) return {e, s};
  return {};
}

std::unique_ptr<ScanResult> ScanImage(const std::string& image) {
  FILE* sink = std::fopen("/dev/null", "w");
  ScanOptions options;
  options.output = sink;
  std::unique_ptr<ScanResult> scan = ScanVolumeFile(image.c_str(), 'C', options);
  std::fclose(sink);
  return scan;
}

// The volume bytes of the first sector of MFT record number.
std::pair<uint64_t, uint64_t> FirstSectorOf(const ScanResult& scan, uint64_t number) {
  const MftMap& map = *scan.volume->Map();
  uint64_t position = 0, contiguous = 0;
  EXPECT_TRUE(MftBytePosition(map, number * map.recordSize, position, contiguous));
  return {position, position + map.bytesPerSector};
}

struct ResidentFile {
  const char* name;
  size_t size;
};
const ResidentFile Files[] = {{"hello.txt", 5}, {"notes-300.txt", 300}};

class ResidentBytesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    image_ = std::string(TORVELLIN_FIXTURE_DIR) + "/" + GetParam() + ".img";
    ASSERT_TRUE(std::filesystem::exists(image_)) << image_;
  }
  void TearDown() override {
    SetVolumeReadFaults({});
    SetVolumeReadFaultMode(ReadFaultMode::Fail);
  }
  std::string image_;
  ScratchDirectory dir_{"resident"};
};

TEST_P(ResidentBytesTest, ReadAgainFromTheRecordAsTheCopyWritesThem) {
  std::unique_ptr<ScanResult> scan = ScanImage(image_);
  ASSERT_EQ(scan->Status(), 0);
  ASSERT_NE(scan->volume->Map(), nullptr);
  for (const ResidentFile& file : Files) {
    SCOPED_TRACE(file.name);
    const Found found = FindName(*scan, file.name);
    ASSERT_GE(found.entry, 0);
    const CatalogEntry& record = scan->catalog.Catalog()[found.entry];
    EXPECT_EQ(record.isResident, 1);
    EXPECT_EQ(record.residentData, nullptr);  // not copied
    EXPECT_EQ(record.residentSize, file.size);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadResidentBytes(*scan, found.entry, bytes), ResidentBytesStatus::Ok);
    ASSERT_EQ(bytes.size(), file.size);
    if (file.size == 5) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
    }
    // The copy reads the record its own way (the complete $DATA).
    const std::string output = dir_.File(std::string("copy-") + file.name);
    ASSERT_EQ(RecoverFile(*scan, found.entry, found.sub, OutputPathOf(output).c_str()).outcome,
              RecoveryOutcome::Complete);
    EXPECT_EQ(ReadWholeFile(output), bytes);
    uint8_t header[HeaderBufferSize] = {};
    ASSERT_TRUE(ReadFirstBytes(*scan, header, found.entry, found.sub));
    EXPECT_EQ(std::vector<uint8_t>(header, header + bytes.size()), bytes);
  }
}

TEST_P(ResidentBytesTest, ARecordThatCannotBeReadGivesNoBytesAndNoFile) {
  std::unique_ptr<ScanResult> scan = ScanImage(image_);
  ASSERT_EQ(scan->Status(), 0);
  for (const ReadFaultMode mode : {ReadFaultMode::Fail, ReadFaultMode::ShortThenFail})
    for (const ResidentFile& file : Files) {
      SCOPED_TRACE(std::string(file.name) +
                   (mode == ReadFaultMode::Fail ? ", failed reads" : ", short reads"));
      const Found found = FindName(*scan, file.name);
      ASSERT_GE(found.entry, 0);
      const CatalogEntry& record = scan->catalog.Catalog()[found.entry];
      SetVolumeReadFaultMode(mode);
      SetVolumeReadFaults({FirstSectorOf(*scan, record.subEntries[0].ownRecord)});
      std::vector<uint8_t> bytes{1, 2, 3};
      EXPECT_EQ(ReadResidentBytes(*scan, found.entry, bytes), ResidentBytesStatus::Unreadable);
      EXPECT_TRUE(bytes.empty());
      // The analysis leaves such a file unjudged, and the preview shows
      // nothing of it: the header stays as it was.
      uint8_t header[HeaderBufferSize] = {7};
      EXPECT_FALSE(ReadFirstBytes(*scan, header, found.entry, found.sub));
      EXPECT_EQ(header[0], 7);
      const std::string output = dir_.File(std::string("bad-") + file.name);
      const RecoveryResult result =
          RecoverFile(*scan, found.entry, found.sub, OutputPathOf(output).c_str());
      EXPECT_EQ(result.outcome, RecoveryOutcome::Failed);
      EXPECT_EQ(result.failure, RecoveryFailure::CannotReadVolume);
      EXPECT_FALSE(std::filesystem::exists(output));
      SetVolumeReadFaults({});
      EXPECT_EQ(ReadResidentBytes(*scan, found.entry, bytes), ResidentBytesStatus::Ok);
      EXPECT_EQ(bytes.size(), file.size);
    }
}

TEST_P(ResidentBytesTest, ARecordThatIsNoLongerTheFileGivesNoOtherBytes) {
  std::unique_ptr<ScanResult> scan = ScanImage(image_);
  ASSERT_EQ(scan->Status(), 0);
  const Found found = FindName(*scan, "notes-300.txt");
  ASSERT_GE(found.entry, 0);
  CatalogEntry& record = scan->catalog.Catalog()[found.entry];
  struct Change {
    const char* label;
    void (*apply)(CatalogEntry&, int delta);
  } changes[] = {
      {"sequence number", [](CatalogEntry& e, int d) { e.sequenceNumber += d; }},
      {"resident size", [](CatalogEntry& e, int d) { e.residentSize += d; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    change.apply(record, 1);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadResidentBytes(*scan, found.entry, bytes), ResidentBytesStatus::RecordChanged);
    EXPECT_TRUE(bytes.empty());
    change.apply(record, -1);
    EXPECT_EQ(ReadResidentBytes(*scan, found.entry, bytes), ResidentBytesStatus::Ok);
  }
  // Another record in the place of the catalogued one: a live file's.
  const uint64_t own = record.subEntries[0].ownRecord;
  record.subEntries[0].ownRecord = 0;  // $MFT
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadResidentBytes(*scan, found.entry, bytes), ResidentBytesStatus::RecordChanged);
  record.subEntries[0].ownRecord = static_cast<uint32_t>(own);
}

// A Windows-layout image whose record 0 cannot be read is scanned by the
// MFT's position, without the map: no record can be read again by number,
// so the catalogue keeps the bytes, and a bad sector there later costs none.
class ResidentBytesWithoutMapTest : public ::testing::Test {
 protected:
  void TearDown() override { SetVolumeReadFaults({}); }
};

TEST_F(ResidentBytesWithoutMapTest, TheCatalogueKeepsThem) {
  const std::string image = std::string(TORVELLIN_FIXTURE_DIR) + "/windows-4k.img";
  ASSERT_TRUE(std::filesystem::exists(image)) << image;
  std::unique_ptr<ScanResult> mapped = ScanImage(image);
  ASSERT_NE(mapped->volume->Map(), nullptr);
  const std::pair<uint64_t, uint64_t> record0 = FirstSectorOf(*mapped, 0);
  const Found mappedFile = FindName(*mapped, "hello.txt");
  ASSERT_GE(mappedFile.entry, 0);
  const std::pair<uint64_t, uint64_t> helloRecord =
      FirstSectorOf(*mapped, mapped->catalog.Catalog()[mappedFile.entry].subEntries[0].ownRecord);
  SetVolumeReadFaults({record0});
  std::unique_ptr<ScanResult> scan = ScanImage(image);
  SetVolumeReadFaults({});
  ASSERT_TRUE(scan->report.mftByPosition);
  const Found found = FindName(*scan, "hello.txt");
  ASSERT_GE(found.entry, 0);
  const CatalogEntry& record = scan->catalog.Catalog()[found.entry];
  ASSERT_NE(record.residentData, nullptr);
  EXPECT_EQ(std::string(record.residentData, record.residentData + record.residentSize), "hello");
  SetVolumeReadFaults({helloRecord});
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadResidentBytes(*scan, found.entry, bytes), ResidentBytesStatus::Ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
}

INSTANTIATE_TEST_SUITE_P(Images, ResidentBytesTest,
                         ::testing::Values("standard-4k", "windows-4k", "standard-512",
                                           "sector4k-4k"));

}  // namespace
