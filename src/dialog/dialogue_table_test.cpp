/*
 * Checks which texts label_number accepts as 32-bit integers, and that the label index keeps its
 * counts and single holder right as states come and go.
 */
#include "dialog/dialogue_table.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// "010" is decimal 10, not octal. The lowest value is written as a subtraction because 2147483648
// does not fit an int.
TEST(LabelNumber, ReadsSignedNumbersInFourBases) {
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"0", 0},        {"17", 17},       {"-3", -3},     {"010", 10},
      {"0x1F", 31},    {"0o17", 15},     {"-0b101", -5}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},  {"2147483648", std::nullopt},
      {"", std::nullopt}, {"-", std::nullopt}, {"0x", std::nullopt}, {"+1", std::nullopt},
      {"1a", std::nullopt}, {"0b2", std::nullopt}, {"a", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(expected, label_number(text)) << text;
}

TEST(LabelIndex, CountsDuplicatesAndFollowsRemovals) {
  LabelIndex index;
  index.add("a", 0);
  index.add("b", 1);
  index.add("a", 5);
  EXPECT_EQ(2, index.count("a"));
  EXPECT_EQ(0, index.count("c"));
  // The sum 0 + 5 less 0 leaves 5, the state that still holds "a".
  index.remove("a", 0);
  EXPECT_EQ(1, index.count("a"));
  EXPECT_EQ(5, index.only_state("a"));
  index.remove("b", 1);
  EXPECT_EQ(0, index.count("b"));
}

}  // namespace
}  // namespace tazel
