// The copy on real NTFS images of the recovery set: complete runs read again
// from the MFT, refusals with their reasons, and bad sectors at the first, a
// middle and the last cluster of one- and many-run files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boot_sector.h"
#include "catalog.h"
#include "directory_paths.h"
#include "file_data.h"
#include "file_recovery.h"
#include "file_runs.h"
#include "mft_map.h"
#include "mft_scan.h"
#include "recovery_analysis.h"
#include "synthetic_volume.h"
#include "volume.h"
#include "volume_fault.h"

namespace {

struct Found {
  int entry = -1;
  int sub = -1;
};

class FixtureCopyTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    image_ = std::string(TORVELLIN_FIXTURE_DIR) + "/" + GetParam() + ".img";
    ASSERT_TRUE(std::filesystem::exists(image_)) << image_;
    FILE* sink = std::fopen("/dev/null", "w");
    ScanOptions options;
    options.output = sink;
    UseScan(ScanVolumeFile(image_.c_str(), 'C', options));
    std::fclose(sink);
    ASSERT_EQ(TestScan().Status(), 0);
  }
  void TearDown() override {
    SetVolumeReadFaults({});
    UseScan(std::unique_ptr<ScanResult>(new ScanResult));
  }

  Found Find(const std::string& name) const {
    for (int e = 0; e < TestScan().catalog.CatalogCount(); ++e)
      for (int s = 0; s < TestScan().catalog.Catalog()[e].subEntryCount; ++s)
        if (name ==
            Utf8Of(TestScan().catalog.NameText(TestScan().catalog.Catalog()[e].subEntries[s])))
          return {e, s};
    return {};
  }

  std::string image_;
  ScratchDirectory dir_{"fixture"};
};

TEST_P(FixtureCopyTest, RunsComeFromTheMftAndRefusalsSayWhy) {
  struct Case {
    const char* name;
    RecoveryFailure failure;  // None: recovered whole
    size_t runs;              // the complete run list read again, 0 when refused
  } cases[] = {
      {"plain.txt", RecoveryFailure::None, 1},
      {"runs-60.bin", RecoveryFailure::None, 60},
      {"runs-300.bin", RecoveryFailure::None, 300},
      {"runs-1000.bin", RecoveryFailure::None, 1000},
      {"läufe-300.bin", RecoveryFailure::None, 300},
      {"secret.docx", RecoveryFailure::Encrypted, 0},
      {"runs-cut.bin", RecoveryFailure::ExtensionRecordReused, 0},
  };
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Found file = Find(c.name);
    if (file.entry < 0) continue;  // too large for this image's clusters
    ++tried;
    const std::string output = dir_.File(std::string("out-") + c.name);
    const RecoveryResult result =
        RecoverFile(TestScan(), file.entry, file.sub, OutputPathOf(output).c_str());
    if (c.failure != RecoveryFailure::None) {
      EXPECT_EQ(result.outcome, RecoveryOutcome::Failed);
      EXPECT_EQ(result.failure, c.failure);
      EXPECT_FALSE(std::filesystem::exists(output));
      continue;
    }
    EXPECT_EQ(result.outcome, RecoveryOutcome::Complete);
    FileLayout layout{};
    RecoveryFailure failure;
    LayoutSource source = LayoutSource::Catalogue;
    ASSERT_TRUE(RecoveryLayout(TestScan(), file.entry, file.sub, layout, failure, &source));
    EXPECT_EQ(source, LayoutSource::Mft);
    EXPECT_EQ(layout.extents.size(), c.runs);
    EXPECT_EQ(std::filesystem::file_size(output), layout.dataSize);
  }
  EXPECT_GE(tried, 4);
}

// A record that is not the catalogued one any more (another sequence number,
// none of its names) gives no runs: the catalogue's are the best there are,
// and a file whose runs went on in extension records cannot be had whole.
TEST_P(FixtureCopyTest, ARecordThatChangedFallsBackToTheCatalogue) {
  const Found few = Find("runs-60.bin");
  const Found many = Find("runs-300.bin");
  ASSERT_GE(few.entry, 0);
  struct Change {
    const char* label;
    void (*apply)(DeletedFileCatalog&, int entry, int sub);
  } changes[] = {
      {"sequence number",
       [](DeletedFileCatalog& c, int entry, int) { ++c.Catalog()[entry].sequenceNumber; }},
      // The name of another file, which the record does not hold.
      {"name",
       [](DeletedFileCatalog& c, int entry, int sub) {
         SubEntry& renamed = c.Catalog()[entry].subEntries[sub];
         for (int e = 0; e < c.CatalogCount(); ++e) {
           const SubEntry& other = c.Catalog()[e].subEntries[0];
           const NameString name = c.NameText(other);
           if (name == u"runs-60.bin" || name == u"runs-300.bin") continue;
           renamed.nameAt = other.nameAt;
           renamed.narrowName = other.narrowName;
           return;
         }
         FAIL() << "no other name";
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    SetUp();
    for (const Found& file : {few, many}) {
      if (file.entry < 0) continue;
      change.apply(TestScan().catalog, file.entry, file.sub);
      FileLayout layout{};
      RecoveryFailure failure;
      LayoutSource source = LayoutSource::Mft;
      ASSERT_TRUE(RecoveryLayout(TestScan(), file.entry, file.sub, layout, failure, &source));
      EXPECT_EQ(source, LayoutSource::Catalogue);
      EXPECT_EQ(layout.extents.size(),
                static_cast<size_t>(
                    TestScan().catalog.Catalog()[file.entry].subEntries[file.sub].runCount));
    }
    const std::string output = dir_.File(std::string("fallback-") + change.label);
    EXPECT_EQ(RecoverFile(TestScan(), few.entry, few.sub, OutputPathOf(output).c_str()).outcome,
              RecoveryOutcome::Complete);
    if (many.entry >= 0 &&
        TestScan().catalog.Catalog()[many.entry].subEntries[many.sub].runCount < 300) {
      const RecoveryResult cut =
          RecoverFile(TestScan(), many.entry, many.sub, OutputPathOf(output + "-300").c_str());
      EXPECT_EQ(cut.failure, RecoveryFailure::RunsIncomplete);
    }
  }
}

// The volume byte where byte offset of the file lies.
uint64_t VolumeByteOf(const FileLayout& layout, uint64_t offset) {
  const uint64_t cluster = TestScan().volume->VolumeGeometry().BytesPerCluster;
  for (const FileExtent& extent : layout.extents)
    if (offset / cluster < extent.vcn + extent.clusters)
      return static_cast<uint64_t>(extent.lcn) * cluster + (offset - extent.vcn * cluster);
  ADD_FAILURE() << "offset past the runs";
  return 0;
}

TEST_P(FixtureCopyTest, BadSectorsBecomeZerosInTheirPlace) {
  const uint64_t sector = TestScan().volume->VolumeGeometry().BytesPerSector;
  const uint64_t cluster = TestScan().volume->VolumeGeometry().BytesPerCluster;
  for (const char* name : {"plain.txt", "runs-60.bin"}) {
    SCOPED_TRACE(name);
    const Found file = Find(name);
    ASSERT_GE(file.entry, 0);
    FileLayout layout{};
    RecoveryFailure failure;
    ASSERT_TRUE(RecoveryLayout(TestScan(), file.entry, file.sub, layout, failure));
    const std::string clean = dir_.File(std::string("clean-") + name);
    ASSERT_EQ(RecoverFile(TestScan(), file.entry, file.sub, OutputPathOf(clean).c_str()).outcome,
              RecoveryOutcome::Complete);
    const std::vector<uint8_t> whole = ReadWholeFile(clean);
    const uint64_t clusters = (layout.dataSize + cluster - 1) / cluster;
    const std::pair<const char*, uint64_t> places[] = {
        {"first cluster", 0},
        {"a middle cluster", (clusters / 2) * cluster + sector},
        {"last cluster", (clusters - 1) * cluster},
    };
    for (const auto& [label, offset] : places) {
      SCOPED_TRACE(label);
      const uint64_t at = VolumeByteOf(layout, offset);
      SetVolumeReadFaults({{at, at + sector}});
      const std::string damaged = dir_.File(std::string("bad-") + label + "-" + name);
      const RecoveryResult result =
          RecoverFile(TestScan(), file.entry, file.sub, OutputPathOf(damaged).c_str());
      SetVolumeReadFaults({});
      std::vector<uint8_t> expected = whole;
      uint64_t zeroed = 0;
      for (uint64_t i = offset; i < offset + sector && i < expected.size(); ++i, ++zeroed)
        expected[i] = 0;
      EXPECT_EQ(result.outcome, RecoveryOutcome::Incomplete);
      EXPECT_EQ(result.unreadableBytes, zeroed);
      EXPECT_EQ(ReadWholeFile(damaged), expected);
    }
  }
}

// The analysis judges a compressed file on its decompressed header; a bad
// sector where that header lies leaves the file unjudged.
TEST_P(FixtureCopyTest, AnalysisJudgesTheRealFirstBytesOrLeavesThemUnjudged) {
  const Found pdf = Find("compressed-report.pdf");
  // NTFS compresses no file on clusters above 4 KiB: those images hold none.
  if (TestScan().volume->VolumeGeometry().BytesPerCluster > 4096) {
    EXPECT_LT(pdf.entry, 0);
    return;
  }
  ASSERT_GE(pdf.entry, 0) << "no compressed-report.pdf in " << image_;
  AnalyseRecoveryStatus(TestScan(), nullptr);
  EXPECT_EQ(TestScan().catalog.Catalog()[pdf.entry].subEntries[pdf.sub].RecoveryStatus,
            StatusIntact);
  FileLayout layout{};
  RecoveryFailure failure;
  ASSERT_TRUE(RecoveryLayout(TestScan(), pdf.entry, pdf.sub, layout, failure));
  const uint64_t first = static_cast<uint64_t>(layout.extents.front().lcn) *
                         TestScan().volume->VolumeGeometry().BytesPerCluster;
  SetVolumeReadFaults({{first, first + TestScan().volume->VolumeGeometry().BytesPerSector}});
  AnalyseRecoveryStatus(TestScan(), nullptr);
  SetVolumeReadFaults({});
  EXPECT_EQ(TestScan().catalog.Catalog()[pdf.entry].subEntries[pdf.sub].RecoveryStatus,
            StatusNotAnalysed);
}

// A record whose second sector fails its fix-up reads as zeros from there
// on. When the $DATA attribute runs into that sector, its sizes and runs are
// gone: the file cannot be had, and must not come back as an empty file
// that counts as recovered. On the sound image the same file comes back.
TEST(TornRecordTest, DataPastTheSoundSectorIsNotTakenForAnEmptyFile) {
  const std::string source = std::string(TORVELLIN_FIXTURE_DIR) + "/standard-4k.img";
  ASSERT_TRUE(std::filesystem::exists(source)) << source;
  ScratchDirectory dir("torn");
  const std::string image = dir.File("torn.img");
  std::filesystem::copy_file(source, image);
  const char* name = "Quarterly Report 2024.docx";
  FILE* sink = std::fopen("/dev/null", "w");
  ScanOptions options;
  options.output = sink;
  struct Case {
    bool torn;
    RecoveryOutcome outcome;
    RecoveryFailure failure;
  } cases[] = {{false, RecoveryOutcome::Complete, RecoveryFailure::None},
               {true, RecoveryOutcome::Failed, RecoveryFailure::RunsIncomplete}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.torn ? "torn" : "sound");
    UseScan(ScanVolumeFile(image.c_str(), 'C', options));
    ASSERT_EQ(TestScan().Status(), 0);
    int entry = -1;
    for (int e = 0; e < TestScan().catalog.CatalogCount() && entry < 0; ++e)
      if (Utf8Of(TestScan().catalog.NameText(TestScan().catalog.Catalog()[e].subEntries[0])) ==
          name)
        entry = e;
    ASSERT_GE(entry, 0);
    const SubEntry& file = TestScan().catalog.Catalog()[entry].subEntries[0];
    // The scan, which stops at the sound bytes, sees no runs either.
    EXPECT_EQ(file.runCount == 0, c.torn);
    const std::string output = dir.File(c.torn ? "out-torn" : "out-sound");
    const RecoveryResult result = RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str());
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(std::filesystem::exists(output), !c.torn);
    if (!c.torn) {
      EXPECT_EQ(std::filesystem::file_size(output), file.dataSize);
      // Tear the record for the next case: its second sector becomes zeros.
      VolumeHandle volume;
      ASSERT_TRUE(OpenVolumeFile(image.c_str(), volume));
      MftMap map;
      ASSERT_TRUE(LoadMftMap(volume, map));
      CloseVolume(volume);
      uint64_t position = 0, contiguous = 0;
      ASSERT_TRUE(
          MftBytePosition(map, (file.ownRecord * map.recordSize) + 512, position, contiguous));
      std::fstream spoil(image, std::ios::in | std::ios::out | std::ios::binary);
      spoil.seekp(static_cast<std::streamoff>(position));
      const std::vector<char> zeros(512, 0);
      spoil.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
      ASSERT_TRUE(spoil.good());
    }
  }
  std::fclose(sink);
  UseScan(std::unique_ptr<ScanResult>(new ScanResult));
}

// The bytes of every whole-recovered file of scan up to 256 KiB, by
// "TableID:SubID"; when other is given, a file of it is recovered between
// any two of scan's.
std::map<std::string, std::vector<uint8_t>> RecoverEveryFile(const ScanResult& scan,
                                                             const ScanResult* other,
                                                             const ScratchDirectory& dir,
                                                             const std::string& tag) {
  std::map<std::string, std::vector<uint8_t>> files;
  const DeletedFileCatalog& catalog = scan.catalog;
  for (int e = 0; e < catalog.CatalogCount(); ++e) {
    for (int s = 0; s < catalog.Catalog()[e].subEntryCount; ++s) {
      if (DataHolderOf(catalog.Catalog()[e], s).dataSize > 256 * 1024) continue;
      const std::string key = std::to_string(e) + ":" + std::to_string(s);
      const std::string output = dir.File(tag + "-" + std::to_string(e) + "-" + std::to_string(s));
      if (RecoverFile(scan, e, s, OutputPathOf(output).c_str()).outcome ==
          RecoveryOutcome::Complete)
        files[key] = ReadWholeFile(output);
      std::filesystem::remove(output);
      if (other != nullptr && e < other->catalog.CatalogCount()) {
        const std::string between = dir.File(tag + "-other");
        if (DataHolderOf(other->catalog.Catalog()[e], 0).dataSize <= 256 * 1024)
          RecoverFile(*other, e, 0, OutputPathOf(between).c_str());
        std::filesystem::remove(between);
      }
    }
  }
  return files;
}

// Two scans live side by side, each with its own open volume, geometry, MFT
// map and catalogue: files recovered from both in turn come out as they do
// when each volume is the only one.
TEST(TwoVolumesTest, TwoImagesScannedAtOnceRecoverAsEachAlone) {
  const std::string images[2] = {std::string(TORVELLIN_FIXTURE_DIR) + "/recovery-512.img",
                                 std::string(TORVELLIN_FIXTURE_DIR) + "/recovery-4k.img"};
  FILE* sink = std::fopen("/dev/null", "w");
  ScanOptions options;
  options.output = sink;
  ScratchDirectory dir("two-volumes");
  std::map<std::string, std::vector<uint8_t>> alone[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(std::filesystem::exists(images[i])) << images[i];
    const std::unique_ptr<ScanResult> scan = ScanVolumeFile(images[i].c_str(), 'D', options);
    ASSERT_EQ(scan->Status(), 0);
    alone[i] = RecoverEveryFile(*scan, nullptr, dir, "alone");
    ASSERT_GE(alone[i].size(), 5u);
  }
  std::unique_ptr<ScanResult> both[2] = {ScanVolumeFile(images[0].c_str(), 'D', options),
                                         ScanVolumeFile(images[1].c_str(), 'E', options)};
  std::fclose(sink);
  ASSERT_EQ(both[0]->Status(), 0);
  ASSERT_EQ(both[1]->Status(), 0);
  EXPECT_EQ(both[0]->volume->VolumeGeometry().BytesPerCluster, 512u);
  EXPECT_EQ(both[1]->volume->VolumeGeometry().BytesPerCluster, 4096u);
  EXPECT_EQ(both[0]->ScanDriveLetter(), 'D');
  EXPECT_EQ(both[1]->ScanDriveLetter(), 'E');
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(images[i]);
    EXPECT_EQ(RecoverEveryFile(*both[i], both[1 - i].get(), dir, "both"), alone[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Images, FixtureCopyTest,
                         ::testing::Values("recovery-512", "recovery-4k", "recovery-windows-4k",
                                           "recovery-64k", "recovery-sector4k"));

}  // namespace
