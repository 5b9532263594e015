// Little-endian field readers and writers shared by every binary format, and the
// fixed-size text fields (NUL-padded when written, cut at the first NUL when read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tazel {

// Callers check every file offset before reading; these still refuse to read past the
// end of `bytes` and fail with a Failure rather than touch memory outside it.
std::int32_t read_int32(std::string_view bytes, std::size_t offset);
std::uint32_t read_uint32(std::string_view bytes, std::size_t offset);
std::uint16_t read_uint16(std::string_view bytes, std::size_t offset);
std::uint8_t read_uint8(std::string_view bytes, std::size_t offset);
// The `n` bytes at `offset`, cut before the first NUL byte.
std::string read_fixed_text(std::string_view bytes, std::size_t offset, std::size_t n);

// Whether `count` bytes starting at `offset` lie within a buffer of `size` bytes.
inline bool fits(std::int64_t offset, std::int64_t count, std::size_t size) {
  return offset >= 0 && count >= 0 && offset + count <= static_cast<std::int64_t>(size);
}

std::string write_int32(std::int32_t value);
std::string write_uint16(std::uint32_t value);
void append_int32(std::string& out, std::int32_t value);
void append_uint16(std::string& out, std::uint32_t value);
// Exactly `n` bytes: `text` cut to `n`, or followed by NUL bytes up to `n`.
std::string pad_to(std::string_view text, std::size_t n);

}  // namespace tazel
