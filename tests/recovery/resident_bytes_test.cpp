// A small file's resident bytes on real fixture images: copied by the scan,
// so that the copy, the preview's and the analysis' readers still give them
// when the record can no longer be read (a bad sector) or has been taken by
// another file since the scan.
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

// Indices into the catalogue and into that entry's subEntries. Both stay -1 when no name matched,
// so the tests check entry before they index with it.
struct Found {
  int entry = -1;
  int sub = -1;
};

// Compares names as UTF-8, byte for byte and case included, and returns the first match in
// catalogue order.
Found FindName(const ScanResult& scan, const std::string& name) {
  for (int e = 0; e < scan.catalog.CatalogCount(); ++e)
    for (int s = 0; s < scan.catalog.Catalog()[e].subEntryCount; ++s)
      if (name == Utf8Of(scan.catalog.NameText(scan.catalog.Catalog()[e].subEntries[s])))
        return {e, s};
  return {};
}

// The scan's text output goes to /dev/null, which is closed once the scan has returned. The result
// is handed over unchecked: callers look at Status() first.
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
  // The record's offset within the MFT is its number times the record size, and the map turns that
  // into a volume position. This is EXPECT, not ASSERT, because ASSERT cannot be used in a
  // function that returns a value.
  EXPECT_TRUE(MftBytePosition(map, number * map.recordSize, position, contiguous));
  return {position, position + map.bytesPerSector};
}

struct ResidentFile {
  const char* name;
  size_t size;
};
// Both tests rely on these names being in every image. The first also requires the catalogue's
// residentSize to equal the size given here.
const ResidentFile Files[] = {{"hello.txt", 5}, {"notes-300.txt", 300}};

class ResidentBytesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    image_ = std::string(TORVELLIN_FIXTURE_DIR) + "/" + GetParam() + ".img";
    ASSERT_TRUE(std::filesystem::exists(image_)) << image_;
  }
  // The faults are set through free functions and outlive the fixture. A failed ASSERT leaves a
  // test before its own reset, so they are cleared here as well.
  void TearDown() override {
    SetVolumeReadFaults({});
    SetVolumeReadFaultMode(ReadFaultMode::Fail);
  }
  // The copy, the first bytes and the catalogue agree on the file's bytes.
  void ExpectTheScansBytes(const ScanResult& scan, const Found& found, const ResidentFile& file,
                           const std::vector<uint8_t>& expected, const std::string& label) {
    const CatalogEntry& record = scan.catalog.Catalog()[found.entry];
    const uint8_t* resident = scan.catalog.ResidentData(record);
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(resident, resident + record.residentSize), expected);
    // The label keeps the outputs of repeated calls apart in the one directory, as in
    // "sound-hello.txt" and "failed-hello.txt".
    const std::string output = dir_.File(label + "-" + file.name);
    const RecoveryResult result =
        RecoverFile(scan, found.entry, found.sub, OutputPathOf(output).c_str());
    EXPECT_EQ(result.outcome, RecoveryOutcome::Complete);
    EXPECT_EQ(ReadWholeFile(output), expected);
    // The comparison below reads expected.size() bytes from this buffer, so HeaderBufferSize must
    // be no less than the largest file used, 300 bytes.
    uint8_t header[HeaderBufferSize] = {};
    ASSERT_TRUE(ReadFirstBytes(scan, header, found.entry, found.sub));
    EXPECT_EQ(std::vector<uint8_t>(header, header + expected.size()), expected);
  }
  std::string image_;
  ScratchDirectory dir_{"resident"};
};

// The scan runs while the image is still readable and the expected bytes are taken from its
// catalogue. Only then is the record's sector made to fail, once in each fault mode.
TEST_P(ResidentBytesTest, TheScansCopyOutlivesABadSectorOverTheRecord) {
  std::unique_ptr<ScanResult> scan = ScanImage(image_);
  ASSERT_EQ(scan->Status(), 0);
  ASSERT_NE(scan->volume->Map(), nullptr);
  for (const ResidentFile& file : Files) {
    SCOPED_TRACE(file.name);
    const Found found = FindName(*scan, file.name);
    ASSERT_GE(found.entry, 0);
    const CatalogEntry& record = scan->catalog.Catalog()[found.entry];
    ASSERT_EQ(record.residentSize, file.size);
    const uint8_t* resident = scan->catalog.ResidentData(record);
    const std::vector<uint8_t> expected(resident, resident + record.residentSize);
    // The expected bytes come from the catalogue itself, so one file is also held against text
    // known beforehand.
    if (file.size == 5) {
      EXPECT_EQ(std::string(expected.begin(), expected.end()), "hello");
    }
    // A first pass without faults, so that a failure further down can be put down to the bad
    // sector.
    ExpectTheScansBytes(*scan, found, file, expected, "sound");
    for (const ReadFaultMode mode : {ReadFaultMode::Fail, ReadFaultMode::ShortThenFail}) {
      SCOPED_TRACE(mode == ReadFaultMode::Fail ? "failed reads" : "short reads");
      SetVolumeReadFaultMode(mode);
      SetVolumeReadFaults({FirstSectorOf(*scan, record.subEntries[0].ownRecord)});
      ExpectTheScansBytes(*scan, found, file, expected,
                          mode == ReadFaultMode::Fail ? "failed" : "short");
      SetVolumeReadFaults({});
    }
  }
}

// The record taken by a new file after the scan, as a busy system drive
// reuses freed records: the bytes recovered are still the deleted file's.
TEST_P(ResidentBytesTest, TheScansCopyOutlivesTheRecordsReuse) {
  // The test overwrites a record, so it works on a copy and leaves the shared fixture as it was.
  const std::string reused = dir_.File("reused.img");
  std::filesystem::copy_file(image_, reused);
  std::unique_ptr<ScanResult> scan = ScanImage(reused);
  ASSERT_EQ(scan->Status(), 0);
  const Found found = FindName(*scan, "notes-300.txt");
  ASSERT_GE(found.entry, 0);
  const CatalogEntry& record = scan->catalog.Catalog()[found.entry];
  const uint8_t* resident = scan->catalog.ResidentData(record);
  const std::vector<uint8_t> expected(resident, resident + record.residentSize);
  // Another record's bytes over this one: $MFT's own record, in use.
  const MftMap& map = *scan->volume->Map();
  const std::pair<uint64_t, uint64_t> own = FirstSectorOf(*scan, record.subEntries[0].ownRecord);
  const std::pair<uint64_t, uint64_t> live = FirstSectorOf(*scan, 0);
  std::vector<uint8_t> liveRecord(map.recordSize);
  {
    FILE* file = std::fopen(reused.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, static_cast<long>(live.first), SEEK_SET), 0);
    ASSERT_EQ(std::fread(liveRecord.data(), 1, liveRecord.size(), file), liveRecord.size());
    // Besides moving to the deleted file's record, this seek is required by C between a read and a
    // write on the same stream.
    ASSERT_EQ(std::fseek(file, static_cast<long>(own.first), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(liveRecord.data(), 1, liveRecord.size(), file), liveRecord.size());
    // Closing flushes the buffered write, so the new bytes are in the image before the checks
    // below read from it.
    std::fclose(file);
  }
  ExpectTheScansBytes(*scan, found, {"notes-300.txt", 300}, expected, "reused");
}

// Each name is an image file without its ".img"; two tests over four images give eight runs.
INSTANTIATE_TEST_SUITE_P(Images, ResidentBytesTest,
                         ::testing::Values("standard-4k", "windows-4k", "standard-512",
                                           "sector4k-4k"));

}  // namespace
