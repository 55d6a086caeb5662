// A write of the output file that fails: POSIX only, where a file-size limit
// makes the writes past it fail.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "file_recovery.h"
#include "synthetic_volume.h"

namespace {

// The process may write no more than limit bytes into any file while alive.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_;
  void (*previousHandler_)(int);
};

TEST(RecoverFileWrite, FailingWriteDeletesOutput) {
  TestScan().catalog.ClearCatalog();
  ScratchDirectory dir("write");
  SyntheticVolume volume(dir, 512, 8, 16);
  std::vector<uint8_t> resident(MftRecordSize, 'r');
  const int large = AppendEntry({MakeSubEntry("large.bin", 3 * 4096, {{2, 3}})});
  const int small = AppendEntry({MakeSubEntry("small.bin", 700)}, resident, true);
  for (int entry : {large, small}) {
    SCOPED_TRACE(entry);
    const std::string output = dir.File("out.bin");
    RecoveryResult result;
    {
      FileSizeLimit limit(600);
      result = RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str());
    }
    EXPECT_EQ(result.outcome, RecoveryOutcome::Failed);
    EXPECT_EQ(result.failure, RecoveryFailure::WriteFailed);
    EXPECT_EQ(result.systemError, EFBIG);
    EXPECT_EQ(DescribeRecoveryResult(result),
              "writing the output file failed; the partial file was removed: File too large");
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

}  // namespace
