#pragma once
// What a long operation (the scan, the analysis, a recovery, the free-space
// search) tells whoever watches it, and how it learns that it should stop:
// one small interface, called on the operation's own thread. A window's
// implementation hands the values to its thread through atomics.

#include <atomic>
#include <cstdint>

class OperationProgress {
 public:
  virtual ~OperationProgress() = default;

  // Polled by the operation between its steps; true once it should stop.
  virtual bool CancelRequested() const = 0;

  // A step done: the text to show and the bar's position (0 to 100).
  virtual void Report(const char* text, int barPosition) = 0;

  // The scan's step, once for every block it reads: the percentage of the
  // MFT read and the deleted files catalogued so far. Called millions of
  // times: it must cost next to nothing.
  virtual void ScanStep(int32_t percent, int32_t filesFound) {
    (void)percent;
    (void)filesFound;
  }

  // A copy's step: the bytes written so far of its data size.
  virtual void CopyStep(uint64_t doneBytes, uint64_t totalBytes) {
    (void)doneBytes;
    (void)totalBytes;
  }
};

// The part of a progress that the watching thread reads while the operation
// runs on another: the cancel it asks for, and the scan's percentage and
// count. Every value the two threads share is atomic; the one that watches
// shows the text of Report in its own way.
class SharedProgress : public OperationProgress {
 public:
  // Before an operation starts: no cancel, nothing done.
  void Reset() {
    cancel_.store(false);
    percent_.store(0);
    filesFound_.store(0);
  }
  void RequestCancel() { cancel_.store(true); }
  bool CancelRequested() const override { return cancel_.load(); }
  void ScanStep(int32_t percent, int32_t filesFound) override {
    percent_.store(percent, std::memory_order_relaxed);
    filesFound_.store(filesFound, std::memory_order_relaxed);
  }
  int32_t ScanPercent() const { return percent_.load(std::memory_order_relaxed); }
  int32_t FilesFound() const { return filesFound_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<int32_t> percent_{0};
  std::atomic<int32_t> filesFound_{0};
};
