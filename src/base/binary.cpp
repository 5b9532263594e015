#include "base/binary.h"

#include <fmt/printf.h>

#include "base/error.h"

namespace tazel {
namespace {

void require(std::string_view bytes, std::size_t offset, std::size_t count) {
  if (offset > bytes.size() || count > bytes.size() - offset) {
    throw Failure(fmt::sprintf("read of %d bytes at offset %d past the end of %d bytes", count,
                               offset, bytes.size()));
  }
}

std::uint32_t byte_at(std::string_view bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]);
}

}  // namespace

std::uint32_t read_uint32(std::string_view bytes, std::size_t offset) {
  require(bytes, offset, 4);
  return byte_at(bytes, offset) | byte_at(bytes, offset + 1) << 8 |
         byte_at(bytes, offset + 2) << 16 | byte_at(bytes, offset + 3) << 24;
}

std::int32_t read_int32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int32_t>(read_uint32(bytes, offset));
}

std::uint16_t read_uint16(std::string_view bytes, std::size_t offset) {
  require(bytes, offset, 2);
  return static_cast<std::uint16_t>(byte_at(bytes, offset) | byte_at(bytes, offset + 1) << 8);
}

std::uint8_t read_uint8(std::string_view bytes, std::size_t offset) {
  require(bytes, offset, 1);
  return static_cast<std::uint8_t>(byte_at(bytes, offset));
}

std::string read_fixed_text(std::string_view bytes, std::size_t offset, std::size_t n) {
  require(bytes, offset, n);
  std::string_view field = bytes.substr(offset, n);
  return std::string(field.substr(0, field.find('\0')));
}

void append_int32(std::string& out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(bits >> shift));
}

void append_uint16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value));
  out.push_back(static_cast<char>(value >> 8));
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
  std::string out(text.substr(0, n));
  out.resize(n, '\0');
  return out;
}

}  // namespace tazel
