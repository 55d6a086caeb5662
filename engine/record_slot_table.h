#pragma once
// MFT record numbers to slots of the directory table, looked up once per
// listed name: one array searched by open addressing, so that a lookup is a
// hash and mostly one cache line rather than a walk of linked nodes.

#include <cstddef>
#include <cstdint>
#include <vector>

class RecordSlotTable {
 public:
  // Empties the table and sizes it for count numbers.
  void Reset(size_t count) {
    size_t cells = 16;
    while (cells < count + count / 2) cells *= 2;
    cells_.assign(cells, Cell{0, Empty});
    shift_ = 64;
    for (size_t bits = cells; bits > 1; bits /= 2) --shift_;
  }
  // Stores slot under record unless the number has a slot already: the
  // first one stored keeps it.
  void Insert(uint64_t record, int32_t slot) {
    if (cells_.empty()) return;
    for (size_t at = Home(record);; at = Next(at)) {
      Cell& cell = cells_[at];
      if (cell.slot == Empty) {
        cell = {record, slot};
        return;
      }
      if (cell.record == record) return;
    }
  }
  // The slot stored under record, or -1.
  int32_t Find(uint64_t record) const {
    if (cells_.empty()) return -1;
    for (size_t at = Home(record);; at = Next(at)) {
      const Cell& cell = cells_[at];
      if (cell.slot == Empty) return -1;
      if (cell.record == record) return cell.slot;
    }
  }

 private:
  static constexpr int32_t Empty = -1;
  struct Cell {
    uint64_t record;
    int32_t slot;
  };

  // Record numbers of one directory tree lie close together: a
  // multiplicative hash spreads them over the whole array.
  size_t Home(uint64_t record) const {
    return static_cast<size_t>((record * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  size_t Next(size_t at) const { return (at + 1) & (cells_.size() - 1); }

  // Never full: Reset leaves a third of the cells empty at least.
  std::vector<Cell> cells_;
  unsigned shift_ = 64;
};
