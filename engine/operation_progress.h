#pragma once
// What a long operation (the scan, the analysis, a recovery, the free-space
// search) tells whoever watches it, and how it learns that it should stop:
// one small interface, called on the operation's own thread. A window's
// implementation hands the values to its thread through atomics.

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
};
