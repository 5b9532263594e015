// Little-endian field readers and writers shared by every binary format, and the
// fixed-size text fields (NUL-padded when written, cut at the first NUL when read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tazel {

// Fails with a Failure naming the read that would have gone past the end.
[[noreturn]] void fail_read_past_end(std::size_t offset, std::size_t count, std::size_t size);

// Callers check every file offset before reading; these still refuse to read past the
// end of `bytes` and fail with a Failure rather than touch memory outside it.
inline void require_bytes(std::string_view bytes, std::size_t offset, std::size_t count) {
  if (offset > bytes.size() || count > bytes.size() - offset) [[unlikely]]
    fail_read_past_end(offset, count, bytes.size());
}

inline std::uint32_t read_uint32(std::string_view bytes, std::size_t offset) {
  require_bytes(bytes, offset, 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline std::int32_t read_int32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int32_t>(read_uint32(bytes, offset));
}

inline std::uint16_t read_uint16(std::string_view bytes, std::size_t offset) {
  require_bytes(bytes, offset, 2);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint8_t read_uint8(std::string_view bytes, std::size_t offset) {
  require_bytes(bytes, offset, 1);
  return static_cast<std::uint8_t>(bytes[offset]);
}

// The `n` bytes at `offset`, cut before the first NUL byte.
std::string read_fixed_text(std::string_view bytes, std::size_t offset, std::size_t n);

// Whether `count` bytes starting at `offset` lie within a buffer of `size` bytes.
inline bool fits(std::int64_t offset, std::int64_t count, std::size_t size) {
  return offset >= 0 && count >= 0 && offset + count <= static_cast<std::int64_t>(size);
}

// Stores into memory the caller has sized.
inline void store_uint32(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
}
inline void store_uint16(char* at, std::uint32_t value) {
  at[0] = static_cast<char>(value);
  at[1] = static_cast<char>(value >> 8);
}

inline void append_int32(std::string& out, std::int32_t value) {
  char bytes[4];
  store_uint32(bytes, static_cast<std::uint32_t>(value));
  out.append(bytes, 4);
}
inline void append_uint16(std::string& out, std::uint32_t value) {
  char bytes[2];
  store_uint16(bytes, value);
  out.append(bytes, 2);
}

std::string write_int32(std::int32_t value);
// The low 16 bits of `value`.
std::string write_uint16(std::uint32_t value);
// Exactly `n` bytes: `text` cut to `n`, or followed by NUL bytes up to `n`.
std::string pad_to(std::string_view text, std::size_t n);

}  // namespace tazel
