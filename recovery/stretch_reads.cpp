#include "stretch_reads.h"

#include <cstring>
#include <utility>

namespace {

// A batch is what one reader reads in one go, stretch after stretch: few
// enough stretches that the analysis seldom waits, enough that the threads
// seldom meet at the lock.
constexpr uint32_t BatchBytes = 128 << 10;
constexpr size_t BatchStretches = 64;

}  // namespace

StretchReads::StretchReads(VolumeHandle volume, std::vector<VolumeStretch> stretches, int readers)
    : volume_(volume), stretches_(std::move(stretches)) {
  Plan();
  if (readers < 1) readers = 1;
  // Two batches per reader: one being read, one read and waiting.
  slotCount_ = int64_t{readers} * 2;
  slots_.reset(new Slot[static_cast<size_t>(slotCount_)]);
  for (int64_t i = 0; i < slotCount_; ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    slot.bytes.reset(new uint8_t[BatchBytes]);
    slot.offset.resize(BatchStretches);
    slot.valid.resize(BatchStretches);
  }
  const int64_t batches = static_cast<int64_t>(batchFirst_.size()) - 1;
  if (batches < readers) readers = static_cast<int>(batches);
  for (int i = 0; i < readers; ++i) readers_.emplace_back([this] { ReadBatches(); });
}

StretchReads::~StretchReads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  for (int64_t i = 0; i < slotCount_; ++i) slots_[static_cast<size_t>(i)].freed.notify_all();
  for (std::thread& reader : readers_) reader.join();
}

// Consecutive stretches, as many as fit in a slot; a longer one is cut to
// the capacity (it reads less than asked, and serves the reads it holds).
void StretchReads::Plan() {
  size_t inBatch = 0;
  uint32_t bytes = 0;
  for (size_t i = 0; i < stretches_.size(); ++i) {
    VolumeStretch& stretch = stretches_[i];
    if (stretch.length > StretchCapacity) stretch.length = StretchCapacity;
    if (inBatch == 0 || inBatch == BatchStretches || bytes + stretch.length > BatchBytes) {
      batchFirst_.push_back(static_cast<int32_t>(i));
      inBatch = 0;
      bytes = 0;
    }
    ++inBatch;
    bytes += stretch.length;
  }
  batchFirst_.push_back(static_cast<int32_t>(stretches_.size()));
}

void StretchReads::ReadBatches() {
  const int64_t batches = static_cast<int64_t>(batchFirst_.size()) - 1;
  const int64_t slots = slotCount_;
  for (;;) {
    int64_t batch = 0;
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (stop_ || nextBatch_ >= batches) return;
      batch = nextBatch_++;
      slot = &slots_[static_cast<size_t>(batch % slots)];
      // Its slot is free once the analysis has gone past the batch before
      // it in that slot. Each slot has its own wait, so that a move of the
      // analysis wakes only the readers it lets go on.
      slot->freed.wait(lock, [&] { return stop_ || batch < currentBatch_ + slots; });
      if (stop_) return;
    }
    ReadBatch(batch, *slot);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->batch = batch;
    }
    batchRead_.notify_one();
  }
}

void StretchReads::ReadBatch(int64_t batch, Slot& slot) {
  const int32_t first = batchFirst_[static_cast<size_t>(batch)];
  const int32_t end = batchFirst_[static_cast<size_t>(batch) + 1];
  uint32_t at = 0;
  for (int32_t i = first; i < end && !stop_; ++i) {
    const VolumeStretch& stretch = stretches_[static_cast<size_t>(i)];
    const size_t k = static_cast<size_t>(i - first);
    uint32_t got = 0;
    // A failed read serves nothing: each small read then meets the failure
    // on its own, sector by sector, as it would have.
    if (!ReadVolumeAt(volume_, stretch.start, slot.bytes.get() + at, stretch.length, got)) got = 0;
    slot.offset[k] = at;
    slot.valid[k] = got;
    at += stretch.length;
  }
}

void StretchReads::Expect(int32_t index) {
  if (index == expected_) return;
  expected_ = index;
  expectedSlot_ = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= stretches_.size()) return;
  int64_t batch = currentBatch_;
  while (batchFirst_[static_cast<size_t>(batch) + 1] <= index) ++batch;
  const Slot& slot = slots_[static_cast<size_t>(batch % slotCount_)];
  std::unique_lock<std::mutex> lock(mutex_);
  if (batch != currentBatch_) {
    const int64_t left = currentBatch_;
    currentBatch_ = batch;
    // The slots of the batches left behind are free for the batches after.
    const int64_t slots = slotCount_;
    for (int64_t freed = left; freed < batch && freed < left + slots; ++freed)
      slots_[static_cast<size_t>(freed % slots)].freed.notify_one();
  }
  batchRead_.wait(lock, [&] { return slot.batch == batch; });
  expectedSlot_ = &slot;
}

bool StretchReads::Serve(uint64_t position, uint8_t* out, uint64_t size) {
  if (expectedSlot_ == nullptr) return false;
  const VolumeStretch& stretch = stretches_[static_cast<size_t>(expected_)];
  if (position < stretch.start || position - stretch.start >= stretch.length) return false;
  const size_t k = static_cast<size_t>(expected_ - batchFirst_[static_cast<size_t>(currentBatch_)]);
  const uint64_t offset = position - stretch.start;
  if (size > expectedSlot_->valid[k] || offset > expectedSlot_->valid[k] - size) return false;
  std::memcpy(out, expectedSlot_->bytes.get() + expectedSlot_->offset[k] + offset, size);
  return true;
}
