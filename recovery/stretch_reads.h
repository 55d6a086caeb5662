#pragma once
// The analysis's reads of files' first bytes, made ahead: the stretches of
// the volume it will read, in volume order, are read by several threads at
// once through the one open volume (reads at a position, which do not share
// the handle's position), while the analysis judges the files whose bytes
// are already in. A read a stretch cannot serve whole goes to the volume as
// before, so that every read gives exactly the bytes and failures a read of
// its own would.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "volume.h"

// [start, start + length) of the volume; length at most StretchCapacity.
struct VolumeStretch {
  uint64_t start;
  uint32_t length;
};

class StretchReads {
 public:
  static constexpr uint32_t StretchCapacity = 64 << 10;

  // Starts readers threads that read stretches (in this order, each once)
  // ahead of the analysis. All memory is taken here.
  StretchReads(VolumeHandle volume, std::vector<VolumeStretch> stretches, int readers);
  // Stops the readers, each after the read in hand.
  ~StretchReads();
  StretchReads(const StretchReads&) = delete;
  StretchReads& operator=(const StretchReads&) = delete;

  // The reads to come lie in stretch index (-1: in none); stretches are
  // expected in their order. Waits until that stretch has been read.
  void Expect(int32_t index);

  // Copies the size bytes at position into out when the expected stretch
  // holds them all; false (out untouched) when it does not, or could not be
  // read.
  bool Serve(uint64_t position, uint8_t* out, uint64_t size);

 private:
  // Stretches are read in batches, one batch per slot of the ring.
  struct Slot {
    int64_t batch = -1;  // the batch it holds, -1 before its first
    std::unique_ptr<uint8_t[]> bytes;
    std::vector<uint32_t> offset;  // of each stretch of the batch in bytes
    std::vector<uint32_t> valid;   // bytes its read gave; 0 after a failed read
  };

  void Plan();
  void ReadBatches();
  void ReadStretch(int64_t i, int64_t batch, Slot& slot);

  VolumeHandle volume_;
  std::vector<VolumeStretch> stretches_;
  std::vector<int32_t> batchFirst_;                 // first stretch of each batch, and the end
  std::unique_ptr<std::atomic<int32_t>[]> unread_;  // stretches of each batch not yet read
  std::unique_ptr<Slot[]> slots_;
  int64_t slotCount_ = 0;
  std::mutex mutex_;
  std::condition_variable batchRead_;
  std::condition_variable room_;          // readers wait here while the ring is full
  std::atomic<int64_t> nextStretch_{0};   // the next one a reader takes
  std::atomic<int64_t> currentBatch_{0};  // the analysis's; slots hold it and those after
  std::atomic<bool> stop_{false};
  int32_t expected_ = -1;
  const Slot* expectedSlot_ = nullptr;
  std::vector<std::thread> readers_;
};
