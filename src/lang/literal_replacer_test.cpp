/*
 * Holds replace_literals_in_turn against two references: strings written out or built beside the
 * input, and replace_one_by_one, a slow sweep that spells out what a pass means. The fixed cases
 * run both functions against the same string. The random test then takes the sweep alone as its
 * reference, on texts and patterns from random_word and random_pattern. The large test builds its
 * expected text line by line, as the sweep would go over the whole text for 60000 passes.
 */
#include "lang/literal_replacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/random.h"

namespace tazel {
namespace {

using namespace std::string_literals;

// The plain way: each pass sweeps the whole text with find and builds a new copy.
std::string replace_one_by_one(std::string text, const std::vector<LiteralReplacement>& passes) {
  for (const LiteralReplacement& pass : passes) {
    // An empty pattern would be found at `done` each time without moving it, and the loop below
    // would not end.
    if (pass.from.empty()) continue;
    std::string result;
    std::size_t done = 0;
    // The search goes on in the old text behind the last match, so the bytes of pass.to are not
    // searched in this pass. For `~a~` in `~a~a~a~` the matches are at 0 and 4, which leaves the
    // middle `a`.
    for (std::size_t at = text.find(pass.from); at != std::string::npos;
         at = text.find(pass.from, done)) {
      result.append(text, done, at - done);
      result += pass.to;
      done = at + pass.from.size();
    }
    result.append(text, done, std::string::npos);
    text = std::move(result);
  }
  return text;
}

TEST(ReplaceLiteralsInTurn, HandlesOccurrencesThatEarlierPassesMakeOrBreak) {
  struct Case {
    std::string name, text;
    std::vector<LiteralReplacement> passes;
    std::string result;
  };
  const Case cases[] = {
      {"every occurrence, comments and triggers too",
       "IF ~Said(~Hi~)~ SAY ~Hi~ // ~Hi~ \"Hi\"",
       {{"~Hi~", "@0"}, {"\"Hi\"", "@0"}},
       "IF ~Said(@0)~ SAY @0 // @0 @0"},
      {"a removed sound joins a new literal", "~[S]T~ ~T~", {{"[S]", ""}, {"~T~", "@1"}}, "@1 @1"},
      {"a pattern across two literals", "~a~ ~b~", {{"~ ~", "@0"}, {"~a~", "@1"}}, "~a@0b~"},
      {"overlapping occurrences go left to right", "~a~a~a~", {{"~a~", "@0"}}, "@0a@0"},
      {"occurrences a pass makes wait for the next pass",
       "~~a~~",
       {{"~a~", "a"}, {"~a~", "@1"}},
       "@1"},
      {"a replacement is part of a later pattern", "~~x~~", {{"~x~", "@0"}, {"~@0~", "@1"}}, "@1"},
      {"delimiters inside texts",
       "\"~a~\" ~\"a\"~",
       {{"~a~", "@0"}, {"\"a\"", "@1"}},
       "\"@0\" ~@1~"},
      {"empty patterns and removals", "[]x[]", {{"", "@9"}, {"[]", ""}}, "x"},
      {"any byte", "~\0\xE9~ ~\xE9~"s, {{"~\0\xE9~"s, "@0"}, {"\xE9", "\0"s}}, "@0 ~\0~"s},
      {"a pattern longer than the text", "~a~", {{"~a~~", "@0"}}, "~a~"},
      {"a pattern that never occurs", "abc", {{"~z~", "@0"}}, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, replace_literals_in_turn(c.text, c.passes)) << c.name;
    EXPECT_EQ(c.result, replace_one_by_one(c.text, c.passes)) << c.name;
  }
}

// Each pass puts its new bytes inside those of the pass before, which wears out the room
// between the order keys of neighbouring nodes many times over.
TEST(ReplaceLiteralsInTurn, KeepsOrderThroughDeeplyNestedReplacements) {
  // Each pass puts one more `a` before the `b`: the one at the start and 3000 added make 3001.
  std::vector<LiteralReplacement> passes(3000, {"ab", "aab"});
  EXPECT_EQ("x" + std::string(3001, 'a') + "by", replace_literals_in_turn("xaby", passes));

  // Each pass adds a tilde on both sides, so 2000 passes leave 2001 in a row on each side of the
  // `b`. The last pass turns each row into 500 `!` and one tilde.
  passes.assign(2000, {"~b~", "~~b~~"});
  passes.push_back({"~~~~", "!"});
  const std::string text = "k~b~k";
  EXPECT_EQ(replace_one_by_one(text, passes), replace_literals_in_turn(text, passes));
}

using testing::Random;

// A word of up to `max_length` bytes, of the bytes that matter to literals.
std::string random_word(Random& random, std::size_t max_length) {
  static const std::string alphabet = "~\"[] ab@0\xE9";
  std::string word(random.below(max_length + 1), ' ');
  for (char& c : word) c = alphabet[random.below(alphabet.size())];
  return word;
}

// Patterns shaped like traify's: a text between tildes or double quotes, a sound between
// brackets, or any short string; some taken from the text itself so that they occur often.
std::string random_pattern(Random& random, const std::string& text) {
  std::string inner = random_word(random, 3);
  if (!text.empty() && random.below(2) == 0) {
    const std::size_t at = random.below(text.size());
    // At most four bytes, fewer near the end of the text and possibly none, so the default case
    // below can return an empty pattern.
    inner = text.substr(at, random.below(5));
  }
  switch (random.below(4)) {
    case 0:
      return "~" + inner + "~";
    case 1:
      return "\"" + inner + "\"";
    case 2:
      return "[" + inner + "]";
    default:
      return inner;
  }
}

TEST(ReplaceLiteralsInTurn, MatchesReplacingOneByOneOnRandomTexts) {
  Random random(20240611);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = random_word(random, 40);
    std::vector<LiteralReplacement> passes(1 + random.below(12));
    for (std::size_t i = 0; i < passes.size(); ++i) {
      passes[i].from = random_pattern(random, text);
      // A removal, a reference that tells which pass wrote it, or a word whose delimiters can
      // complete the patterns of later passes.
      switch (random.below(3)) {
        case 0:
          passes[i].to = "";
          break;
        case 1:
          passes[i].to = "@" + std::to_string(i);
          break;
        default:
          passes[i].to = random_word(random, 4);
      }
    }
    const std::string expected = replace_one_by_one(text, passes);
    ASSERT_EQ(expected, replace_literals_in_turn(text, passes)) << "round " << round;
  }
}

TEST(ReplaceLiteralsInTurn, ReplacesManyTextsOfALargeFile) {
  std::string text, expected;
  std::vector<LiteralReplacement> passes;
  for (int i = 0; i < 20000; ++i) {
    const std::string say = "Text " + std::to_string(i) + " said";
    text += "SAY ~" + say + "~ [S" + std::to_string(i) + "] REPLY \"" + say + "\"\n";
    // Two blanks stay before REPLY, one from each side of the removed sound.
    expected += "SAY @" + std::to_string(i) + "  REPLY @" + std::to_string(i) + "\n";
    // The delimiters keep the numbers apart: `[S1]` does not occur in `[S11]`, nor `~Text 1 said~`
    // in the line for 11, so a pass changes its own line alone.
    passes.push_back({"~" + say + "~", "@" + std::to_string(i)});
    passes.push_back({"\"" + say + "\"", "@" + std::to_string(i)});
    passes.push_back({"[S" + std::to_string(i) + "]", ""});
  }
  EXPECT_EQ(expected, replace_literals_in_turn(text, passes));
}

}  // namespace
}  // namespace tazel
