#include "ordered_chunks.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Chunks a worker may have filled and not yet seen written.
constexpr size_t ChunksAhead = 2;

class ChunkPipeline {
 public:
  ChunkPipeline(FILE* out, size_t chunks, int threads, const ChunkFiller& fill)
      : out_(out),
        chunks_(chunks),
        threads_(static_cast<size_t>(threads)),
        fill_(fill),
        slots_(threads_ * ChunksAhead) {}

  void Run() {
    std::vector<std::thread> workers;
    workers.reserve(threads_);
    for (size_t w = 0; w < threads_; ++w) workers.emplace_back([this, w] { Fill(w); });
    for (size_t chunk = 0; chunk < chunks_; ++chunk) Write(chunk);
    for (std::thread& worker : workers) worker.join();
  }

 private:
  struct Slot {
    std::string bytes;
    size_t chunk = 0;
    bool filled = false;
    bool failed = false;  // the worker could not fill it: this thread does
  };

  Slot& SlotOf(size_t chunk) { return slots_[chunk % slots_.size()]; }

  void Fill(size_t worker) {
    for (size_t chunk = worker; chunk < chunks_; chunk += threads_) {
      Slot& slot = SlotOf(chunk);
      {
        // The slot is free once the chunk a round of slots before is out.
        std::unique_lock<std::mutex> lock(mutex_);
        written_.wait(lock, [&] { return writtenCount_ + slots_.size() > chunk; });
      }
      bool failed = false;
      slot.bytes.clear();
      try {
        fill_(chunk, static_cast<int>(worker), slot.bytes);
      } catch (const std::exception&) {
        failed = true;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.chunk = chunk;
        slot.failed = failed;
        slot.filled = true;
      }
      filled_.notify_one();
    }
  }

  void Write(size_t chunk) {
    Slot& slot = SlotOf(chunk);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      filled_.wait(lock, [&] { return slot.filled && slot.chunk == chunk; });
    }
    if (slot.failed) {
      // Out of memory on a worker: made again here, with this thread's own
      // scratch, where a failure is the caller's as without threads.
      slot.bytes.clear();
      fill_(chunk, static_cast<int>(threads_), slot.bytes);
    }
    std::fwrite(slot.bytes.data(), 1, slot.bytes.size(), out_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.filled = false;
      ++writtenCount_;
    }
    written_.notify_all();
  }

  FILE* out_;
  size_t chunks_;
  size_t threads_;
  const ChunkFiller& fill_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable written_;
  size_t writtenCount_ = 0;
};

}  // namespace

void WriteChunksInOrder(FILE* out, size_t chunks, int threads, const ChunkFiller& fill) {
  if (threads <= 1 || chunks <= 1) {
    std::string bytes;
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
      bytes.clear();
      fill(chunk, 0, bytes);
      std::fwrite(bytes.data(), 1, bytes.size(), out);
    }
    return;
  }
  ChunkPipeline pipeline(out, chunks, threads, fill);
  pipeline.Run();
}
