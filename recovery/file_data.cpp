#include "file_data.h"

#include <algorithm>
#include <cstring>

#include "boot_sector.h"
#include "file_signatures.h"
#include "lznt1.h"
#include "stretch_reads.h"

const SubEntry& DataHolderOf(const CatalogEntry& record, int sub) {
  const SubEntry& named = record.subEntries[sub];
  if (named.runCount > 0) return named;
  const int count = record.subEntryCount;
  // Resident data goes to the last name, the one before the data attribute;
  // its size is the data's, while another name's own size may be stale.
  if (record.isResident) return count > 0 ? record.subEntries[count - 1] : named;
  for (int i = 0; i < count; ++i)
    if (record.subEntries[i].runCount > 0) return record.subEntries[i];
  return named;
}

namespace {

// Compression units larger than this are no units any writer makes: the
// reader refuses them rather than allocate for a damaged record.
constexpr uint64_t MaxUnitBytes = 64ull << 20;

// The part of [offset, offset + size) of the file that lies below countEnd.
uint64_t CountedBytes(uint64_t offset, uint64_t size, uint64_t countEnd) {
  if (offset >= countEnd) return 0;
  return std::min(size, countEnd - offset);
}

// The extent that holds cluster vcn, or nullptr when none does.
const FileExtent* ExtentAt(const FileLayout& layout, uint64_t vcn) {
  const auto& extents = layout.extents;
  auto it = std::upper_bound(extents.begin(), extents.end(), vcn,
                             [](uint64_t v, const FileExtent& e) { return v < e.vcn; });
  if (it == extents.begin()) return nullptr;
  --it;
  return vcn < it->vcn + it->clusters ? &*it : nullptr;
}

struct UnitMakeup {
  uint64_t stored;  // clusters on the volume
  uint64_t sparse;  // clusters given as sparse
};

UnitMakeup MakeupOf(const FileLayout& layout, uint64_t firstVcn, uint64_t clusters) {
  UnitMakeup makeup{0, 0};
  const uint64_t end = firstVcn + clusters;
  for (uint64_t vcn = firstVcn; vcn < end;) {
    const FileExtent* extent = ExtentAt(layout, vcn);
    if (extent == nullptr) break;  // the runs end inside the unit
    const uint64_t n = std::min(end, extent->vcn + extent->clusters) - vcn;
    (extent->lcn == SparseCluster ? makeup.sparse : makeup.stored) += n;
    vcn += n;
  }
  return makeup;
}

}  // namespace

FileDataReader::FileDataReader(const FileLayout& layout, const ScannedVolume& volume,
                               StretchReads* stretch)
    : layout_(layout),
      volume_(volume.Handle()),
      stretch_(stretch),
      bytesPerCluster_(volume.VolumeGeometry().BytesPerCluster),
      sectorSize_(volume.VolumeGeometry().BytesPerSector >= 512
                      ? volume.VolumeGeometry().BytesPerSector
                      : 512) {
  // A compression unit of 0 clusters is how a writer says the data is not
  // compressed after all.
  if ((layout.dataFlags & DataCompressed) == 0 || layout.compressionUnitShift == 0) return;
  if (layout.compressionUnitShift > 16 || bytesPerCluster_ == 0 ||
      (bytesPerCluster_ << layout.compressionUnitShift) > MaxUnitBytes) {
    usable_ = false;
    return;
  }
  unitClusters_ = 1ull << layout.compressionUnitShift;
  const uint64_t unitBytes = unitClusters_ * bytesPerCluster_;
  stored_.reset(new uint8_t[unitBytes]);
  decoded_.reset(new uint8_t[unitBytes]);
}

void FileDataReader::Read(uint64_t offset, uint8_t* out, uint64_t size, uint64_t countEnd,
                          DataReadStats& stats) {
  if (!usable_ || bytesPerCluster_ == 0) return;
  // Past the initialized size NTFS reads zeros, whatever the clusters hold;
  // they are not read, and a bad sector there loses nothing. Reads stay
  // whole sectors; the bytes read past the limit are zeroed after.
  const uint64_t valid = layout_.initializedSize;
  const uint64_t validHere = offset >= valid ? 0 : std::min(size, valid - offset);
  const uint64_t readSize =
      std::min(size, (validHere + sectorSize_ - 1) / sectorSize_ * sectorSize_);
  if (readSize > 0) ReadValid(offset, out, readSize, std::min(countEnd, valid), stats);
  std::memset(out + validHere, 0, size - validHere);
}

void FileDataReader::ReadValid(uint64_t offset, uint8_t* out, uint64_t size, uint64_t countEnd,
                               DataReadStats& stats) {
  if (unitClusters_ == 0) {
    ReadPlain(offset, out, size, countEnd, stats);
    return;
  }
  const uint64_t unitBytes = unitClusters_ * bytesPerCluster_;
  for (uint64_t done = 0; done < size;) {
    const uint64_t position = offset + done;
    const uint64_t unit = position / unitBytes;
    const uint64_t from = position % unitBytes;
    const uint64_t n = std::min(size - done, unitBytes - from);
    const UnitMakeup makeup = MakeupOf(layout_, unit * unitClusters_, unitClusters_);
    if (makeup.stored == 0)
      std::memset(out + done, 0, n);  // a sparse unit
    else if (makeup.sparse == 0)
      ReadPlain(position, out + done, n, countEnd, stats);  // stored whole
    else
      ReadCompressedUnit(unit, from, out + done, n, countEnd, stats);
    done += n;
  }
}

void FileDataReader::ReadPlain(uint64_t offset, uint8_t* out, uint64_t size, uint64_t countEnd,
                               DataReadStats& stats) {
  for (uint64_t done = 0; done < size;) {
    const uint64_t position = offset + done;
    const FileExtent* extent = ExtentAt(layout_, position / bytesPerCluster_);
    if (extent == nullptr) {
      // Past the runs: nothing to read; whoever needs these bytes checks the
      // runs' length before reading.
      std::memset(out + done, 0, size - done);
      return;
    }
    const uint64_t inExtent = position - extent->vcn * bytesPerCluster_;
    const uint64_t n = std::min(size - done, extent->clusters * bytesPerCluster_ - inExtent);
    if (extent->lcn == SparseCluster) {
      std::memset(out + done, 0, n);
    } else if (extent->lcn < 0 ||
               static_cast<uint64_t>(extent->lcn) > (UINT64_MAX - inExtent) / bytesPerCluster_) {
      std::memset(out + done, 0, n);
      stats.pastVolumeEnd = true;
    } else {
      const uint64_t volumeByte = static_cast<uint64_t>(extent->lcn) * bytesPerCluster_ + inExtent;
      ReadVolumeBytes(volumeByte, out + done, n, position, countEnd, stats);
    }
    done += n;
  }
}

// One read for the whole stretch; when it fails, one read per sector, so that
// only the sectors that cannot be read become zeros, each in its place.
void FileDataReader::ReadVolumeBytes(uint64_t position, uint8_t* out, uint64_t size,
                                     uint64_t fileOffset, uint64_t countEnd, DataReadStats& stats) {
  if (stretch_ != nullptr && stretch_->Serve(position, out, size)) return;
  uint32_t got = 0;
  if (size <= UINT32_MAX &&
      ReadVolumeAt(volume_, position, out, static_cast<uint32_t>(size), got)) {
    if (got == size) return;
    std::memset(out + got, 0, size - got);
    stats.pastVolumeEnd = true;
    stats.unreadableBytes += CountedBytes(fileOffset + got, size - got, countEnd);
    return;
  }
  for (uint64_t done = 0; done < size;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(sectorSize_, size - done));
    got = 0;
    const bool read = ReadVolumeAt(volume_, position + done, out + done, piece, got);
    if (read && got < piece) {
      std::memset(out + done + got, 0, size - done - got);
      stats.pastVolumeEnd = true;
      stats.unreadableBytes += CountedBytes(fileOffset + done + got, size - done - got, countEnd);
      return;
    }
    if (!read) {
      std::memset(out + done, 0, piece);
      stats.unreadableBytes += CountedBytes(fileOffset + done, piece, countEnd);
    }
    done += piece;
  }
}

void FileDataReader::ReadCompressedUnit(uint64_t unit, uint64_t from, uint8_t* out, uint64_t size,
                                        uint64_t countEnd, DataReadStats& stats) {
  if (unit != decodedUnit_) decodedUnitFailed_ = !DecodeUnit(unit, stats);
  decodedUnit_ = unit;
  std::memcpy(out, decoded_.get() + from, size);
  // One bad sector spoils the decoding of what follows it: the whole unit
  // counts as unreadable.
  const uint64_t unitBytes = unitClusters_ * bytesPerCluster_;
  if (decodedUnitFailed_)
    stats.unreadableBytes += CountedBytes(unit * unitBytes + from, size, countEnd);
}

bool FileDataReader::DecodeUnit(uint64_t unit, DataReadStats& stats) {
  const uint64_t unitBytes = unitClusters_ * bytesPerCluster_;
  const uint64_t first = unit * unitClusters_;
  DataReadStats unitStats;
  uint64_t storedBytes = 0;
  // The unit's clusters on the volume, in VCN order, are its compressed bytes.
  for (uint64_t vcn = first; vcn < first + unitClusters_;) {
    const FileExtent* extent = ExtentAt(layout_, vcn);
    if (extent == nullptr) break;
    const uint64_t n = std::min(first + unitClusters_, extent->vcn + extent->clusters) - vcn;
    if (extent->lcn != SparseCluster) {
      const uint64_t bytes = n * bytesPerCluster_;
      ReadPlain(vcn * bytesPerCluster_, stored_.get() + storedBytes, bytes, UINT64_MAX, unitStats);
      storedBytes += bytes;
    }
    vcn += n;
  }
  stats.pastVolumeEnd = stats.pastVolumeEnd || unitStats.pastVolumeEnd;
  const bool decoded = unitStats.unreadableBytes == 0 && !unitStats.pastVolumeEnd &&
                       DecompressLznt1(stored_.get(), storedBytes, decoded_.get(), unitBytes);
  if (!decoded) std::memset(decoded_.get(), 0, unitBytes);
  return decoded;
}

namespace {

// Clusters per compression unit where the reader decodes units; 0 otherwise.
uint64_t UnitClustersOf(const FileLayout& layout) {
  if ((layout.dataFlags & DataCompressed) == 0 || layout.compressionUnitShift == 0 ||
      layout.compressionUnitShift > 16)
    return 0;
  return 1ull << layout.compressionUnitShift;
}

// Whether the clusters from vcn on are a hole, and the cluster where that
// piece (an extent, or a compression unit) ends. Past the runs there is data
// that cannot be read, no hole: the copy refuses such a file before.
bool HoleFrom(const FileLayout& layout, uint64_t vcn, uint64_t unitClusters, uint64_t& end) {
  if (unitClusters != 0) {
    const uint64_t first = vcn / unitClusters * unitClusters;
    end = first + unitClusters;
    const UnitMakeup makeup = MakeupOf(layout, first, unitClusters);
    return makeup.stored == 0 && makeup.sparse > 0;
  }
  const FileExtent* extent = ExtentAt(layout, vcn);
  if (extent == nullptr) {
    end = UINT64_MAX;
    return false;
  }
  end = extent->vcn + extent->clusters;
  return extent->lcn == SparseCluster;
}

}  // namespace

FileStretch StretchAt(const FileLayout& layout, uint64_t offset) {
  const uint64_t size = layout.dataSize;
  if (offset >= size) return {0, false};
  const uint64_t valid = std::min(layout.initializedSize, size);
  if (offset >= valid) return {size - offset, true};
  const uint64_t bytesPerCluster = layout.bytesPerCluster;
  if (bytesPerCluster == 0) return {valid - offset, false};
  const uint64_t lastCluster = UINT64_MAX / bytesPerCluster;
  const uint64_t unitClusters = UnitClustersOf(layout);
  uint64_t end = 0;
  const bool hole = HoleFrom(layout, offset / bytesPerCluster, unitClusters, end);
  while (end < lastCluster && end * bytesPerCluster < valid) {
    uint64_t next = 0;
    if (HoleFrom(layout, end, unitClusters, next) != hole) break;
    end = next;
  }
  uint64_t stop = end >= lastCluster ? valid : std::min(end * bytesPerCluster, valid);
  // A hole that reaches the initialized size goes on as zeros to the end.
  if (hole && stop == valid) stop = size;
  return {stop - offset, hole};
}

uint64_t DataBytesOf(const FileLayout& layout) {
  uint64_t data = 0;
  for (uint64_t offset = 0; offset < layout.dataSize;) {
    const FileStretch stretch = StretchAt(layout, offset);
    if (stretch.length == 0) break;
    if (!stretch.hole) data += stretch.length;
    offset += stretch.length;
  }
  return data;
}

namespace {

// Units of 16 clusters are the only ones writers make, and only with
// clusters of 4 KiB or less.
constexpr uint64_t UsualUnitClusters = 16;
constexpr uint64_t MaxCompressedCluster = 4096;

// A first unit that holds clusters and then a hole is what a compressed unit
// looks like. Where the catalogue does not say the data is compressed, only
// such a file is worth reading its record again for.
bool FirstUnitLooksCompressed(const FileLayout& layout) {
  if ((layout.dataFlags & DataCompressed) != 0 || layout.extents.empty()) return false;
  if (layout.bytesPerCluster > MaxCompressedCluster) return false;
  if (layout.extents.front().lcn == SparseCluster) return false;
  for (const FileExtent& extent : layout.extents) {
    if (extent.vcn >= UsualUnitClusters) break;
    if (extent.lcn == SparseCluster) return true;
  }
  return false;
}

}  // namespace

bool ReadFirstBytes(const ScanResult& scan, uint8_t* buffer, int entry, int sub,
                    StretchReads* stretch) {
  FileLayout layout{};
  if (!CatalogLayout(scan, entry, sub, layout)) return true;
  RecoveryFailure ignored;
  if (FirstUnitLooksCompressed(layout)) RecoveryLayout(scan, entry, sub, layout, ignored);
  // The unnamed $DATA of a file Windows compressed holds none of its bytes.
  if (layout.reparseTag == WofReparseTag) return false;
  if (layout.resident) {
    // Only the value's own bytes; the rest of the buffer keeps its values.
    if (layout.residentData != nullptr)
      std::memcpy(buffer, layout.residentData,
                  layout.residentSize < HeaderBufferSize ? layout.residentSize : HeaderBufferSize);
    return true;
  }
  if (layout.extents.empty()) return true;
  if (scan.volume == nullptr) return false;
  uint8_t bytes[MaxVolumeReadUnit] = {};
  DataReadStats stats;
  FileDataReader reader(layout, *scan.volume, stretch);
  reader.Read(0, bytes, VolumeReadUnit(scan.volume->VolumeGeometry()), UINT64_MAX, stats);
  if (stats.unreadableBytes > 0 && !stats.pastVolumeEnd) return false;
  std::memcpy(buffer, bytes, HeaderBufferSize);
  return true;
}

void ReadClusterBytes(const ScannedVolume& volume, uint8_t* buffer, int64_t firstCluster) {
  // Cluster 0 is the boot sector: it never holds a file's data. A negative
  // cluster has no position on the volume.
  if (firstCluster <= 0) return;
  const VolumeGeometryValues& geometry = volume.VolumeGeometry();
  const uint64_t bytesPerCluster =
      static_cast<uint64_t>(geometry.BytesPerSector) * geometry.SectorsPerCluster;
  const uint64_t cluster = static_cast<uint64_t>(firstCluster);
  if (bytesPerCluster == 0 || cluster > UINT64_MAX / bytesPerCluster) return;
  uint8_t sectors[MaxVolumeReadUnit];
  uint32_t bytesRead = 0;
  ReadVolumeAt(volume.Handle(), cluster * bytesPerCluster, sectors, VolumeReadUnit(geometry),
               bytesRead);
  std::memcpy(buffer, sectors, bytesRead < HeaderBufferSize ? bytesRead : HeaderBufferSize);
}

uint32_t VolumeReadUnit(const VolumeGeometryValues& geometry) {
  const uint32_t sector = geometry.BytesPerSector;
  if (sector == 2048 || sector == 4096) return sector;
  return HeaderBufferSize;
}
