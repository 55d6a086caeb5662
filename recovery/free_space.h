// The clusters the search may look at: free in the volume's $Bitmap and not
// claimed by the runs of a deleted file the scan catalogued (those are
// recovered through their records).
#pragma once

#include <cstdint>
#include <vector>

#include "mft_map.h"
#include "volume.h"

struct ClusterRange {
  uint64_t first;
  uint64_t count;
};

class FreeSpaceMap {
 public:
  // One bit per cluster as $Bitmap holds them (set: in use); clusters past
  // the bitmap's bytes count as in use.
  void Assign(std::vector<uint8_t> bitmap, uint64_t clusterCount);
  // Takes clusters away from the free space (clipped to the volume).
  void Claim(uint64_t first, uint64_t count);

  uint64_t ClusterCount() const { return clusterCount_; }
  uint64_t FreeClusters() const { return free_; }
  bool IsFree(uint64_t cluster) const;
  // The run of free clusters that starts at or after from; false when none.
  bool NextFreeRun(uint64_t from, ClusterRange& run) const;

 private:
  std::vector<uint8_t> bits_;
  uint64_t clusterCount_ = 0;
  uint64_t free_ = 0;
};

enum class FreeSpaceStatus { Ok, NoMft, NoBitmap, Unreadable };

// Reads $Bitmap (MFT record 6) through the MFT map and fills space from it
// for the volume's clusterCount clusters. Cluster 0, the boot sector, is
// never free.
FreeSpaceStatus LoadFreeSpace(VolumeHandle volume, const MftMap& map, uint64_t clusterCount,
                              FreeSpaceMap& space);
