#include "volume_window.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t Alignment = 4096;  // raw devices want aligned buffers too

}  // namespace

VolumeWindow::VolumeWindow(VolumeHandle volume, uint32_t sectorSize, uint32_t windowBytes)
    : volume_(volume),
      sectorSize_(sectorSize >= 512 ? sectorSize : 512),
      capacity_(std::max(windowBytes / sectorSize_ * sectorSize_, 2 * ByteSource::MaxView)),
      storage_(new uint8_t[capacity_ + Alignment]) {
  const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.get());
  buffer_ = storage_.get() + (Alignment - raw % Alignment) % Alignment;
}

void VolumeWindow::SetReadEnd(uint64_t end) { readEnd_ = end; }

const uint8_t* VolumeWindow::View(uint64_t position, uint32_t size, uint32_t& got) {
  got = 0;
  if (size > ByteSource::MaxView) size = ByteSource::MaxView;
  if (position >= readEnd_) return nullptr;
  const uint64_t wanted = std::min<uint64_t>(size, readEnd_ - position);
  const bool inside = position >= start_ && position - start_ + wanted <= length_;
  if (!inside && !Fill(position)) return nullptr;
  const uint64_t into = position - start_;
  got = static_cast<uint32_t>(std::min<uint64_t>(wanted, length_ - into));
  return got > 0 ? buffer_ + into : nullptr;
}

// Moves the buffer so that it starts at position's sector and reads on from
// what it still holds, up to its capacity or the read end.
bool VolumeWindow::Fill(uint64_t position) {
  const uint64_t from = position / sectorSize_ * sectorSize_;
  uint32_t kept = 0;
  if (from >= start_ && from < start_ + length_) {
    kept = static_cast<uint32_t>(start_ + length_ - from);
    std::memmove(buffer_, buffer_ + (from - start_), kept);
  }
  start_ = from;
  length_ = kept;
  const uint64_t readFrom = start_ + kept;
  if (readFrom >= readEnd_) return length_ > 0;
  uint64_t want = std::min<uint64_t>(capacity_ - kept, readEnd_ - readFrom);
  want = (want + sectorSize_ - 1) / sectorSize_ * sectorSize_;
  if (want > capacity_ - kept) want = (capacity_ - kept) / sectorSize_ * sectorSize_;
  uint32_t bytes = 0;
  ++readCalls_;
  if (!SeekVolume(volume_, readFrom) ||
      !ReadVolume(volume_, buffer_ + kept, static_cast<uint32_t>(want), bytes)) {
    readFailed_ = true;
    // A bad sector fails the whole read: one sector alone may still come
    // back, and the search steps over those that do not one cluster a try.
    ++readCalls_;
    bytes = 0;
    if (!SeekVolume(volume_, readFrom) || !ReadVolume(volume_, buffer_ + kept, sectorSize_, bytes))
      return length_ > 0;
  }
  bytesRead_ += bytes;
  // Bytes past the read end were read only to keep whole sectors.
  length_ = static_cast<uint32_t>(std::min<uint64_t>(kept + uint64_t(bytes), readEnd_ - start_));
  return length_ > 0;
}
