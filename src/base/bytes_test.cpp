/*
 * Checks the integer readers and the literal search and replace. Tables of cases pin down the
 * notation and the edge cases, and random texts are then compared with a simpler search, to
 * exercise the fallback steps of the linear one.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <random>

namespace tazel {
namespace {

using namespace std::string_literals;

// Both readers must accept and refuse the same texts; they differ only in values too large for
// them, where one gives nothing and the other wraps.
TEST(Integers, BothReadersShareTheNotation) {
  struct Case {
    std::string text;
    std::optional<long long> exact;
    std::optional<std::int32_t> wrapped;
  };
  // In the wrapped column the value is reduced modulo 2^32 and then read as signed, so 0xFFFFFFFF
  // is -1 and its 18-digit negative relative is 1.
  const Case cases[] = {
      {"0", 0, 0},
      {"-0", 0, 0},
      {"010", 10, 10},
      {"-7", -7, -7},
      {"0x1F", 31, 31},
      {"0XfF", 255, 255},
      {"-0b101", -5, -5},
      {"0B11", 3, 3},
      {"0o17", 15, 15},
      {"0O7", 7, 7},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", -2147483648LL, INT32_MIN},
      {"0xFFFFFFFF", 4294967295LL, -1},
      {"4294967296", 4294967296LL, 0},
      {"4294967297", 4294967297LL, 1},
      {"99999999999999999999", std::nullopt, 1661992959},
      {"-0xffffffffffffffffff", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.exact, parse_integer(c.text)) << c.text;
    EXPECT_EQ(c.wrapped, parse_wrapping_int32(c.text)) << c.text;
  }
  // Forms that other number parsers may take, such as a plus sign, blanks, underscores and
  // exponents, are refused here. The s suffix keeps the NUL in "1\0", which a plain literal would
  // lose.
  for (std::string text :
       {""s, "-"s, "+1"s, " 1"s, "1 "s, "1_000"s, "1e3"s, "0x"s, "-0x"s, "0b2"s, "0o8"s, "12a"s,
        "0x1g"s, "--1"s, "0d10"s, "x10"s, "1\0"s, "\xE0"s, "0x\xE1"s}) {
    EXPECT_EQ(std::nullopt, parse_integer(text)) << text;
    EXPECT_EQ(std::nullopt, parse_wrapping_int32(text)) << text;
  }
}

TEST(Literals, ReplacesOccurrencesLeftToRightWithoutOverlap) {
  struct Case {
    std::string text, from, to, expected;
  };
  const Case cases[] = {
      {"aaa", "aa", "X", "Xa"},        {"abababab", "abab", "-", "--"},
      {"aaab", "aab", "X", "aX"},      {"abcabd", "abd", "", "abc"},
      {"aXbXc", "X", "XX", "aXXbXXc"},  // what a replacement brings is not searched again
      {"ab", "abc", "X", "ab"},        {"", "a", "X", ""},
      {"abc", "", "X", "abc"},         {"\0\xFF\0\xFF"s, "\xFF\0"s, "\0"s, "\0\0\xFF"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, replace_literal(c.text, c.from, c.to)) << c.text << " / " << c.from;
    // std::string::find() finds an empty needle at 0, which agrees with contains_literal()
    // returning true for it.
    EXPECT_EQ(c.text.find(c.from) != std::string::npos, contains_literal(c.text, c.from))
        << c.text << " / " << c.from;
  }
}

// The reference: a search that restarts after each occurrence it replaces.
std::string replace_by_restarting(const std::string& text, const std::string& from,
                                  const std::string& to) {
  std::string result;
  std::size_t copied = 0;
  // Needs a non-empty `from`; an empty one would be found at `copied` again and again without
  // moving on.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, copied)) {
    result += text.substr(copied, at - copied) + to;
    copied = at + from.size();
  }
  return result + text.substr(copied);
}

TEST(Literals, AgreeWithARestartingSearchOnRepetitiveTexts) {
  // A fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 random(17);
  auto word = [&](std::size_t max_length) {
    std::string text(random() % (max_length + 1), 'a');
    // About one letter in five is a "b". The long runs of "a" produce many partial matches that
    // fail late, which is where the border table matters.
    for (char& c : text) c = "ab"[random() % 5 == 0];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string text = word(40);
    const std::string from = word(6);
    // A drawn length of 0 is skipped, since the reference cannot handle it.
    if (from.empty()) continue;
    // The replacement shares no letter with the texts, so the places where it was put remain
    // visible in the result.
    ASSERT_EQ(replace_by_restarting(text, from, "<>"), replace_literal(text, from, "<>"))
        << text << " / " << from;
    ASSERT_EQ(text.find(from) != std::string::npos, contains_literal(text, from))
        << text << " / " << from;
  }
}

}  // namespace
}  // namespace tazel
