/*
 * Works on raw bytes, and two private helpers carry most of the logic. Integer parsing lets
 * read_integer_notation check the sign, base and digits, after which the parsers differ only in
 * refusing or wrapping large values. Literal search, counting and replacement share
 * for_each_occurrence, so they agree on which occurrences exist, and each handles an empty pattern
 * before calling it.
 */
#include "base/bytes.h"

#include <vector>

namespace tazel {
namespace {

// The value of a hexadecimal digit of either case; 99 for any other byte.
unsigned digit_value(char c) {
  // Folding the case first lets one letter range serve both cases. The 99 is above every base in
  // use, so a caller's single comparison with its base also rejects bytes that are no digits.
  const char u = static_cast<char>(upper_byte(static_cast<unsigned char>(c)));
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return 99;
}

// An integer as written: its sign, its base and its digits, every one valid in the base.
struct IntegerNotation {
  bool negative = false;
  unsigned base = 10;
  std::string_view digits;
};

std::optional<IntegerNotation> read_integer_notation(std::string_view text) {
  IntegerNotation notation;
  notation.negative = !text.empty() && text.front() == '-';
  if (notation.negative) text.remove_prefix(1);
  // A leading zero alone does not mean octal: "0755" has no known prefix letter and is read as
  // decimal 755.
  if (text.size() >= 2 && text[0] == '0') {
    const char prefix = static_cast<char>(upper_byte(static_cast<unsigned char>(text[1])));
    notation.base = prefix == 'X' ? 16 : prefix == 'O' ? 8 : prefix == 'B' ? 2 : 10;
    if (notation.base != 10) text.remove_prefix(2);
  }
  // Rejects texts left without digits: "", "-" and "0x".
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (digit_value(c) >= notation.base) return std::nullopt;
  }
  // The digits remain a view into the caller's text, so the notation must not outlive it.
  notation.digits = text;
  return notation;
}

// For each prefix of `pattern`, the length of its longest proper prefix that is also its
// suffix (the Knuth-Morris-Pratt table).
std::vector<std::size_t> border_table(std::string_view pattern) {
  // For "ABAB" the table is 0, 0, 1, 2: after a mismatch the search falls back to the longest
  // start of the pattern that still fits, without going back in the text.
  std::vector<std::size_t> border(pattern.size(), 0);
  std::size_t length = 0;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    while (length > 0 && pattern[i] != pattern[length]) length = border[length - 1];
    if (pattern[i] == pattern[length]) ++length;
    border[i] = length;
  }
  return border;
}

// Calls `found` with the start of each occurrence of the non-empty `pattern`, left to right
// and without overlap, until it returns false. Each byte of the text is looked at a bounded
// number of times, however the pattern repeats itself.
template <typename Found>
void for_each_occurrence(std::string_view text, std::string_view pattern, Found found) {
  const std::vector<std::size_t> border = border_table(pattern);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (matched > 0 && text[i] != pattern[matched]) matched = border[matched - 1];
    if (text[i] == pattern[matched]) ++matched;
    if (matched == pattern.size()) {
      // The match ends at i, so a two-byte pattern ending at i = 4 started at 3.
      if (!found(i + 1 - pattern.size())) return;
      // Starting again from zero, not from the border, keeps matches apart: "aa" is found once in
      // "aaa". It also keeps pattern[matched] within the pattern on the next byte.
      matched = 0;
    }
  }
}

}  // namespace

std::string to_upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(upper_byte(static_cast<unsigned char>(c)));
  return result;
}

bool equal_upper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_byte(static_cast<unsigned char>(a[i])) !=
        upper_byte(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

SplitName split_ext(std::string_view name) {
  // "FOO." gives an empty extension just as "FOO" does, so the two cannot be told apart by ext
  // alone.
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

std::string last_path_component(std::string_view path) {
  // A path that ends in a separator gives an empty name.
  const std::size_t separator = path.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string replace_all(std::string_view text, char from, char to) {
  std::string result(text);
  for (char& c : result) {
    if (c == from) c = to;
  }
  return result;
}

std::optional<long long> parse_integer(std::string_view text) {
  const std::optional<IntegerNotation> notation = read_integer_notation(text);
  if (!notation) return std::nullopt;
  const unsigned long long base = notation->base;
  unsigned long long value = 0;
  for (char c : notation->digits) {
    const unsigned long long digit = digit_value(c);
    // Checked before multiplying, so the accumulator cannot overflow. The limit 2^62 is
    // 4611686018427387904: once value is 461168601842738790, a last digit 4 passes and 5 is
    // refused. Negating the result is therefore also within range.
    if (value > ((1ULL << 62) - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  const long long signed_value = static_cast<long long>(value);
  return notation->negative ? -signed_value : signed_value;
}

std::optional<std::int64_t> parse_wrapping_int64(std::string_view text) {
  const std::optional<IntegerNotation> notation = read_integer_notation(text);
  if (!notation) return std::nullopt;
  std::uint64_t value = 0;
  // Unsigned arithmetic wraps modulo 2^64 by definition, so extra digits need no check.
  for (char c : notation->digits) value = value * notation->base + digit_value(c);
  // Negation wraps too: "-1" becomes 2^64 - 1, which reads back as -1.
  if (notation->negative) value = 0u - value;
  return static_cast<std::int64_t>(value);
}

// The low 32 bits of the value modulo 2^64 are the value modulo 2^32.
std::optional<std::int32_t> parse_wrapping_int32(std::string_view text) {
  const std::optional<std::int64_t> value = parse_wrapping_int64(text);
  if (!value) return std::nullopt;
  // "0xFFFFFFFF" gives -1 here, while parse_integer gives 4294967295.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

bool contains_literal(std::string_view text, std::string_view needle) {
  // for_each_occurrence compares with pattern[0], so an empty needle must not reach it.
  if (needle.empty()) return true;
  bool found = false;
  for_each_occurrence(text, needle, [&](std::size_t) {
    found = true;
    // Returning false ends the search at the first match.
    return false;
  });
  return found;
}

std::size_t count_literal(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  if (needle.empty()) return count;
  for_each_occurrence(text, needle, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string replace_literal(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  // Text before this offset has already been copied or replaced. Offsets refer to the original
  // text, so an inserted `to` is never searched again.
  std::size_t copied = 0;
  for_each_occurrence(text, from, [&](std::size_t start) {
    result.append(text.substr(copied, start - copied));
    result.append(to);
    copied = start + from.size();
    return true;
  });
  // Adds what follows the last match, or the whole text when there was none.
  result.append(text.substr(copied));
  return result;
}

std::string printable(std::string_view text) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  // The unsigned type keeps bytes above 127 from giving a negative table index. Byte 10 becomes
  // \x0A.
  for (unsigned char c : text) {
    if (c >= 32 && c <= 126) {
      shown.push_back(static_cast<char>(c));
    } else {
      shown += "\\x";
      shown.push_back(k_hex[c >> 4]);
      shown.push_back(k_hex[c & 15]);
    }
  }
  return shown;
}

}  // namespace tazel
