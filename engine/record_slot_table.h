#pragma once
// MFT record numbers to slots of the directory table, looked up once per
// listed name: one array searched by open addressing, so that a lookup is a
// hash and mostly one cache line rather than a walk of linked nodes.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class RecordSlotTable {
 public:
  // Empties the table and sizes it for count numbers.
  void Reset(size_t count) {
    size_t cells = 16;
    while (cells < count + count / 4) cells *= 2;
    cells_.assign(cells, Cell{0, Empty});
    wide_.clear();
    shift_ = 64;
    for (size_t bits = cells; bits > 1; bits /= 2) --shift_;
  }
  // Stores slot under record unless the number has a slot already: the
  // first one stored keeps it.
  void Insert(uint64_t record, int32_t slot) {
    if (cells_.empty()) return;
    if (record > UINT32_MAX) {
      wide_.emplace(record, slot);
      return;
    }
    for (size_t at = Home(record);; at = Next(at)) {
      Cell& cell = cells_[at];
      if (cell.slot == Empty) {
        cell = {static_cast<uint32_t>(record), slot};
        return;
      }
      if (cell.record == record) return;
    }
  }
  // The slot stored under record, or -1.
  int32_t Find(uint64_t record) const {
    if (cells_.empty()) return -1;
    if (record > UINT32_MAX) {
      const auto found = wide_.find(record);
      return found != wide_.end() ? found->second : -1;
    }
    for (size_t at = Home(record);; at = Next(at)) {
      const Cell& cell = cells_[at];
      if (cell.slot == Empty) return -1;
      if (cell.record == record) return cell.slot;
    }
  }

 private:
  static constexpr int32_t Empty = -1;
  // Eight bytes, so that the table of a system drive's directories stays
  // in a core's own cache: the rows look up one random directory each. NTFS
  // numbers records in 32 bits; a larger number (a damaged map) is kept
  // apart.
  struct Cell {
    uint32_t record;
    int32_t slot;
  };

  // Record numbers of one directory tree lie close together: a
  // multiplicative hash spreads them over the whole array.
  size_t Home(uint64_t record) const {
    return static_cast<size_t>((record * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  size_t Next(size_t at) const { return (at + 1) & (cells_.size() - 1); }

  // Never full: Reset leaves a fifth of the cells empty at least.
  std::vector<Cell> cells_;
  std::unordered_map<uint64_t, int32_t> wide_;
  unsigned shift_ = 64;
};
