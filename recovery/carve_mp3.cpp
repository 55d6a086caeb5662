// MP3: an ID3v2 tag by its size, then MPEG audio frames, each header giving
// its frame's length, then an ID3v1 tag. Where the encoder's first frame
// holds a Xing or Info header with the stream's byte count, the frames must
// reach it. Without a tag the file must open with a run of frames, since
// frame sync bits alone are common in any data.
#include "carve_formats.h"

namespace {

constexpr int FramesWithoutTag = 4;

struct Frame {
  uint32_t length = 0;
  int version = 0;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int layer = 0;
  bool mono = false;
};

bool DecodeFrameHeader(const uint8_t* h, Frame& frame) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (h[1] >> 3) & 3, layerBits = (h[1] >> 1) & 3;
  const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
      rateIndex == 3)
    return false;
  static const int bitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int rates[3] = {44100, 48000, 32000};
  frame.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
  frame.layer = 4 - layerBits;
  frame.mono = (h[3] >> 6) == 3;
  const int bitrate = bitrates[frame.version == 1 ? 0 : 1][frame.layer - 1][bitrateIndex] * 1000;
  const int rate = rates[rateIndex] >> (frame.version == 1 ? 0 : (frame.version == 2 ? 1 : 2));
  if (frame.layer == 1) {
    frame.length = static_cast<uint32_t>((12 * bitrate / rate + padding) * 4);
  } else {
    const int factor = (frame.layer == 3 && frame.version != 1) ? 72 : 144;
    frame.length = static_cast<uint32_t>(factor * bitrate / rate + padding);
  }
  return frame.length >= 4;
}

bool FrameAt(CarveReader& file, uint64_t offset, Frame& frame) {
  uint8_t header[4];
  return file.Bytes(offset, header, 4) && DecodeFrameHeader(header, frame);
}

// The byte count of a Xing or Info header in the first frame, or 0.
uint64_t XingByteCount(CarveReader& file, uint64_t offset, const Frame& frame) {
  const uint64_t side = frame.version == 1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
  const uint64_t at = offset + 4 + side;
  uint32_t flags = 0, bytes = 0;
  if (!(file.Matches(at, "Xing", 4) || file.Matches(at, "Info", 4)) || !file.U32Be(at + 4, flags))
    return 0;
  if (!(flags & 2)) return 0;
  const uint64_t field = at + 8 + ((flags & 1) ? 4 : 0);
  return file.U32Be(field, bytes) ? bytes : 0;
}

// The size of an ID3v2 tag at offset 0 (with its footer), or 0.
bool Id3v2Size(CarveReader& file, uint64_t& size) {
  uint8_t h[10];
  if (!file.Bytes(0, h, 10) || h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF ||
      h[4] == 0xFF)
    return false;
  for (int i = 6; i < 10; ++i)
    if (h[i] & 0x80) return false;
  size = 10 + (uint64_t(h[6]) << 21 | uint64_t(h[7]) << 14 | uint64_t(h[8]) << 7 | h[9]) +
         ((h[5] & 0x10) ? 10 : 0);
  return true;
}

}  // namespace

bool WalkMp3(CarveReader& file, WalkResult& result) {
  uint64_t offset = 0;
  const bool tagged = Id3v2Size(file, offset);
  Frame frame;
  if (!tagged) {
    // Without a tag: a run of frames, or nothing.
    uint64_t at = 0;
    for (int i = 0; i < FramesWithoutTag; ++i) {
      if (!FrameAt(file, at, frame)) return false;
      at += frame.length;
    }
  }
  if (!file.Within(offset, 0)) {
    result.extension = "mp3";
    result.length = file.limit();
    return true;
  }
  // Some writers pad the tag with zeros it does not count.
  uint8_t zero = 0;
  for (int i = 0; i < 4096 && file.U8(offset, zero) && zero == 0; ++i) ++offset;
  const uint64_t audio = offset;
  if (!FrameAt(file, offset, frame)) return false;
  result.extension = "mp3";
  const uint64_t expected = XingByteCount(file, offset, frame);
  uint64_t frames = 0;
  while (FrameAt(file, offset, frame) && file.Within(offset, frame.length)) {
    offset += frame.length;
    ++frames;
  }
  result.length = offset;
  // The frames ended before the free clusters did: the stream's own end,
  // unless the encoder said it was longer.
  bool ended = file.Within(offset, 4);
  if (FrameAt(file, offset, frame)) ended = false;  // a frame cut by the limit
  if (expected > 0 && offset - audio < expected) ended = false;
  if (file.Matches(offset, "TAG", 3) && file.Within(offset, 128)) result.length = offset + 128;
  result.ended = ended && frames > 0;
  return frames > 0;
}
