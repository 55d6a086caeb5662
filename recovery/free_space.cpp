/*
 * Turns the volume's cluster bitmap into a map of free clusters that can be queried and shrunk.
 * LoadFreeSpace reads the bitmap's MFT record, takes the bytes from the record itself or through
 * ReadRuns, and hands them to Assign, which counts the clear bits once. Claim then sets further
 * bits and lowers that count, so IsFree and NextFreeRun see claimed clusters as in use. Claims
 * must follow Assign, which replaces all the bits.
 */
#include "free_space.h"

#include <algorithm>

#include "byte_reader.h"
#include "data_runs.h"
#include "mft_record.h"
#include "ntfs_layout.h"

namespace {

constexpr uint64_t BitmapRecord = 6;
constexpr uint32_t BitmapReadSize = 1u << 20;

uint64_t CountFree(const std::vector<uint8_t>& bits, uint64_t clusters) {
  uint64_t used = 0;
  const uint64_t whole = clusters / 8;
  for (uint64_t i = 0; i < whole; ++i) used += static_cast<uint64_t>(__builtin_popcount(bits[i]));
  // Bits past the last cluster must not count: with 20 clusters, two bytes go through the popcount
  // and only bits 0 to 3 of the third are tested here.
  for (uint64_t c = whole * 8; c < clusters; ++c) used += (bits[c / 8] >> (c % 8)) & 1;
  return clusters - used;
}

// The bitmap's bytes from its runs, in 1 MiB reads.
bool ReadRuns(VolumeHandle volume, const MftMap& map, const FileDataRuns& runs,
              std::vector<uint8_t>& out) {
  const uint64_t size = runs.dataSize;
  // Bytes that no run covers stay 0xFF, so clusters whose state was not read count as in use.
  out.assign(static_cast<size_t>(size), 0xFF);
  for (const ClusterRun& run : runs.runs) {
    const uint64_t from = run.vcn * map.bytesPerCluster;
    if (from >= size) break;
    // A run's last cluster may reach past dataSize; the cut keeps the read inside out.
    const uint64_t bytes = std::min(size - from, run.clusters * map.bytesPerCluster);
    // A bitmap has no holes; the clusters of one stay in use.
    if (run.lcn < 0) continue;
    for (uint64_t done = 0; done < bytes;) {
      const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(bytes - done, BitmapReadSize));
      const uint64_t position = static_cast<uint64_t>(run.lcn) * map.bytesPerCluster + done;
      if (!ReadVolumeBytes(volume, map.bytesPerSector, position, out.data() + from + done, take))
        return false;
      done += take;
    }
  }
  return true;
}

}  // namespace

void FreeSpaceMap::Assign(std::vector<uint8_t> bitmap, uint64_t clusterCount) {
  const uint64_t bytes = (clusterCount + 7) / 8;
  if (bitmap.size() < bytes) bitmap.resize(static_cast<size_t>(bytes), 0xFF);
  bits_ = std::move(bitmap);
  clusterCount_ = clusterCount;
  if (clusterCount_ > 0) bits_[0] |= 1;  // the boot sector
  free_ = CountFree(bits_, clusterCount_);
}

void FreeSpaceMap::Claim(uint64_t first, uint64_t count) {
  if (first >= clusterCount_) return;
  // Clipping count before the addition keeps the sum from overflowing: with 100 clusters, first 90
  // and count 50 give end 100.
  const uint64_t end = first + std::min(count, clusterCount_ - first);
  for (uint64_t c = first; c < end; ++c) {
    uint8_t& byte = bits_[c / 8];
    const uint8_t bit = static_cast<uint8_t>(1u << (c % 8));
    // Only a clear bit lowers free_, so overlapping claims are not subtracted twice.
    if ((byte & bit) == 0) --free_;
    byte |= bit;
  }
}

bool FreeSpaceMap::IsFree(uint64_t cluster) const {
  return cluster < clusterCount_ && ((bits_[cluster / 8] >> (cluster % 8)) & 1) == 0;
}

bool FreeSpaceMap::NextFreeRun(uint64_t from, ClusterRange& run) const {
  uint64_t c = from;
  // Whole bytes in use are passed over at once.
  while (c < clusterCount_) {
    // The jump can carry c past the last cluster, which the check after the loop catches.
    if (c % 8 == 0 && bits_[c / 8] == 0xFF) {
      c += 8;
      continue;
    }
    if (IsFree(c)) break;
    ++c;
  }
  if (c >= clusterCount_) return false;
  uint64_t end = c;
  while (end < clusterCount_) {
    // Padding bits after the last cluster may be clear, so a whole-byte step is taken only if it
    // ends within the volume; IsFree settles the rest.
    if (end % 8 == 0 && bits_[end / 8] == 0 && end + 8 <= clusterCount_) {
      end += 8;
      continue;
    }
    if (!IsFree(end)) break;
    ++end;
  }
  run = {c, end - c};
  return true;
}

FreeSpaceStatus LoadFreeSpace(VolumeHandle volume, const MftMap& map, uint64_t clusterCount,
                              FreeSpaceMap& space) {
  if (map.bytesPerCluster == 0 || map.recordSize == 0) return FreeSpaceStatus::NoMft;
  std::vector<uint8_t> record(MaxMftRecordSize);
  const uint32_t sound = ReadMftRecord(volume, map, BitmapRecord, record.data());
  RecordHeader header;
  if (sound == 0 || !DecodeRecordHeader(ByteReader(record.data(), sound), header))
    return FreeSpaceStatus::NoBitmap;
  const FileDataRuns runs =
      ReadFileDataRuns(volume, map, BitmapRecord, header.sequenceNumber, header.flags);
  if (runs.status != DataRunsStatus::Ok || (header.flags & RecordInUse) == 0)
    return FreeSpaceStatus::NoBitmap;
  std::vector<uint8_t> bits;
  if (runs.resident) {
    bits = runs.residentBytes;
  } else if (runs.flags != 0 || !ReadRuns(volume, map, runs, bits)) {
    // A compressed or sparse bitmap is no bitmap NTFS writes.
    return runs.flags != 0 ? FreeSpaceStatus::NoBitmap : FreeSpaceStatus::Unreadable;
  }
  space.Assign(std::move(bits), clusterCount);
  return FreeSpaceStatus::Ok;
}
