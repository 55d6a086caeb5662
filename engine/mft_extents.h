#pragma once
// The extents of the MFT itself, from the run list of the unnamed $DATA
// attribute of its first record. The scan walks them when the MFT mirror lies
// before the MFT, as it does on every volume formatted by current Windows.

#include <cstdint>

struct ByteExtent {
  uint64_t offset;  // byte position on the volume
  uint64_t length;  // bytes
};

// Walks the extents of one MFT record's data run list in run order, sparse
// runs left out. Works on a private copy of the record, fixed up in both
// sectors, so the caller's buffer may be reused at once.
class MftExtentCursor {
 public:
  // False when record is not a "FILE" record with a non-resident unnamed
  // $DATA attribute.
  bool Begin(const uint8_t* record, uint32_t bytesPerCluster);
  // The next extent; false at the end of the run list or at a run that
  // cannot be a place on a volume.
  bool Next(ByteExtent& out);
  void Rewind();

 private:
  uint8_t record_[1024];
  uint32_t bytesPerCluster_ = 0;
  int64_t runListStart_ = 0;
  int64_t runListEnd_ = 0;
  int64_t position_ = 0;
  int64_t cluster_ = 0;
};
