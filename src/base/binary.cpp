/*
 * Supplies the field helpers that build strings or raise the read failure. The integer writers go
 * through the append functions, so the byte order is decided in one place.
 */
#include "base/binary.h"

#include <fmt/printf.h>

#include "base/error.h"

namespace tazel {

void fail_read_past_end(std::size_t offset, std::size_t count, std::size_t size) {
  throw Failure(
      fmt::sprintf("read of %d bytes at offset %d past the end of %d bytes", count, offset, size));
}

std::string read_fixed_text(std::string_view bytes, std::size_t offset, std::size_t n) {
  require_bytes(bytes, offset, n);
  std::string_view field = bytes.substr(offset, n);
  // Without a NUL, find() gives npos and substr() keeps the whole field.
  return std::string(field.substr(0, field.find('\0')));
}

std::string write_int32(std::int32_t value) {
  std::string out;
  append_int32(out, value);
  return out;
}

std::string write_uint16(std::uint32_t value) {
  std::string out;
  append_uint16(out, value);
  return out;
}

std::string pad_to(std::string_view text, std::size_t n) {
  // substr() stops at the end of a shorter text; resize() then adds the NULs, five of them for
  // "ABC" and 8.
  std::string out(text.substr(0, n));
  out.resize(n, '\0');
  return out;
}

}  // namespace tazel
