#pragma once
// What one MFT record tells the scan, worked out without touching the
// catalogue: the fix-up, the sort by flags and the decode or summary that the
// record's kind needs. The scan then applies the outcome, in record order, to
// the catalogue, the directory table and the counts. The two halves are kept
// apart so that the first can run for many records at once on several
// threads while the second stays in one.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "catalog.h"
#include "file_record.h"

struct RecordOutcome {
  enum Kind : uint8_t {
    NotFile,      // no "FILE" signature: not even counted
    Unsound,      // its first sector fails the fix-up
    Extension,    // an extension record (summary)
    FileInUse,    // counted, and fragmented or not
    DeletedFile,  // entry (with fromIndexRoot) decoded
    Directory,    // in use or deleted; entry decoded
    Other,        // any other flags: counted as a "FILE" block only
  };
  Kind kind;
  bool fragmented;  // FileInUse
  uint16_t flags;
  // Bytes of the record that are sound; of a file in use, within the
  // strides that hold its bytes in use, the only ones repaired.
  uint32_t sound;
  uint64_t number;        // the record's number as the scan takes it
  RecordSummary summary;  // Extension
  // DeletedFile and Directory: the decoded entry, or null when it is still
  // to be decoded (by the one who applies it, from the fixed-up record).
  const EntryDraft* entry;
  const bool* fromIndexRoot;
};

// Fixes the record up in place and works out its outcome. The decoded entry
// of a deleted file or directory is left in scratch. numberedByPosition:
// the blocks were not read through the MFT's map, so the number the record
// states is taken when it states one.
RecordOutcome PrepareScanRecord(uint8_t* record, uint32_t recordSize, uint64_t position,
                                bool numberedByPosition, DecodedRecord& scratch);

// Room for the decoded entries of a batch of records, sized once before a
// scan: the entries are copied in so that the worker's scratch can take the
// next record. An entry that does not fit is left to be decoded again.
class DecodedEntryStore {
 public:
  // Room for records records of about a name and a run each, and more.
  void Reserve(size_t records);
  void Clear();
  // Copies scratch's entry in and points outcome at the copy; false (outcome
  // left without an entry) when it does not fit.
  bool Keep(const DecodedRecord& scratch, RecordOutcome& outcome);

 private:
  // Left untouched until used, so that room asked for costs no memory.
  template <typename T>
  struct Area {
    std::unique_ptr<T[]> items;
    size_t size = 0;
    size_t used = 0;
    void Reserve(size_t count) {
      items.reset(new T[count]);
      size = count;
      used = 0;
    }
    bool Fits(size_t count) const { return count <= size - used; }
    T* Take(size_t count) {
      T* at = items.get() + used;
      used += count;
      return at;
    }
  };
  Area<EntryDraft> entries_;
  Area<NameDraft> subs_;
  Area<NameTimes> times_;  // of records without standard times only
  Area<bool> fromIndexRoot_;
  Area<NameChar> names_;
  Area<RunEntry> runs_;
  Area<uint8_t> resident_;
};
