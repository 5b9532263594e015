// Byte-string helpers: the program's own upper-casing rule, name splitting, integers
// written in text, and literal search and replace. Texts are raw bytes; nothing here
// depends on a locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tazel {

// a-z and the Latin-1 letters 224-246 and 248-254 drop by 32; every other byte is kept.
inline unsigned char upper_byte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254)) return c - 32;
  return c;
}

std::string to_upper(std::string_view text);

// Whether the two texts are equal once both are upper-cased.
bool equal_upper(std::string_view a, std::string_view b);

struct SplitName {
  std::string base;
  std::string ext;
};

// Splits at the last "." anywhere in the name: "SCRIPTS.V2/FOO" gives ("SCRIPTS", "V2/FOO");
// a name without "." gives (name, "").
SplitName split_ext(std::string_view name);

// The integer a text writes: an optional "-", then decimal digits, or "0x", "0o" or "0b"
// (either case) and hexadecimal, octal or binary digits. Nothing for any other text, and
// for values beyond 2^62 in size.
std::optional<long long> parse_integer(std::string_view text);

// The text with every byte outside printable ASCII (32-126) written as \xNN, so that a
// message naming it stays one printable line.
std::string printable(std::string_view text);

// The integer a text writes in the notation of parse_integer, taken modulo 2^32 as a
// 32-bit two's-complement value: digits beyond 32 bits wrap around instead of failing.
// Nothing for a text that is not in the notation.
std::optional<std::int32_t> parse_wrapping_int32(std::string_view text);

// The same modulo 2^64, as a 64-bit two's-complement value.
std::optional<std::int64_t> parse_wrapping_int64(std::string_view text);

// Whether `needle` occurs in `text` (bytes compared exactly); an empty needle always does.
// Linear in the sizes of both.
bool contains_literal(std::string_view text, std::string_view needle);

// How many times `needle` occurs in `text`, counted from left to right without overlap as
// replace_literal finds them; 0 for an empty needle.
std::size_t count_literal(std::string_view text, std::string_view needle);

// Every occurrence of `from` in `text`, found from left to right without overlap, replaced
// by `to`, in one pass linear in the sizes. An empty `from` leaves the text unchanged.
std::string replace_literal(std::string_view text, std::string_view from, std::string_view to);

// The words of a text: the pieces between runs of blanks and tabs, none empty.
std::vector<std::string_view> split_blanks(std::string_view text);

// What follows the last "/" or "\\" of a path; the whole path when it has neither.
std::string last_path_component(std::string_view path);

// Every occurrence of `from` replaced by `to`.
std::string replace_all(std::string_view text, char from, char to);

}  // namespace tazel
