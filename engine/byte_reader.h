#pragma once
// Bounds-checked little-endian reads over a byte buffer. Every read states
// its position; a read that would leave the buffer fails instead of reading.

#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }

  // True when the len bytes from pos lie inside the buffer.
  bool Contains(int64_t pos, int64_t len) const {
    return pos >= 0 && len >= 0 && static_cast<uint64_t>(pos) <= size_ &&
           static_cast<uint64_t>(len) <= size_ - static_cast<uint64_t>(pos);
  }

  bool U8(int64_t pos, uint8_t& out) const { return Fixed(pos, out); }
  bool U16(int64_t pos, uint16_t& out) const { return Fixed(pos, out); }
  bool U32(int64_t pos, uint32_t& out) const { return Fixed(pos, out); }
  bool U64(int64_t pos, uint64_t& out) const { return Fixed(pos, out); }

  bool S16(int64_t pos, int16_t& out) const {
    uint16_t raw;
    if (!U16(pos, raw)) return false;
    out = static_cast<int16_t>(raw);
    return true;
  }
  bool S32(int64_t pos, int32_t& out) const {
    uint32_t raw;
    if (!U32(pos, raw)) return false;
    out = static_cast<int32_t>(raw);
    return true;
  }

  // Unsigned little-endian value of width bytes (0 to 8).
  bool UnsignedN(int64_t pos, int width, uint64_t& out) const {
    if (width < 0 || width > 8 || !Contains(pos, width)) return false;
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | data_[pos + i];
    out = value;
    return true;
  }

 private:
  // The fixed widths, read in one load on little-endian hosts (every host
  // the system builds for); the bytes are copied, never cast in place.
  template <typename T>
  bool Fixed(int64_t pos, T& out) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (!Contains(pos, sizeof(T))) return false;
    std::memcpy(&out, data_ + pos, sizeof(T));
    return true;
#else
    uint64_t value;
    if (!UnsignedN(pos, sizeof(T), value)) return false;
    out = static_cast<T>(value);
    return true;
#endif
  }

 public:
  // True when the bytes at pos equal the len bytes of text.
  bool Matches(int64_t pos, const char* text, int64_t len) const {
    if (!Contains(pos, len)) return false;
    for (int64_t i = 0; i < len; ++i)
      if (data_[pos + i] != static_cast<uint8_t>(text[i])) return false;
    return true;
  }

  // The count little-endian 16-bit units from pos, into out.
  bool U16Units(int64_t pos, int64_t count, uint16_t* out) const {
    if (count < 0 || !Contains(pos, 2 * count)) return false;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, data_ + pos, static_cast<size_t>(2 * count));
#else
    for (int64_t i = 0; i < count; ++i)
      out[i] = static_cast<uint16_t>(data_[pos + 2 * i] | data_[pos + 2 * i + 1] << 8);
#endif
    return true;
  }

  // A reader of the len bytes from pos, or of none when they do not lie
  // inside; reads of a small fixed span through it are checked once.
  ByteReader Span(int64_t pos, int64_t len) const {
    return Contains(pos, len) ? ByteReader(data_ + pos, static_cast<size_t>(len))
                              : ByteReader(data_, 0);
  }

  const uint8_t* At(int64_t pos) const { return data_ + pos; }  // caller checked Contains

  // The little-endian value of type T at pos, in a span the caller checked
  // with Contains: the hot walks check a header once and then read its
  // fields.
  template <typename T>
  T Checked(int64_t pos) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    T value;
    std::memcpy(&value, data_ + pos, sizeof(T));
    return value;
#else
    uint64_t value = 0;
    for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i)
      value = (value << 8) | data_[pos + i];
    return static_cast<T>(value);
#endif
  }

  // An unsigned value of width bytes (1 to 8) at pos, in a span the caller
  // checked with Contains for width bytes: one load where 8 bytes are there.
  uint64_t CheckedN(int64_t pos, int width) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (Contains(pos, 8)) {
      uint64_t value;
      std::memcpy(&value, data_ + pos, 8);
      return width >= 8 ? value : value & ((uint64_t{1} << (8 * width)) - 1);
    }
#endif
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | data_[pos + i];
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};
