/*
 * Checks that RecoverFile writes exactly a file's data to a new output file, or fails with the
 * right reason and leaves no output behind. A test builds a catalog entry in the shared
 * TestScan(), usually over a small synthetic volume, runs the copy into a scratch directory and
 * compares the result with bytes computed apart from it. The table of run lists covers the mapping
 * from runs to clusters. The other tests cover progress and cancelling, resident data, hard links,
 * existing targets, bad indexes, free space and encryption.
 */
#include "file_recovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "synthetic_volume.h"

namespace {

// Holds absolute cluster numbers, unlike the runs of a case, whose first value is an offset from
// the run before. For a sparse range first is ignored.
struct ClusterRange {
  uint64_t first;
  uint64_t count;
  bool zeros;  // a sparse run
};

struct CopyCase {
  const char* label;
  uint32_t bytesPerSector;
  uint32_t sectorsPerCluster;
  uint64_t dataSize;
  std::vector<RunSpec> runs;
  // Left empty when recovered is false, since such a case is checked for its failure and for the
  // absence of output instead.
  std::vector<ClusterRange> expected;  // the file is these clusters, cut to dataSize
  bool recovered;
};

bool Completes(const RecoveryResult& result) { return result.outcome == RecoveryOutcome::Complete; }

// Only the catalog is reset between tests. The volume in TestScan() is not, so a test that must
// run without one resets it itself.
class RecoverFileTest : public ::testing::Test {
 protected:
  void SetUp() override { TestScan().catalog.ClearCatalog(); }
  void TearDown() override { TestScan().catalog.ClearCatalog(); }
  ScratchDirectory dir_{"copy"};
};

// Joins whole clusters and then cuts to the data size, as 8192 bytes to 5000 in the first case.
// The ranges must cover dataSize, because resize would otherwise hide the gap with zeros.
std::vector<uint8_t> ExpectedBytes(const SyntheticVolume& volume, const CopyCase& c) {
  std::vector<uint8_t> bytes;
  for (const ClusterRange& range : c.expected) {
    std::vector<uint8_t> part = range.zeros
                                    ? std::vector<uint8_t>(range.count * volume.bytesPerCluster())
                                    : volume.Clusters(range.first, range.count);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  bytes.resize(c.dataSize);
  return bytes;
}

TEST_F(RecoverFileTest, CopiesRunsCutToDataSize) {
  // clang-format off
  const CopyCase cases[] = {
      // label, bytes per sector, sectors per cluster, data size, runs,
      // the clusters the file is made of, result
      {"5000 bytes in two 4 KiB clusters", 512, 8, 5000, {{10, 2}}, {{10, 2, false}}, true},
      {"exact multiple of 1024", 512, 8, 4096, {{10, 1}}, {{10, 1, false}}, true},
      {"3072 bytes in a 4 KiB cluster", 512, 8, 3072, {{10, 1}}, {{10, 1, false}}, true},
      {"fragmented, backward offset", 512, 8, 5 * 4096 - 100, {{10, 2}, {-6, 1}, {9, 2}},
       {{10, 2, false}, {4, 1, false}, {13, 2, false}}, true},
      {"sparse run in the middle", 512, 8, 4 * 4096, {{10, 1}, {0, 2}, {5, 1}},
       {{10, 1, false}, {0, 2, true}, {15, 1, false}}, true},
      {"sparse first run", 512, 8, 2 * 4096, {{0, 1}, {12, 1}},
       {{0, 1, true}, {12, 1, false}}, true},
      {"512-byte clusters, odd runs", 512, 1, 4 * 512 + 100, {{20, 3}, {40, 2}},
       {{20, 3, false}, {60, 2, false}}, true},
      {"512-byte clusters, one cluster per run", 512, 1, 3 * 512, {{7, 1}, {2, 1}, {2, 1}},
       {{7, 1, false}, {9, 1, false}, {11, 1, false}}, true},
      {"64 KiB clusters", 512, 128, 70000, {{2, 2}}, {{2, 2, false}}, true},
      {"runs longer than one read, cut inside the last", 512, 128, 3 * 1048576 + 777,
       {{3, 20}, {30, 30}}, {{3, 20, false}, {33, 30, false}}, true},
      {"4096-byte sectors", 4096, 1, 3 * 4096 - 7, {{10, 1}, {-3, 2}},
       {{10, 1, false}, {7, 2, false}}, true},
      {"2048-byte sectors, 8 KiB clusters", 2048, 4, 9000, {{6, 2}}, {{6, 2, false}}, true},
      {"runs past the data size add nothing", 512, 8, 4096, {{10, 1}, {5, 1}},
       {{10, 1, false}}, true},
      {"run of length 0 reads nothing", 512, 8, 2 * 4096, {{10, 1}, {5, 0}, {2, 1}},
       {{10, 1, false}, {17, 1, false}}, true},
      {"non-resident, size 0, with runs", 512, 8, 0, {{10, 1}}, {}, true},
      {"non-resident, size 0, no runs", 512, 8, 0, {}, {}, true},
      {"no runs, no resident data", 512, 8, 10, {}, {}, false},
      {"runs shorter than the data size", 512, 8, 3 * 4096, {{10, 2}}, {}, false},
      {"run beyond the volume's end", 512, 8, 3 * 4096, {{10, 1}, {1000, 1}, {-995, 1}}, {}, false},
      {"run ends at the volume's end", 512, 8, 3 * 4096, {{62, 3}}, {}, false},
      {"negative first cluster", 512, 8, 4096, {{-4, 1}}, {}, false},
  };
  // clang-format on
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one catalog within this test, so SetUp alone is not enough. Each case also
    // gets its own directory and volume, as the cluster size differs.
    TestScan().catalog.ClearCatalog();
    ScratchDirectory dir("case");
    SyntheticVolume volume(dir, c.bytesPerSector, c.sectorsPerCluster, 64);
    const int entry = AppendEntry({MakeSubEntry("file.bin", c.dataSize, c.runs)});
    const std::string output = dir.File("out.bin");
    const RecoveryResult result = RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str());
    EXPECT_EQ(Completes(result), c.recovered);
    if (c.recovered) {
      EXPECT_EQ(ReadWholeFile(output), ExpectedBytes(volume, c));
    } else {
      // However the run list falls short, whether missing, too brief or outside the volume, the
      // reason is the same, and a copy that had already begun may not leave a partial file.
      EXPECT_EQ(result.failure, RecoveryFailure::RunsIncomplete);
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

// A watched copy: progress after every chunk up to the data size, and a
// cancel seen after a chunk read ends it with no output left.
class WatchLog : public OperationProgress {
 public:
  std::vector<uint64_t> done;
  uint64_t total = 0;
  size_t cancelAfter = 0;  // ask for the cancel after this many reports (0: never)

  bool CancelRequested() const override { return cancelled_; }
  void Report(const char*, int) override {}
  void CopyStep(uint64_t doneBytes, uint64_t totalBytes) override {
    done.push_back(doneBytes);
    total = totalBytes;
    // The cancel is raised from inside the report, so the copy can notice it only when it next
    // calls CancelRequested.
    if (cancelAfter != 0 && done.size() == cancelAfter) cancelled_ = true;
  }

 private:
  bool cancelled_ = false;
};

TEST_F(RecoverFileTest, WatchedCopyReportsEachChunkAndStopsOnCancel) {
  // Three reads of 1 MiB and a last one of 777 bytes.
  const uint64_t size = 3 * 1048576 + 777;
  SyntheticVolume volume(dir_, 512, 128, 64);
  const int entry = AppendEntry({MakeSubEntry("big.bin", size, {{3, 20}, {30, 30}})});
  WatchLog log;
  const std::string whole = dir_.File("whole.bin");
  EXPECT_TRUE(Completes(RecoverFile(TestScan(), entry, 0, OutputPathOf(whole).c_str(), &log)));
  // The reports are running totals, not chunk sizes, and the last one equals the data size.
  EXPECT_EQ((std::vector<uint64_t>{1048576, 2 * 1048576, 3 * 1048576, size}), log.done);
  EXPECT_EQ(size, log.total);
  EXPECT_EQ(size, std::filesystem::file_size(whole));

  // Cancelling after the third report leaves just 777 bytes to copy. Even then there may be no
  // fourth report and no output.
  for (size_t after : {size_t{1}, size_t{3}}) {
    SCOPED_TRACE(after);
    WatchLog stopped;
    stopped.cancelAfter = after;
    const std::string output = dir_.File("stopped-" + std::to_string(after) + ".bin");
    const RecoveryResult result =
        RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str(), &stopped);
    EXPECT_EQ(RecoveryOutcome::Failed, result.outcome);
    EXPECT_EQ(RecoveryFailure::Cancelled, result.failure);
    EXPECT_EQ(after, stopped.done.size());
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

TEST_F(RecoverFileTest, ResidentFileComesFromRecordWithoutVolume) {
  // A resident value lives in the MFT record. The sizes below run from an empty file to the whole
  // buffer, and the output must be cut to the size, not to the record.
  std::vector<uint8_t> resident(MftRecordSize);
  for (size_t i = 0; i < resident.size(); ++i) resident[i] = static_cast<uint8_t>(i * 5 + 3);
  TestScan().volume.reset();  // no volume: any volume read would fail
  for (uint64_t size : {0, 5, 300, 1024}) {
    SCOPED_TRACE(size);
    TestScan().catalog.ClearCatalog();
    const int entry = AppendEntry({MakeSubEntry("small.txt", size)}, resident, true);
    const std::string output = dir_.File("small-" + std::to_string(size) + ".txt");
    ASSERT_TRUE(Completes(RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str())));
    EXPECT_EQ(ReadWholeFile(output),
              std::vector<uint8_t>(resident.begin(), resident.begin() + size));
  }
}

// A hard-linked file: the record's runs sit with its second name only.
TEST_F(RecoverFileTest, EveryNameOfARecordRecoversItsData) {
  SyntheticVolume volume(dir_, 512, 8, 16);
  const int entry = AppendEntry(
      {MakeSubEntry("first-link.bin", 0), MakeSubEntry("second-link.bin", 5000, {{3, 2}})});
  // Two clusters hold 8192 bytes, cut to the 5000 that only the second name states. The first name
  // says 0 and must still give the same data.
  std::vector<uint8_t> expected = volume.Clusters(3, 2);
  expected.resize(5000);
  for (int sub : {0, 1}) {
    SCOPED_TRACE(sub);
    const std::string output = dir_.File("link-" + std::to_string(sub) + ".bin");
    ASSERT_TRUE(Completes(RecoverFile(TestScan(), entry, sub, OutputPathOf(output).c_str())));
    EXPECT_EQ(ReadWholeFile(output), expected);
  }
}

// A resident hard-linked file: the record's data attribute gave its size to
// the last name only; the first name's own size is stale in either direction.
TEST_F(RecoverFileTest, EveryNameOfAResidentRecordRecoversItsData) {
  TestScan().volume.reset();  // no volume: any volume read would fail
  const std::vector<uint8_t> hello{'h', 'e', 'l', 'l', 'o'};
  // Trusting the first name's size would give an empty file for 0 and stray bytes after the text
  // for 700. The right length is 5 for both names.
  for (uint64_t staleSize : {0, 700}) {
    SCOPED_TRACE(staleSize);
    TestScan().catalog.ClearCatalog();
    const int entry =
        AppendEntry({MakeSubEntry("first-link.txt", staleSize), MakeSubEntry("second-link.txt", 5)},
                    hello, true);
    for (int sub : {0, 1}) {
      SCOPED_TRACE(sub);
      const std::string output =
          dir_.File("link-" + std::to_string(staleSize) + "-" + std::to_string(sub) + ".txt");
      ASSERT_TRUE(Completes(RecoverFile(TestScan(), entry, sub, OutputPathOf(output).c_str())));
      EXPECT_EQ(ReadWholeFile(output), hello);
    }
  }
}

// The output is always a new file: nothing that already has the name, a
// link of any kind included, is written through or replaced.
TEST_F(RecoverFileTest, CreatesOnlyNewFilesAndLeavesWhatExists) {
  SyntheticVolume volume(dir_, 512, 8, 16);
  const int entry = AppendEntry({MakeSubEntry("f.bin", 100, {{3, 1}})});
  const std::string elsewhere = dir_.File("elsewhere.txt");
  std::filesystem::create_directory(dir_.File("sub"));
  {
    std::ofstream(dir_.File("existing.bin"), std::ios::binary) << "old";
    std::ofstream(elsewhere, std::ios::binary) << "planted";
  }
  // The failure tells a name that is taken, by a file or a directory, from a parent directory that
  // does not exist.
  struct TargetCase {
    const char* name;
    RecoveryFailure failure;
  };
  // A vector rather than an array, because the POSIX build appends its link cases below.
  std::vector<TargetCase> cases = {
      {"existing.bin", RecoveryFailure::OutputExists},
      {"sub", RecoveryFailure::OutputExists},
      {"missing/f.bin", RecoveryFailure::CannotCreateOutput},
  };
#ifndef _WIN32
  // Links need privileges on Windows; the POSIX build shows they are refused.
  std::filesystem::create_symlink(dir_.File("nowhere.txt"), dir_.File("dangling.bin"));
  // Opening this link for writing would overwrite "planted" in a file outside the chosen name. The
  // dangling link is the harder case, since a plain existence check follows it and finds nothing
  // there.
  std::filesystem::create_symlink(elsewhere, dir_.File("to-file.bin"));
  std::filesystem::create_directory_symlink(dir_.File("sub"), dir_.File("to-dir"));
  cases.push_back({"dangling.bin", RecoveryFailure::OutputExists});
  cases.push_back({"to-file.bin", RecoveryFailure::OutputExists});
  cases.push_back({"to-dir", RecoveryFailure::OutputExists});
  // 300 characters exceed the usual limit of 255 for one name. The case keeps only a pointer to
  // this string, so it must live until the loop is done.
  const std::string tooLong(300, 'n');
  cases.push_back({tooLong.c_str(), RecoveryFailure::PathTooLong});
#endif
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RecoveryResult result =
        RecoverFile(TestScan(), entry, 0, OutputPathOf(dir_.File(c.name)).c_str());
    EXPECT_EQ(result.outcome, RecoveryOutcome::Failed);
    EXPECT_EQ(result.failure, c.failure);
    // Each of these refusals must carry the system's error code too, the existing names included.
    EXPECT_NE(result.systemError, 0);
  }
  EXPECT_EQ(ReadWholeFile(dir_.File("existing.bin")), std::vector<uint8_t>({'o', 'l', 'd'}));
  // Still the 7 bytes of "planted", so nothing was written through the link.
  EXPECT_EQ(ReadWholeFile(elsewhere).size(), 7u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("sub")));
#ifndef _WIN32
  // Had the dangling link been followed, its target would exist now.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("nowhere.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("dangling.bin")));
  // The text after the colon is the system's own message for the error code, which is why it is
  // compared in the POSIX build only.
  EXPECT_EQ(DescribeRecoveryResult(RecoverFile(TestScan(), entry, 0,
                                               OutputPathOf(dir_.File("missing/f.bin")).c_str())),
            "cannot create the output file: No such file or directory");
#endif

  // The same entry recovers to an unused name, so the refusals above came from the targets and not
  // from the file.
  const RecoveryResult made =
      RecoverFile(TestScan(), entry, 0, OutputPathOf(dir_.File("new.bin")).c_str());
  EXPECT_EQ(made.outcome, RecoveryOutcome::Complete);
  EXPECT_EQ(ReadWholeFile(dir_.File("new.bin")).size(), 100u);
}

TEST_F(RecoverFileTest, NamesThatAreNoFileFailWithoutOutput) {
  SyntheticVolume volume(dir_, 512, 8, 16);
  const int entry = AppendEntry({MakeSubEntry("f.bin", 100, {{3, 1}})});
  // The catalog holds one entry with one name. The pairs try the entry just past the end and one
  // below zero, then a name far past the end, just past it and below zero.
  const std::pair<int, int> names[] = {
      {entry + 1, 0}, {-1, 0}, {entry, 3}, {entry, 1}, {entry, -1}};
  for (const auto& [e, sub] : names) {
    SCOPED_TRACE(e * 10 + sub);
    const RecoveryResult result =
        RecoverFile(TestScan(), e, sub, OutputPathOf(dir_.File("g.bin")).c_str());
    EXPECT_EQ(result.outcome, RecoveryOutcome::Failed);
    EXPECT_EQ(result.failure, RecoveryFailure::NoSuchFile);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("g.bin")));
}

// A record that claims a huge sparse file is refused by its size before a
// byte is written, not written until the target is full.
TEST_F(RecoverFileTest, FileLargerThanTheFreeSpaceIsRefusedBeforeWriting) {
  SyntheticVolume volume(dir_, 512, 8, 16);
  const uint64_t tebibyte = 1ull << 40;
  const std::filesystem::space_info space = std::filesystem::space(dir_.path());
  // Without this condition the copy would not be refused for its size, and the test would prove
  // nothing.
  ASSERT_LT(space.available, tebibyte) << "the test needs a target with less than 1 TiB free";
  // The run covers 2^28 clusters of 4096 bytes, exactly 1 TiB, so it is not too short for the
  // size. It also runs far past the 16-cluster volume, so getting NotEnoughSpace and not
  // RunsIncomplete shows that the space is checked first.
  const int entry = AppendEntry({MakeSubEntry("huge.bin", tebibyte, {{3, 1u << 28}})});
  const std::string output = dir_.File("huge.bin");
  const RecoveryResult result = RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str());
  EXPECT_EQ(result.outcome, RecoveryOutcome::Failed);
  EXPECT_EQ(result.failure, RecoveryFailure::NotEnoughSpace);
  EXPECT_EQ(DescribeRecoveryResult(result), "not enough free space on the target");
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(RecoverFileTest, EncryptedDataIsRefused) {
  SyntheticVolume volume(dir_, 512, 8, 16);
  CatalogEntryBuilder builder;
  builder.AddName("secret.doc", 5000);
  // The two clusters exist and cover the 5000 bytes, so the flag set below is the only reason for
  // a refusal.
  builder.Runs({{3, 2}});
  // Here the entry is appended directly to the catalog, so room for it has to be made first.
  EnsureCatalogRoom();
  EntryDraft record = builder.Entry();
  record.dataFlags = DataEncrypted;
  ASSERT_TRUE(TestScan().catalog.AppendCatalogEntry(record));
  const std::string output = dir_.File("secret.doc");
  // The new entry is the last one, so its index is the count less one.
  const RecoveryResult result = RecoverFile(TestScan(), TestScan().catalog.CatalogCount() - 1, 0,
                                            OutputPathOf(output).c_str());
  EXPECT_EQ(result.outcome, RecoveryOutcome::Failed);
  EXPECT_EQ(result.failure, RecoveryFailure::Encrypted);
  EXPECT_EQ(DescribeRecoveryResult(result), "the file is encrypted (EFS) and cannot be decrypted");
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
