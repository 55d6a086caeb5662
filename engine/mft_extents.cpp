/*
 * Lists where the unnamed, non-resident $DATA of one 1024-byte record lies on the volume, as byte
 * offsets and lengths. Begin works on its own copy of the record, restores its sector ends and
 * finds the run list; Next then decodes runs until it has an extent to give, carrying the cluster
 * position from one run to the next, and Rewind starts over.
 */
#include "mft_extents.h"

#include <cstring>

#include "byte_reader.h"

namespace {

constexpr int RecordSize = 1024;
constexpr int SectorSize = 512;
constexpr uint32_t TypeData = 0x80;

// Restores the saved word at the end of both sectors; used here only to
// navigate, so a record that fails the check is used as it is.
void FixUpBothSectors(uint8_t* record) {
  ByteReader bytes(record, RecordSize);
  uint16_t usa = 0, usn = 0;
  // Six bytes: the check word and one saved word for each of the two sectors.
  if (!bytes.U16(4, usa) || !bytes.Contains(usa, 6) || !bytes.U16(usa, usn)) return;
  for (int sector = 0; sector < RecordSize / SectorSize; ++sector) {
    uint16_t saved = 0;
    int end = (sector + 1) * SectorSize - 2;
    if (!bytes.U16(usa + 2 + 2 * sector, saved)) return;
    if (record[end] == (usn & 0xFF) && record[end + 1] == (usn >> 8)) {
      record[end] = saved & 0xFF;
      record[end + 1] = saved >> 8;
    }
  }
}

bool FindUnnamedDataRunList(const uint8_t* record, int64_t& start, int64_t& end) {
  ByteReader bytes(record, RecordSize);
  int16_t first = 0;
  uint32_t inUse = 0;
  if (!bytes.Matches(0, "FILE", 4) || !bytes.S16(20, first) || !bytes.U32(24, inUse)) return false;
  int64_t limit = inUse < RecordSize ? inUse : RecordSize;
  for (int64_t p = first; p >= 0 && p + 8 <= limit;) {
    uint32_t type = 0, length = 0;
    uint8_t nonResident = 0, nameLength = 0;
    int16_t runListOffset = 0;
    bytes.U32(p, type);
    bytes.U32(p + 4, length);
    // A length of 0 would keep the walk on the same attribute for ever.
    if (type == 0xFFFFFFFFu || length == 0 || p + length > RecordSize) return false;
    bytes.U8(p + 8, nonResident);
    bytes.U8(p + 9, nameLength);
    // A resident or named $DATA is passed over and the walk goes on.
    if (type == TypeData && nonResident && nameLength == 0 && bytes.S16(p + 32, runListOffset) &&
        runListOffset > 0 && runListOffset < static_cast<int64_t>(length)) {
      start = p + runListOffset;
      end = p + length;
      return true;
    }
    p += length;
  }
  return false;
}

}  // namespace

bool MftExtentCursor::Begin(const uint8_t* record, uint32_t bytesPerCluster) {
  std::memcpy(record_, record, RecordSize);
  FixUpBothSectors(record_);
  bytesPerCluster_ = bytesPerCluster;
  // An empty range makes Next return false after a failed Begin, before it can divide by a cluster
  // size of 0.
  runListStart_ = runListEnd_ = 0;
  Rewind();
  if (bytesPerCluster == 0) return false;
  if (!FindUnnamedDataRunList(record_, runListStart_, runListEnd_)) return false;
  Rewind();
  return true;
}

void MftExtentCursor::Rewind() {
  position_ = runListStart_;
  cluster_ = 0;
}

bool MftExtentCursor::Next(ByteExtent& out) {
  ByteReader bytes(record_, RecordSize);
  while (position_ < runListEnd_) {
    uint8_t header = 0;
    if (!bytes.U8(position_, header) || header == 0) return false;
    // The low half gives the bytes of the length, the high half those of the offset: 0x21 means
    // one length byte, then two offset bytes.
    int lengthWidth = header & 0x0F;
    int offsetWidth = header >> 4;
    if (lengthWidth > 8 || offsetWidth > 8) return false;
    if (position_ + 1 + lengthWidth + offsetWidth > runListEnd_) return false;
    uint64_t clusters = 0, rawOffset = 0;
    bytes.UnsignedN(position_ + 1, lengthWidth, clusters);
    bytes.UnsignedN(position_ + 1 + lengthWidth, offsetWidth, rawOffset);
    position_ += 1 + lengthWidth + offsetWidth;
    if (offsetWidth == 0) continue;  // sparse: no clusters on the volume
    // Offsets are signed and relative to the previous run: a one-byte 0xF0 is -16, so cluster 100
    // leads to 84. Eight bytes need no extension, and a shift by 64 would be undefined.
    if (offsetWidth < 8 && (rawOffset >> (8 * offsetWidth - 1)) != 0)
      rawOffset |= ~uint64_t{0} << (8 * offsetWidth);
    cluster_ = static_cast<int64_t>(static_cast<uint64_t>(cluster_) + rawOffset);
    // Within this bound neither product below can overflow.
    uint64_t maxClusters = UINT64_MAX / 2 / bytesPerCluster_;
    if (cluster_ < 0 || static_cast<uint64_t>(cluster_) > maxClusters || clusters > maxClusters)
      return false;
    out.offset = static_cast<uint64_t>(cluster_) * bytesPerCluster_;
    out.length = clusters * bytesPerCluster_;
    return true;
  }
  return false;
}
