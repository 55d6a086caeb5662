#pragma once
// A file's attributes may lie in more than one MFT record: its base record
// and, listed in its $ATTRIBUTE_LIST, extension records that name the base
// by reference (record number and sequence number). The scan meets them in
// any order, so it keeps here what takes part, in stores sized before the
// scan, and joins them once the whole MFT is read:
// - a deleted file's base record that has an attribute list, whole;
// - an extension record that holds names or the unnamed $DATA: free ones
//   whole, and those in use when they name a directory;
// - a directory's base record that has an attribute list, by number and
//   sequence.
// An extension record belongs to a base only while the base is still the
// record it names: free with it (its sequence raised by the free, or not),
// or in use with it (the very sequence). An extension record is never a file
// of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "name_text.h"
#include "run_list.h"

struct DecodedRecord;
class DeletedFileCatalog;
struct NameDraft;
struct NameTimes;

class ExtensionRecords {
 public:
  ExtensionRecords();
  ~ExtensionRecords();

  // Sizes the stores for an MFT of recordCount records of recordSize bytes
  // and empties them; the only place that allocates before the join. False
  // when the memory cannot be had (nothing can be kept then).
  bool Reserve(uint64_t recordCount, uint32_t recordSize);

  // Each copies what it keeps; false when the stores are full, and the
  // record is then counted in LeftOut.
  bool KeepDeletedBase(const uint8_t* record, uint32_t soundBytes, uint64_t number,
                       uint16_t sequence);
  bool KeepExtension(const uint8_t* record, uint32_t soundBytes, uint64_t number, bool inUse,
                     bool namesDirectory, uint64_t baseReference);
  bool NoteDirectoryBase(uint64_t number, uint16_t sequence, bool inUse);

  // Records the stores had no room for.
  int32_t LeftOut() const { return leftOut_; }

  // After the scan: every kept deleted base with the names and $DATA of the
  // extension records that belong to it becomes one catalogue entry (when it
  // has a name at all), and the directory names of extension records go
  // into the directory table under their base. The result does not depend
  // on the order the records were met in.
  void Join(uint32_t recordSize, DeletedFileCatalog& catalog);

 private:
  struct Part;
  struct DirectoryBase;
  struct Extent;

  bool KeepBytes(const uint8_t* record, uint32_t soundBytes, uint64_t& at);
  void JoinFile(const Part* base, const Part* groupBegin, const Part* groupEnd, uint32_t recordSize,
                DeletedFileCatalog& catalog);
  void JoinDirectoryNames(const Part& extension, uint32_t recordSize, DeletedFileCatalog& catalog);
  void TakeNames(const Part& part, uint64_t baseNumber, uint32_t recordSize);
  void TakeExtents(const Part& part, uint32_t recordSize);
  // The runs of the extents that follow each other from VCN 0, into joined_.
  const Extent* ChainExtents();

  std::vector<Part> parts_;
  std::vector<DirectoryBase> directories_;
  std::vector<uint8_t> bytes_;
  size_t partLimit_ = 0;
  size_t byteLimit_ = 0;
  int32_t leftOut_ = 0;
  // The join's scratch: one file at a time.
  std::unique_ptr<DecodedRecord> decoded_;
  std::vector<NameDraft> names_;
  std::vector<NameTimes> nameTimes_;
  std::vector<size_t> nameOffsets_;
  std::vector<NameChar> text_;
  std::vector<Extent> extents_;
  std::vector<RunEntry> runs_;
  std::vector<RunEntry> joined_;
};
