// Prints what the MFT map and the data-run reader make of an image, for the
// test that holds them against the image's manifest:
//   map RECORD_SIZE CLUSTER_SIZE DATA_SIZE RECORD_COUNT EXTENTS FROM_MIRROR
//   misplaced N          (records stating another number than where they were read)
//   record N SEQ FLAGS STATUS DATA_SIZE RESIDENT LCN:CLUSTERS ...
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "byte_reader.h"
#include "data_runs.h"
#include "mft_map.h"
#include "mft_record.h"
#include "volume.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mft-probe IMAGE\n");
    return 2;
  }
  VolumeHandle volume;
  if (!OpenVolumeFile(argv[1], volume)) return 2;
  MftMap map;
  if (!LoadMftMap(volume, map)) {
    std::printf("no map\n");
    return 1;
  }
  std::printf("map %u %u %" PRIu64 " %" PRIu64 " %zu %d\n", map.recordSize, map.bytesPerCluster,
              map.dataSize, map.recordCount, map.extents.size(), map.fromMirror ? 1 : 0);
  std::vector<uint8_t> buffer(MaxMftRecordSize);
  uint64_t misplaced = 0;
  for (uint64_t number = 0; number < map.recordCount; ++number) {
    if (!ReadMftRecord(volume, map, number, buffer.data())) continue;
    ByteReader bytes(buffer.data(), map.recordSize);
    RecordHeader header;
    if (!DecodeRecordHeader(bytes, header)) continue;
    // mkntfs leaves the number 0 in the reserved records it formats unused.
    if (header.recordNumber != 0 && header.recordNumber != number) ++misplaced;
    if (header.baseReference != 0) continue;
    const FileDataRuns runs =
        ReadFileDataRuns(volume, map, number, header.sequenceNumber, header.flags);
    std::printf("record %" PRIu64 " %u %u %d %" PRIu64 " %d", number, header.sequenceNumber,
                header.flags, static_cast<int>(runs.status), runs.dataSize, runs.resident ? 1 : 0);
    for (const ClusterRun& run : runs.runs)
      std::printf(" %" PRId64 ":%" PRIu64, run.lcn, run.clusters);
    std::printf("\n");
  }
  std::printf("misplaced %" PRIu64 "\n", misplaced);
  CloseVolume(volume);
  return 0;
}
