/*
 * Prints texts as literals, then lexes each literal back and expects one STRING token followed by
 * the end of input.
 */
#include "lang/literals.h"

#include <gtest/gtest.h>

#include "lang/lexer.h"

namespace tazel {
namespace {

using namespace std::string_literals;

TEST(QuotedLiteral, PicksADelimiterTheTextLacksAndReadsBack) {
  struct Case {
    std::string text, literal;
  };
  const Case cases[] = {
      {"", "~~"},
      {"plain \"quoted\" text", "~plain \"quoted\" text~"},
      {"a ~tilde~", "\"a ~tilde~\""},
      {"both ~ and \"", "~~~~~both ~ and \"~~~~~"},
      {"~\"~~~~\"", "~~~~~~\"~~~~\"~~~~~"},
      {"nul\0\xE9"s, "~nul\0\xE9~"s},
  };
  // The text ~"~~~~" makes a literal opening with six tildes: the lexer must take five as the
  // delimiter and leave the sixth to the text.
  for (const Case& c : cases) {
    EXPECT_EQ(c.literal, quoted_literal(c.text));
    Lexer lexer = start_lexing("t.d", c.literal);
    Token token = next_token(lexer);
    EXPECT_EQ(TokenKind::STRING, token.kind) << c.literal;
    EXPECT_EQ(c.text, token.text);
    EXPECT_EQ(TokenKind::END_OF_INPUT, next_token(lexer).kind) << c.literal;
  }
}

TEST(QuotedLiteral, NoLiteralHoldsBothDelimitersWithATildeAtTheEndOrFiveInARow) {
  // Four tildes in a row still fit, and five do too without a double quote, since "~~~~~" then
  // serves.
  for (const std::string text : {"", "~", "\"", "~\"x", "a\"~~~~b", "\"~\"", "~~~~~"})
    EXPECT_TRUE(literal_can_hold(text)) << text;
  for (const std::string text : {"A~\"~", "\"~", "~~~~~\"", "a\"~~~~~b"})
    EXPECT_FALSE(literal_can_hold(text)) << text;
}

}  // namespace
}  // namespace tazel
