#include "lang/literals.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::string_literals;

TEST(QuotedLiteral, PicksADelimiterTheTextLacks) {
  struct Case {
    std::string text, literal;
  };
  const Case cases[] = {
      {"", "~~"},
      {"plain \"quoted\" text", "~plain \"quoted\" text~"},
      {"a ~tilde~", "\"a ~tilde~\""},
      {"both ~ and \"", "~both ~ and \"~"},
      {"nul\0\xE9"s, "~nul\0\xE9~"s},
  };
  for (const Case& c : cases) EXPECT_EQ(c.literal, quoted_literal(c.text));
}

}  // namespace
}  // namespace tazel
