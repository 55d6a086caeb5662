// The verdicts images read in-process: what the preview and the analysis read
// of files written only up to their initialized size, and the details pane's
// times, which are those of $STANDARD_INFORMATION (tests/fixtures/
// content_verdicts.cpp sets them). Copies and verdicts are held against
// icat in verdict_acceptance.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "file_data.h"
#include "file_record.h"
#include "file_signatures.h"
#include "mft_map.h"
#include "mft_scan.h"
#include "recovery_analysis.h"
#include "row_rules.h"
#include "synthetic_volume.h"
#include "volume.h"

namespace {

struct Found {
  int entry = -1;
  int sub = -1;
};

class VerdictFixtureTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    image_ = std::string(TORVELLIN_FIXTURE_DIR) + "/verdicts/" + GetParam() + ".img";
    ASSERT_TRUE(std::filesystem::exists(image_)) << image_;
    FILE* sink = std::fopen("/dev/null", "w");
    ScanOptions options;
    options.output = sink;
    UseScan(ScanVolumeFile(image_.c_str(), 'C', options));
    std::fclose(sink);
    ASSERT_EQ(TestScan().Status(), 0);
  }
  void TearDown() override { UseScan(std::unique_ptr<ScanResult>(new ScanResult)); }

  Found Find(const std::string& name) const {
    for (int e = 0; e < TestScan().catalog.CatalogCount(); ++e)
      for (int s = 0; s < TestScan().catalog.Catalog()[e].subEntryCount; ++s)
        if (name ==
            Utf8Of(TestScan().catalog.NameText(TestScan().catalog.Catalog()[e].subEntries[s])))
          return {e, s};
    return {};
  }

  std::string image_;
};

// The preview shows the bytes ReadFirstBytes gives: the file's own up to the
// initialized size, zeros after.
TEST_P(VerdictFixtureTest, FirstBytesEndAtTheInitializedSize) {
  struct Case {
    const char* name;
    size_t written;  // bytes of the first 1024 that hold the file's data
    const char* start;
  } cases[] = {
      {"download.jpg", 0, ""},
      {"report.pdf", 600, "%PDF"},
      {"service.log", HeaderBufferSize, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Found file = Find(c.name);
    ASSERT_GE(file.entry, 0);
    std::vector<uint8_t> first(HeaderBufferSize, 0xEE);
    ASSERT_TRUE(ReadFirstBytes(TestScan(), first.data(), file.entry, file.sub));
    EXPECT_EQ(std::memcmp(first.data(), c.start, std::strlen(c.start)), 0);
    size_t zeros = 0;
    for (size_t i = c.written; i < first.size(); ++i) zeros += first[i] == 0;
    EXPECT_EQ(zeros, first.size() - c.written);
    // The written part is text and filler: hardly a zero in it.
    size_t nonZero = 0;
    for (size_t i = 0; i < c.written; ++i) nonZero += first[i] != 0;
    EXPECT_GE(nonZero, c.written * 9 / 10);
  }
}

TEST_P(VerdictFixtureTest, DetailsShowTheTimesWindowsShows) {
  const Found file = Find("edited.txt");
  ASSERT_GE(file.entry, 0);
  const std::string text = Utf8Of(BuildFileInfoText(
      TestScan().catalog, TestScan().catalog.Catalog()[file.entry], file.sub, u""));
  EXPECT_NE(std::strstr(text.c_str(),
                        "Create: 01-01-2009 [00:00:00]\r\n"
                        "Access: 06-03-2016 [03:47:09]\r\n"
                        "Modify: 15-06-2015 [00:00:00]\r\n"),
            nullptr)
      << text;
  // The name's own $FILE_NAME times, in its record, are those of the
  // file's creation: the text above shows the standard ones.
  const CatalogEntry& record = TestScan().catalog.Catalog()[file.entry];
  ASSERT_EQ(record.hasStandardTimes, 1);
  ASSERT_NE(TestScan().volume->Map(), nullptr);
  std::vector<uint8_t> bytes(MaxMftRecordSize);
  const MftMap& map = *TestScan().volume->Map();
  const uint32_t sound = ReadMftRecord(TestScan().volume->Handle(), map,
                                       record.subEntries[file.sub].ownRecord, bytes.data());
  ASSERT_GT(sound, 0u);
  auto decoded = std::make_unique<DecodedRecord>();
  DecodeSoundRecord(bytes.data(), sound, map.recordSize, record.subEntries[file.sub].ownRecord,
                    *decoded);
  ASSERT_GT(decoded->entry.subEntryCount, file.sub);
  EXPECT_NE(decoded->times[file.sub].modificationTime, record.standardModificationTime);
}

// A file compressed by Windows is neither read nor judged.
TEST_P(VerdictFixtureTest, WofFileHasNoFirstBytes) {
  const Found file = Find("setup.exe");
  ASSERT_GE(file.entry, 0);
  EXPECT_EQ(TestScan().catalog.ReparseTagOf(file.entry), WofReparseTag);
  std::vector<uint8_t> first(HeaderBufferSize, 0xEE);
  EXPECT_FALSE(ReadFirstBytes(TestScan(), first.data(), file.entry, file.sub));
}

// The window repaints rows from its own thread while the analysis worker
// judges them; every row reads a whole status at any moment, and at the end
// the one a lone analysis gives (ThreadSanitizer sees the reads and writes).
TEST_P(VerdictFixtureTest, RowsReadWhileTheAnalysisRuns) {
  DeletedFileCatalog& catalog = TestScan().catalog;
  std::thread worker([] { AnalyseRecoveryStatus(TestScan(), nullptr); });
  std::vector<std::string> seen;
  for (int round = 0; round < 50; ++round)
    for (int e = 0; e < catalog.CatalogCount(); ++e)
      for (int s = 0; s < catalog.Catalog()[e].subEntryCount; ++s)
        seen.push_back(GradeOfRow(catalog, catalog.Catalog()[e], s).text);
  worker.join();
  std::vector<std::string> concurrent, alone;
  for (int e = 0; e < catalog.CatalogCount(); ++e)
    for (int s = 0; s < catalog.Catalog()[e].subEntryCount; ++s)
      concurrent.push_back(GradeOfRow(catalog, catalog.Catalog()[e], s).text);
  AnalyseRecoveryStatus(TestScan(), nullptr);
  for (int e = 0; e < catalog.CatalogCount(); ++e)
    for (int s = 0; s < catalog.Catalog()[e].subEntryCount; ++s)
      alone.push_back(GradeOfRow(catalog, catalog.Catalog()[e], s).text);
  EXPECT_EQ(concurrent, alone);
  EXPECT_NE(std::find(alone.begin(), alone.end(), std::string("File ok")), alone.end());
}

INSTANTIATE_TEST_SUITE_P(Images, VerdictFixtureTest,
                         ::testing::Values("verdicts-4k", "verdicts-512"));

}  // namespace
