/*
 * Checks that a decoded NTFS boot sector is recognised by its first four OEM bytes alone, and that
 * byte offsets derived from its cluster numbers do not wrap at 32 bits.
 */
#include "boot_sector.h"

#include <gtest/gtest.h>

#include <cstring>

#include "record_builder.h"

namespace {

BootSector BootOf(const char* oem, uint16_t bytesPerSector, uint8_t sectorsPerCluster,
                  uint64_t mftCluster, uint64_t mirrorCluster) {
  ImageBuilder image(bytesPerSector, sectorsPerCluster, mftCluster, mirrorCluster);
  // The OEM id takes 8 bytes from offset 3, so the string passed in must have at least 8
  // characters.
  std::memcpy(image.BootSector().data() + 3, oem, 8);
  return DecodeBootSector(image.BootSector().data());
}

TEST(BootSectorTest, TestsOnlyTheFirstFourBytesOfTheOemId) {
  struct Case {
    const char oem[9];
    bool ntfs;
  };
  const Case cases[] = {
      {"NTFS    ", true},  {"NTFSxyz!", true},  {"MSDOS5.0", false},
      {"ntfs    ", false}, {"NTF     ", false}, {"XTFS    ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNtfs(BootOf(c.oem, 512, 8, 4, 8)), c.ntfs) << c.oem;
  // The 55 AA signature is not tested.
  ImageBuilder unsigned_(512, 8, 4, 8);
  unsigned_.BootSector()[510] = 0;
  unsigned_.BootSector()[511] = 0;
  EXPECT_TRUE(IsNtfs(DecodeBootSector(unsigned_.BootSector().data())));
}

TEST(BootSectorTest, ComputesOffsetsIn64Bits) {
  BootSector boot = BootOf("NTFS    ", 512, 8, 786432, 2);
  EXPECT_EQ(BytesPerClusterOf(boot), 4096u);
  EXPECT_EQ(MftOffset(boot), 3221225472u);
  EXPECT_EQ(MirrorOffset(boot), 8192u);
  // The mirror's cluster number is itself past 32 bits here, so both it and its product with
  // 524288 (4096 * 128) need 64 bits.
  BootSector far = BootOf("NTFS    ", 4096, 128, 4, (uint64_t{1} << 32) + 3);
  EXPECT_EQ(BytesPerClusterOf(far), 524288u);
  EXPECT_EQ(MirrorOffset(far), ((uint64_t{1} << 32) + 3) * 524288u);
}

}  // namespace
