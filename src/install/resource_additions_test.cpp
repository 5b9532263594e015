/*
 * Checks the two pure helpers, with_line and spell_resource_name, against tables of inputs and
 * expected results, without needing a game or a run context.
 */
#include "install/resource_additions.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(ResourceAdditions, LinesEndAsTheFileEndsThem) {
  struct Case {
    std::string text, expected;
  };
  // The empty text and the lone header line have no break to copy, so both expect CR LF.
  const Case cases[] = {
      {"", "7 NEW\r\n"},
      {"IDS V1.0\n1 A\n", "IDS V1.0\n1 A\n7 NEW\n"},
      {"IDS V1.0\n1 A", "IDS V1.0\n1 A\n7 NEW\n"},
      {"IDS V1.0\r\n1 A\r\n", "IDS V1.0\r\n1 A\r\n7 NEW\r\n"},
      {"IDS V1.0\r\n1 A", "IDS V1.0\r\n1 A\r\n7 NEW\r\n"},
      {"IDS V1.0", "IDS V1.0\r\n7 NEW\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, with_line(c.text, "7 NEW")) << c.text;
}

TEST(ResourceAdditions, SpellNumbersNameTheirResources) {
  // 999 and 5000 sit just outside the accepted range on either side.
  const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
      {1101, "SPPR101"},   {2304, "SPWI304"},    {3199, "SPIN199"},     {4901, "SPCL901"},
      {999, std::nullopt}, {5000, std::nullopt}, {-2101, std::nullopt},
  };
  for (const auto& [number, name] : cases) EXPECT_EQ(name, spell_resource_name(number)) << number;
}

}  // namespace
}  // namespace tazel
