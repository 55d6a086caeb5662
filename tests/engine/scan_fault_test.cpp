// The scan on real fixture images with sectors that cannot be read: the
// records of a bad sector are skipped, counted and named, and everything
// else is listed as without the fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog.h"
#include "mft_map.h"
#include "mft_scan.h"
#include "volume.h"
#include "volume_fault.h"

namespace {

using Rows = std::multiset<std::pair<uint64_t, std::string>>;  // own record, name

std::string ImagePath(const char* stem) {
  return std::string(TORVELLIN_FIXTURE_DIR) + "/" + stem + ".img";
}

// The result of the last ScanRows.
std::unique_ptr<ScanResult> LastScan;

Rows ScanRows(const std::string& image, std::string& notes) {
  FILE* sink = std::tmpfile();
  ScanOptions options;
  options.output = sink;
  LastScan = ScanVolumeFile(image.c_str(), 'D', options);
  EXPECT_EQ(LastScan->Status(), 0);
  std::fclose(sink);
  char text[1024];
  notes = FormatScanNotes(LastScan->report, text, sizeof(text));
  Rows rows;
  for (int32_t e = 0; e < LastScan->catalog.CatalogCount(); ++e)
    for (int32_t s = 0; s < LastScan->catalog.Catalog()[e].subEntryCount; ++s)
      rows.emplace(
          LastScan->catalog.Catalog()[e].subEntries[s].ownRecord,
          Utf8Of(LastScan->catalog.NameText(LastScan->catalog.Catalog()[e].subEntries[s])));
  return rows;
}

MftMap MapOf(const std::string& image) {
  VolumeHandle volume;
  MftMap map;
  EXPECT_TRUE(OpenVolumeFile(image.c_str(), volume));
  EXPECT_TRUE(LoadMftMap(volume, map));
  CloseVolume(volume);
  return map;
}

// The volume position of a byte of record number's data.
uint64_t PositionOf(const MftMap& map, uint64_t number, uint32_t byte = 0) {
  uint64_t position = 0, contiguous = 0;
  EXPECT_TRUE(MftBytePosition(map, number * map.recordSize + byte, position, contiguous));
  return position;
}

// A bad sector fails the read that meets it, or (as on a Linux block
// device) first cuts it short and fails the next one: the scan must come to
// the same rows either way.
const ReadFaultMode Modes[] = {ReadFaultMode::Fail, ReadFaultMode::ShortThenFail};

const char* NameOf(ReadFaultMode mode) {
  return mode == ReadFaultMode::Fail ? "failed reads" : "short reads";
}

class ScanFaultTest : public testing::TestWithParam<const char*> {
 protected:
  void TearDown() override {
    SetVolumeReadFaults({});
    SetVolumeReadFaultMode(ReadFaultMode::Fail);
  }
};

TEST_P(ScanFaultTest, SkipsCountsAndNamesTheRecordsOfABadSector) {
  const std::string image = ImagePath(GetParam());
  std::string notes;
  const Rows sound = ScanRows(image, notes);
  ASSERT_FALSE(sound.empty());
  EXPECT_EQ(notes, "");
  const MftMap map = MapOf(image);
  // A deleted file in the middle of the MFT.
  const uint64_t middle = std::next(sound.begin(), static_cast<long>(sound.size() / 2))->first;
  const uint64_t last = map.recordCount - 1;
  struct Case {
    const char* what;
    uint64_t first, lastRecord;  // records the fault covers
    uint64_t from, to;           // its byte range on the volume
    bool firstRecord;            // the MFT's map then comes from elsewhere
  };
  const Case cases[] = {
      {"the first record", 0, 0, PositionOf(map, 0), PositionOf(map, 0) + 512, true},
      {"a deleted file's record", middle, middle, PositionOf(map, middle, 512),
       PositionOf(map, middle, 512) + 512, false},
      {"the last record, in the last chunk", last, last, PositionOf(map, last),
       PositionOf(map, last) + map.recordSize, false},
  };
  for (const ReadFaultMode mode : Modes)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + NameOf(mode));
      SetVolumeReadFaultMode(mode);
      SetVolumeReadFaults({{c.from, c.to}});
      const Rows faulty = ScanRows(image, notes);
      SetVolumeReadFaults({});
      Rows expected;
      for (const auto& row : sound)
        if (row.first < c.first || row.first > c.lastRecord) expected.insert(row);
      if (LastScan->report.mftByPosition) {
        // Without the map, every block from the MFT's position on is taken,
        // a live file's records too: every sound row is still there.
        for (const auto& row : expected) EXPECT_EQ(faulty.count(row), expected.count(row));
      } else {
        EXPECT_EQ(faulty, expected);
      }
      EXPECT_EQ(LastScan->report.unreadableRecords,
                static_cast<int32_t>(c.lastRecord - c.first + 1));
      ASSERT_EQ(LastScan->report.unreadableRangeCount, 1);
      EXPECT_EQ(LastScan->report.unreadable[0].first, c.first);
      EXPECT_EQ(LastScan->report.unreadable[0].last, c.lastRecord);
      // mkntfs keeps a true mirror; the Windows-layout fixtures only move the
      // boot sector's mirror field, so there the scan falls back to the MFT's
      // position and the numbers the records state.
      const bool mkntfs = std::string(GetParam()).rfind("standard", 0) == 0;
      EXPECT_EQ(LastScan->report.mftFromMirror, c.firstRecord && mkntfs);
      EXPECT_EQ(LastScan->report.mftByPosition, c.firstRecord && !mkntfs);
      EXPECT_TRUE(ScanMissedRecords(LastScan->report));
      EXPECT_FALSE(LastScan->report.endedEarly);  // a short read is no end
      const std::string named =
          "Unreadable Records:      " + std::to_string(c.lastRecord - c.first + 1) +
          " (MFT records " + std::to_string(c.first) + ")\n";
      EXPECT_EQ(notes.substr(0, named.size()), named) << notes;
    }
}

TEST_P(ScanFaultTest, NamesSeveralRangesAndGoesOnToTheEnd) {
  const std::string image = ImagePath(GetParam());
  const MftMap map = MapOf(image);
  std::string notes;
  const Rows sound = ScanRows(image, notes);
  for (const ReadFaultMode mode : Modes) {
    SCOPED_TRACE(NameOf(mode));
    SetVolumeReadFaultMode(mode);
    // Records 30 to 33 in one fault, 50 in another.
    SetVolumeReadFaults({{PositionOf(map, 30), PositionOf(map, 33) + 4},
                         {PositionOf(map, 50) + 100, PositionOf(map, 50) + 101}});
    const Rows faulty = ScanRows(image, notes);
    SetVolumeReadFaults({});
    Rows expected;
    for (const auto& row : sound)
      if ((row.first < 30 || row.first > 33) && row.first != 50) expected.insert(row);
    EXPECT_EQ(faulty, expected);
    // The ranges are placed by volume position: in an MFT of several extents
    // records 30 to 33 may not be neighbours on the volume, but the fault
    // covers whatever lies between.
    EXPECT_GE(LastScan->report.unreadableRecords, 5);
    EXPECT_FALSE(LastScan->report.endedEarly);
    EXPECT_NE(notes.find("MFT records 30-33, 50)"), std::string::npos) << notes;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScanFaultTest,
                         testing::Values("standard-4k", "windows-4k", "windows-512"));

}  // namespace
