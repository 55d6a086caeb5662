#include "scan_pipeline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "mft_batch_reader.h"

namespace {

std::atomic<int> RequestedThreads{0};
std::atomic<uint32_t> RequestedBatchRecords{0};

// 256 KiB of 1 KiB records: a read still costs far more than handing it on,
// and each slot's buffer and decoded entries stay small. Measured at 1M
// records, batches of 1 MiB were no sooner and held 5 MiB more at the peak.
constexpr uint32_t DefaultBatchBytes = 1u << 18;
constexpr int MaxDefaultThreads = 4;
// The rows of a million-record listing took 21 to 25 ms on 4 threads, 11 to
// 18 on 8; past that, on a machine shared with other work, threads that wait
// for a core cost more than they save.
constexpr int MaxAfterScanThreads = 8;
// The fewest batches an MFT must fill for the threads to be worth starting.
constexpr uint64_t MinBatches = 8;
// With batches of the default size the threads start and first touch their
// slots' memory in well under a millisecond, while one thread decodes
// 32 MiB of records in about 10: measured, an MFT of 100,000 or 150,000
// records is read sooner by the threads.
constexpr uint64_t MinDefaultBatches = (uint64_t{32} << 20) / DefaultBatchBytes;
// The reader may run this many batches ahead of the scan's own thread.
constexpr size_t MaxSlots = 8;
// How long a waiter polls before it sleeps. A batch takes a fraction of a
// millisecond to read or decode, so most waits are shorter than that, and a
// sleeper costs the thread that wakes it a system call (on a virtual
// machine, tens of microseconds).
constexpr auto SpinTime = std::chrono::milliseconds(2);
// Past this, a waiter that polls gives its core up between looks: on a
// machine busy with other work the thread it waits for may be waiting for a
// core, and a poller that keeps its own costs that thread a whole time
// slice (measured, waits of 4, 8 and 12 ms; at 150k records 34.0 ms before,
// 32.3 after, at 1M 182 and 174 ms, medians on a loaded machine).
constexpr auto PauseTime = std::chrono::microseconds(50);
constexpr int RoundsPerClockRead = 64;

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The state of one slot, as a number that only grows: batch b is in phase
// p at b * 4 + p. A waiter waits for a state at or past the one it needs.
enum Phase : uint64_t { Free = 0, Read = 1, Decoded = 2, End = 3 };
uint64_t StateOf(uint64_t batch, Phase phase) { return batch * 4 + phase; }

class SlotState {
 public:
  void Reset(uint64_t state) { state_.store(state); }
  uint64_t Get() const { return state_.load(std::memory_order_acquire); }

  void Set(uint64_t state) {
    state_.store(state);
    // A sleeper counted before the store sees it after; one counted after
    // sees the new state before it sleeps.
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      wake_.notify_all();
    }
  }

  // The state once it reaches at least wanted, or whatever it is when stop
  // is set.
  uint64_t WaitFor(uint64_t wanted, const std::atomic<bool>& stop) {
    const auto start = std::chrono::steady_clock::now();
    bool yielding = false;
    for (int round = 1;; ++round) {
      const uint64_t state = Get();
      if (state >= wanted || stop.load(std::memory_order_relaxed)) return state;
      if (yielding)
        std::this_thread::yield();
      else
        Relax();
      if (yielding || round % RoundsPerClockRead == 0) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= SpinTime) break;
        yielding = waited >= PauseTime;
      }
    }
    sleepers_.fetch_add(1);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return state_.load() >= wanted || stop.load(); });
    }
    sleepers_.fetch_sub(1);
    return Get();
  }

  void WakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }

 private:
  std::atomic<uint64_t> state_{0};
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
};

struct Slot {
  SlotState state;
  std::unique_ptr<uint8_t[]> buffer;
  uint8_t* data = nullptr;  // aligned into buffer
  std::unique_ptr<uint8_t[]> unreadable;
  std::unique_ptr<RecordOutcome[]> outcomes;
  DecodedEntryStore store;
  MftBatch batch{};
};

uint32_t BatchRecordsFor(const MftMap& map) {
  const uint32_t asked = RequestedBatchRecords.load();
  uint32_t records = asked != 0 ? asked : DefaultBatchBytes / map.recordSize;
  if (records == 0) records = 1;
  // Every batch starts on a sector boundary: raw devices read only there.
  const uint32_t sector = map.bytesPerSector != 0 ? map.bytesPerSector : 512;
  while (static_cast<uint64_t>(records) * map.recordSize % sector != 0) ++records;
  return records;
}

class Pipeline {
 public:
  Pipeline(VolumeHandle volume, const MftMap& map, bool numberedByPosition, int threads)
      : map_(map), numberedByPosition_(numberedByPosition), workerCount_(threads) {
    reader_.Begin(volume, map, BatchRecordsFor(map));
  }

  // Everything the run needs; false when memory is short.
  bool Prepare() {
    try {
      const uint32_t records = BatchRecordsFor(map_);
      const size_t bytes = reader_.BufferBytes();
      const size_t wanted = static_cast<size_t>(workerCount_) + 2;
      slots_ = std::vector<Slot>(wanted < MaxSlots ? wanted : MaxSlots);
      for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        slot.state.Reset(StateOf(i, Free));
        slot.buffer.reset(new uint8_t[bytes + 4096]);
        const uintptr_t at = reinterpret_cast<uintptr_t>(slot.buffer.get());
        slot.data = slot.buffer.get() + ((4096 - at % 4096) % 4096);
        slot.unreadable.reset(new uint8_t[records]);
        slot.outcomes.reset(new RecordOutcome[records]);
        slot.store.Reserve(records);
      }
      scratch_.resize(static_cast<size_t>(workerCount_));
      for (auto& scratch : scratch_) scratch.reset(new DecodedRecord());
      ownScratch_.reset(new DecodedRecord());
      threads_.reserve(static_cast<size_t>(workerCount_) + 1);
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  // False when the threads cannot be started (none is left running then).
  bool Run(PipelineSink& sink, PipelineEnd& end) {
    try {
      // The reader last: a thread's start maps its stack, which waits for
      // the reader's first touches of the slots' memory, and a reader that
      // started first would fill every slot and then wait for the scan's
      // thread, still starting threads (measured, up to 3 ms at times).
      for (int i = 0; i < workerCount_; ++i)
        threads_.emplace_back([this, i] { Decode(*scratch_[static_cast<size_t>(i)]); });
      threads_.emplace_back([this] { ReadAll(); });
    } catch (const std::exception&) {
      Stop();
      return false;
    }
    HandOn(sink);
    Stop();
    end.endedEarly = reader_.EndedEarly();
    end.missingFrom = reader_.MissingFrom();
    end.volumeEnd = reader_.VolumeEnd();
    return true;
  }

 private:
  Slot& SlotOf(uint64_t batch) { return slots_[batch % slots_.size()]; }

  // The one thread that reads the volume, batch after batch into the slots
  // the scan's thread has given back.
  void ReadAll() {
    for (uint64_t batch = 0;; ++batch) {
      Slot& slot = SlotOf(batch);
      if (slot.state.WaitFor(StateOf(batch, Free), stop_) < StateOf(batch, Free)) return;
      const bool more = reader_.Next(slot.data, slot.unreadable.get(), slot.batch);
      slot.state.Set(StateOf(batch, more ? Read : End));
      if (!more) return;
    }
  }

  // A worker takes the next batch only once it has been read, so that one
  // taken off its core while it waits holds up no batch.
  void Decode(DecodedRecord& scratch) {
    while (!stop_.load(std::memory_order_relaxed)) {
      uint64_t batch = claimed_.load();
      const uint64_t state = SlotOf(batch).state.WaitFor(StateOf(batch, Read), stop_);
      if (state == StateOf(batch, End) || stop_.load(std::memory_order_relaxed)) return;
      if (state == StateOf(batch, Read)) TryDecode(batch, scratch);
    }
  }

  // Decodes batch unless another thread has taken it.
  void TryDecode(uint64_t batch, DecodedRecord& scratch) {
    if (!claimed_.compare_exchange_strong(batch, batch + 1)) return;
    Slot& slot = SlotOf(batch);
    DecodeBatch(slot, scratch);
    slot.state.Set(StateOf(batch, Decoded));
  }

  void DecodeBatch(Slot& slot, DecodedRecord& scratch) {
    const uint32_t size = reader_.RecordSize();
    slot.store.Clear();
    for (uint32_t i = 0; i < slot.batch.count; ++i) {
      RecordOutcome& outcome = slot.outcomes[i];
      if (slot.unreadable[i] != 0) {
        outcome = RecordOutcome{};
        continue;
      }
      const uint64_t position = slot.batch.firstRecord + i;
      outcome = PrepareScanRecord(slot.data + static_cast<size_t>(i) * size, size, position,
                                  numberedByPosition_, scratch);
      if (outcome.entry != nullptr) slot.store.Keep(scratch, outcome);
    }
  }

  // On the scan's own thread: the batches in order, each record in order.
  void HandOn(PipelineSink& sink) {
    const uint32_t size = reader_.RecordSize();
    for (uint64_t batch = 0;; ++batch) {
      Slot& slot = SlotOf(batch);
      // A batch read and not yet taken is decoded here rather than waited
      // for: the scan's thread is then never idle beside work to do.
      if (slot.state.WaitFor(StateOf(batch, Read), stop_) == StateOf(batch, Read))
        TryDecode(batch, *ownScratch_);
      if (slot.state.WaitFor(StateOf(batch, Decoded), stop_) != StateOf(batch, Decoded)) return;
      for (uint32_t i = 0; i < slot.batch.count; ++i) {
        PipelineRecord record;
        record.position = slot.batch.firstRecord + i;
        record.unreadable = slot.unreadable[i] != 0;
        record.outcome = slot.outcomes[i];
        record.data = slot.data + static_cast<size_t>(i) * size;
        if (!sink.Take(record)) return;
      }
      slot.state.Set(StateOf(batch + slots_.size(), Free));
    }
  }

  void Stop() {
    stop_.store(true);
    for (Slot& slot : slots_) slot.state.WakeAll();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    threads_.clear();
  }

  const MftMap& map_;
  const bool numberedByPosition_;
  const int workerCount_;
  MftBatchReader reader_;
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<DecodedRecord>> scratch_;
  std::unique_ptr<DecodedRecord> ownScratch_;  // the scan's thread's
  std::vector<std::thread> threads_;
  std::atomic<uint64_t> claimed_{0};  // the next batch to be decoded
  std::atomic<bool> stop_{false};
};

}  // namespace

void SetScanThreads(int threads) { RequestedThreads.store(threads > 0 ? threads : 0); }

namespace {
// The count a test or a measurement asked for, else the cores up to a cap.
int ThreadsUpTo(int cap) {
  const int asked = RequestedThreads.load();
  if (asked > 0) return asked;
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) return 1;
  return cores < static_cast<unsigned>(cap) ? static_cast<int>(cores) : cap;
}
}  // namespace

// Past a few decoders the one reader is what the scan waits for, and more
// threads only wait and crowd the reader's core.
int ScanThreads() { return ThreadsUpTo(MaxDefaultThreads); }

int AfterScanThreads() { return ThreadsUpTo(MaxAfterScanThreads); }

void SetScanBatchRecords(uint32_t records) { RequestedBatchRecords.store(records); }

bool PipelineSuits(const MftMap& map, int threads) {
  // A small MFT is read before the threads would have started.
  const uint64_t least = RequestedBatchRecords.load() != 0 ? MinBatches : MinDefaultBatches;
  return threads > 1 && map.recordSize != 0 &&
         map.recordCount >= least * static_cast<uint64_t>(BatchRecordsFor(map));
}

bool RunScanPipeline(VolumeHandle volume, const MftMap& map, bool numberedByPosition, int threads,
                     PipelineSink& sink, PipelineEnd& end) {
  Pipeline pipeline(volume, map, numberedByPosition, threads);
  if (!pipeline.Prepare()) return false;
  return pipeline.Run(sink, end);
}
