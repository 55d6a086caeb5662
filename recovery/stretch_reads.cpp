#include "stretch_reads.h"

#include <algorithm>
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
  if (stretches_.size() < static_cast<size_t>(readers))
    readers = static_cast<int>(stretches_.size());
  for (int i = 0; i < readers; ++i) readers_.emplace_back([this] { ReadBatches(); });
}

StretchReads::~StretchReads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& reader : readers_) reader.join();
}

// Consecutive stretches, as many as fit in a slot; a longer one is cut to
// the capacity (it reads less than asked, and serves the reads it holds).
// The first batches are small (1, 2, 4, ... stretches): the analysis waits
// for its first batch while all readers share the disk, and its progress
// should move from the start, not after the first batches of every reader.
void StretchReads::Plan() {
  size_t inBatch = 0;
  size_t limit = 0;
  uint32_t bytes = 0;
  for (size_t i = 0; i < stretches_.size(); ++i) {
    VolumeStretch& stretch = stretches_[i];
    if (stretch.length > StretchCapacity) stretch.length = StretchCapacity;
    if (inBatch == 0 || inBatch == limit || bytes + stretch.length > BatchBytes) {
      limit = std::min(BatchStretches, size_t{1} << std::min<size_t>(batchFirst_.size(), 6));
      batchFirst_.push_back(static_cast<int32_t>(i));
      inBatch = 0;
      bytes = 0;
    }
    ++inBatch;
    bytes += stretch.length;
  }
  batchFirst_.push_back(static_cast<int32_t>(stretches_.size()));
  const size_t batches = batchFirst_.size() - 1;
  unread_.reset(new std::atomic<int32_t>[batches]);
  for (size_t b = 0; b < batches; ++b) unread_[b] = batchFirst_[b + 1] - batchFirst_[b];
}

// Each reader takes the next stretch, so that the reads go out in volume
// order whatever the number of readers, and a batch is whole as soon as
// its own stretches are read.
void StretchReads::ReadBatches() {
  const int64_t count = static_cast<int64_t>(stretches_.size());
  for (;;) {
    if (stop_) return;
    const int64_t i = nextStretch_.fetch_add(1);
    if (i >= count) return;
    const int64_t batch =
        static_cast<int64_t>(
            std::upper_bound(batchFirst_.begin(), batchFirst_.end(), static_cast<int32_t>(i)) -
            batchFirst_.begin()) -
        1;
    Slot& slot = slots_[static_cast<size_t>(batch % slotCount_)];
    // Its slot is free once the analysis has gone past the batch before it
    // in that slot. When the ring is full, the reader waits until half of it
    // is free: the readers then wake once for many batches, not each of
    // them for every batch (under Wine a wake is a round trip to its server).
    if (batch >= currentBatch_.load() + slotCount_) {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [&] { return stop_ || batch < currentBatch_.load() + slotCount_ / 2; });
      if (stop_) return;
    }
    ReadStretch(i, batch, slot);
    if (unread_[static_cast<size_t>(batch)].fetch_sub(1) == 1) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.batch = batch;
      }
      batchRead_.notify_one();
    }
  }
}

void StretchReads::ReadStretch(int64_t i, int64_t batch, Slot& slot) {
  const int32_t first = batchFirst_[static_cast<size_t>(batch)];
  uint32_t at = 0;
  for (int32_t before = first; before < i; ++before)
    at += stretches_[static_cast<size_t>(before)].length;
  const VolumeStretch& stretch = stretches_[static_cast<size_t>(i)];
  const size_t k = static_cast<size_t>(i - first);
  uint32_t got = 0;
  // A failed read serves nothing: each small read then meets the failure
  // on its own, sector by sector, as it would have.
  if (!ReadVolumeAt(volume_, stretch.start, slot.bytes.get() + at, stretch.length, got)) got = 0;
  slot.offset[k] = at;
  slot.valid[k] = got;
}

void StretchReads::Expect(int32_t index) {
  if (index == expected_) return;
  expected_ = index;
  expectedSlot_ = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= stretches_.size()) return;
  int64_t batch = currentBatch_.load();
  while (batchFirst_[static_cast<size_t>(batch) + 1] <= index) ++batch;
  const Slot& slot = slots_[static_cast<size_t>(batch % slotCount_)];
  std::unique_lock<std::mutex> lock(mutex_);
  const int64_t half = slotCount_ / 2;
  const int64_t left = currentBatch_.load();
  currentBatch_.store(batch);
  // Half the ring freed since the last wake, or the analysis about to wait:
  // the waiting readers go on.
  if (batch / half != left / half || slot.batch != batch) room_.notify_all();
  batchRead_.wait(lock, [&] { return slot.batch == batch; });
  expectedSlot_ = &slot;
}

bool StretchReads::Serve(uint64_t position, uint8_t* out, uint64_t size) {
  if (expectedSlot_ == nullptr) return false;
  const VolumeStretch& stretch = stretches_[static_cast<size_t>(expected_)];
  if (position < stretch.start || position - stretch.start >= stretch.length) return false;
  const size_t k =
      static_cast<size_t>(expected_ - batchFirst_[static_cast<size_t>(currentBatch_.load())]);
  const uint64_t offset = position - stretch.start;
  if (size > expectedSlot_->valid[k] || offset > expectedSlot_->valid[k] - size) return false;
  std::memcpy(out, expectedSlot_->bytes.get() + expectedSlot_->offset[k] + offset, size);
  return true;
}
