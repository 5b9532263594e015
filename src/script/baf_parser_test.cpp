/*
 * Feeds short BAF texts to BafParser and compares the block tree or the printed message with exact
 * values. The tree test goes from a trigger or action call to its first child and on through
 * `next`, by index into the block's nodes. Failing texts go through parse_failure, which reads
 * block after block and hands back what was written to standard output. An empty result there
 * means the text parsed to its end.
 */
#include "script/baf_parser.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace tazel {
namespace {

// What parsing the whole text printed when it failed; empty when it parsed.
std::string parse_failure(const std::string& text) {
  ::testing::internal::CaptureStdout();
  // The capture has to be ended on both paths below, since the test library allows one at a time.
  try {
    BafParser parser("x.baf", text);
    BafBlock block;
    while (parser.next_block(block)) {
    }
  } catch (const ParseError&) {
    return ::testing::internal::GetCapturedStdout();
  }
  ::testing::internal::GetCapturedStdout();
  return "";
}

TEST(BafParser, ATreeOfCallsAndArguments) {
  BafParser parser("x.baf",
                   "IF !See(NearestEnemyOf([ENEMY.0.-1]) [0.0.5.5]) #4 True()\n"
                   "THEN RESPONSE #70 Do(\"a\",~b\"~,@3,#-2,0x10,W) RESPONSE #30 END");
  BafBlock block;
  ASSERT_TRUE(parser.next_block(block));
  ASSERT_EQ(2u, block.triggers.size());
  EXPECT_EQ(1, block.triggers[0].flags);
  EXPECT_EQ(4, block.triggers[1].flags);
  const BafNode& see = block.nodes[block.triggers[0].call];
  EXPECT_EQ("See", see.text);
  const BafNode& function = block.nodes[see.first_child];
  EXPECT_EQ(BafNodeKind::Call, function.kind);
  ASSERT_GE(function.rectangle, 0);
  EXPECT_EQ(4, block.nodes[function.rectangle].children);
  const BafNode& fields = block.nodes[function.first_child];
  EXPECT_EQ(BafNodeKind::Bracket, fields.kind);
  // Two steps along the atoms of [ENEMY.0.-1]: first_child is ENEMY, its next is 0, and the one
  // after is -1, which keeps its sign.
  EXPECT_EQ(-1, block.nodes[block.nodes[block.nodes[fields.first_child].next].next].number);
  ASSERT_EQ(2u, block.responses.size());
  EXPECT_EQ(70, block.responses[0].weight);
  EXPECT_EQ(0, block.responses[1].action_count);
  std::vector<BafNodeKind> kinds;
  std::vector<std::string> texts;
  std::vector<std::int64_t> numbers;
  const BafNode& action = block.nodes[block.actions[0]];
  // An argument list ends at next -1, so the loop needs no count.
  for (std::int32_t at = action.first_child; at >= 0; at = block.nodes[at].next) {
    kinds.push_back(block.nodes[at].kind);
    texts.push_back(std::string(block.nodes[at].text));
    numbers.push_back(block.nodes[at].number);
  }
  EXPECT_EQ(
      (std::vector<BafNodeKind>{BafNodeKind::String, BafNodeKind::String, BafNodeKind::TransRef,
                                BafNodeKind::StringRef, BafNodeKind::Integer, BafNodeKind::Word}),
      kinds);
  EXPECT_EQ("b\"", texts[1]);
  // Nodes without a number keep the default 0; 0x10 is read as hexadecimal 16.
  EXPECT_EQ((std::vector<std::int64_t>{0, 0, 3, -2, 16, 0}), numbers);
  EXPECT_FALSE(parser.next_block(block));
}

TEST(BafParser, SyntaxErrorsNameWhereTheyStop) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // Columns count from 1 and include the last character: in the first case THEN fills columns 15
  // to 18. For a comment or string left open, the place is where it opened, not the end of the
  // text.
  const Case cases[] = {
      {"IF See(Myself THEN END",
       "[x.baf] PARSE ERROR at line 1 column 15-18\nNear Text: THEN\n\tsyntax error: expected , or "
       ")\n"},
      {"IF True() THEN\n  SetGlobal(\"a\",\"GLOBAL\",1)\nEND",
       "[x.baf] PARSE ERROR at line 2 column 3-11\nNear Text: SetGlobal\n"
       "\tsyntax error: expected RESPONSE or END\n"},
      {"IF True() THEN RESPONSE 100 END",
       "[x.baf] PARSE ERROR at line 1 column 25-27\nNear Text: 100\n"
       "\tsyntax error: expected #weight after RESPONSE\n"},
      {"IF True() THEN\n",
       "[x.baf] PARSE ERROR at line 2 column 1-1\nNear Text: end of file\n"
       "\tsyntax error: expected RESPONSE or END\n"},
      {"IF See([ENEMY.]) THEN END",
       "[x.baf] PARSE ERROR at line 1 column 15-15\nNear Text: ]\n"
       "\tsyntax error: expected a number or a word inside [...]\n"},
      // Only ActionOverride may miss its parenthesis at the end of a line.
      {"IF THEN RESPONSE #1 Foo(Bar(\"x\")\n Baz() END",
       "[x.baf] PARSE ERROR at line 2 column 2-4\nNear Text: Baz\n\tsyntax error: expected , or "
       ")\n"},
      {"IF See(\"Myself) THEN END",
       "[x.baf] LEXER ERROR at line 1 column 8-8\nNear Text: \"\n\tunterminated string\n"},
      {"IF /* /* */ True() THEN END",
       "[x.baf] LEXER ERROR at line 1 column 4-5\nNear Text: /*\n\tunterminated comment\n"},
      {"IF True() / THEN END",
       "[x.baf] LEXER ERROR at line 1 column 11-11\nNear Text: /\n\tinvalid character [/]\n"},
      {"IF Global(\"a\",\"GLOBAL\",99999999999) THEN END",
       "[x.baf] LEXER ERROR at line 1 column 24-34\nNear Text: 99999999999\n\tnumber out of "
       "range\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.printed, parse_failure(c.text));
  }
}

TEST(BafParser, CommentsAndLineEndsBetweenAnyTokens) {
  EXPECT_EQ("", parse_failure("///* Title */\r\nIF /* a /* nested */ one */ True( // why\r\n)\f"
                              "THEN\tRESPONSE #100 END // last"));
}

}  // namespace
}  // namespace tazel
