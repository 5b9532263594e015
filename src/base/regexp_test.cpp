#include "base/regexp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/error.h"

namespace tazel {
namespace {

// `text` is a std::string rather than a C string so that a case can contain a NUL byte.
struct SearchCase {
  const char* pattern;
  bool fold;
  std::string text;
  long start;  // -1: no match
  long end;
};

TEST(Regexp, EmacsSyntaxSearch) {
  const SearchCase cases[] = {
      {"hello", true, "say HELLO there", 4, 9},
      {"hello", false, "say HELLO there", -1, -1},
      {"a\\(b\\|c\\)+d", false, "xxacbbd", 2, 7},
      {"(x)", false, "a(x)b", 1, 4},           // plain parentheses are literal
      {"^b", false, "a\nb", 2, 3},             // caret after a newline
      {"[0-9]+$", false, "ab12", 2, 4},
      {"\\(ab\\)\\1", false, "zababz", 1, 5},  // back reference
      {"\xE9t\xE9", true, std::string("L'\xC9T\xC9"), 2, 5},  // Latin-1 capitals fold
      {"a.c", false, std::string("a\0c", 3), 0, 3},          // NUL is an ordinary byte
  };
  for (const auto& c : cases) {
    Regexp regexp(c.pattern, c.fold);
    auto match = regexp.search(c.text);
    if (c.start < 0) {
      EXPECT_FALSE(match) << c.pattern;
      continue;
    }
    // Must be the fatal form, because the lines below dereference the match.
    ASSERT_TRUE(match) << c.pattern;
    EXPECT_EQ(c.start, match->start()) << c.pattern;
    EXPECT_EQ(c.end, match->end()) << c.pattern;
  }
}

TEST(Regexp, MatchAtIsAnchoredAtThePosition) {
  Regexp regexp("ar06", true);
  EXPECT_TRUE(regexp.match_at("AR0602.ARE", 0));
  EXPECT_FALSE(regexp.match_at("XAR0602.ARE", 0));
}

TEST(Regexp, InvalidPatternFails) {
  try {
    Regexp regexp("a\\(b", false);
    FAIL();
  } catch (const Failure& e) {
    // Only the beginning is compared, as the reason after it is worded by the regex library.
    EXPECT_EQ(0u, e.message().find("invalid regular expression [a\\(b]: "));
  }
}

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// 20000 levels make 80001 bytes and trip the length check; 201 levels make only 805 bytes, so the
// nesting check is what refuses them. In the bracket pattern, taking either parenthesis for a
// group would count 300 levels and refuse it.
TEST(Regexp, PatternsBeyondTheLimitsAreRefusedBeforeCompiling) {
  auto nested = [](int depth) { return repeated("\\(", depth) + "a" + repeated("\\)", depth); };
  // Messages show the first 80 bytes of a long pattern, which here is 40 two-byte openers.
  const std::string shown = "regular expression [" + repeated("\\(", 40) + "...] ";
  const std::pair<std::string, std::string> refused[] = {
      {nested(20000), shown + "is longer than 8192 bytes"},
      {nested(201), shown + "nests groups more than 200 deep"},
  };
  for (const auto& [pattern, message] : refused) {
    try {
      Regexp regexp(pattern, false);
      ADD_FAILURE() << message;
    } catch (const Failure& e) {
      EXPECT_EQ(message, e.message());
    }
  }
  // Exactly 200 levels are still accepted.
  EXPECT_TRUE(Regexp(nested(200), false).found_in("a"));
  // Parentheses in bracket expressions and escaped backslashes open no group.
  EXPECT_TRUE(Regexp(repeated("[]\\(]\\\\(", 300), false).found_in(repeated("(\\(", 300)));
  // Likewise, a pattern of exactly 8192 bytes is within the limit.
  EXPECT_TRUE(Regexp(std::string(8192, 'a'), false).found_in(std::string(8192, 'a')));
}

TEST(Regexp, RepetitionsStackedDeeperThanTheBoundAreRefused) {
  const std::string message = "stacks repetition operators more than 4 deep";
  const std::pair<std::string, bool> cases[] = {
      {"a++++", true},
      {"a+++++", false},
      {"a" + repeated("+", 22), false},
      {"a*?*+*", false},
      {"\\(\\(\\(\\(a+\\)*\\)?\\)+\\)*", false},
      {"\\(\\(\\(a+\\)*\\)?\\)+", true},
      {"\\(a+\\|b\\)++++", false},
      {"\\(a\\|b+++\\)+", true},
      // Each group repeats what is inside it; groups side by side add nothing.
      {repeated("\\(a+\\)+", 50), true},
      // An operator with nothing before it is an ordinary character.
      {"*+++", true},
      {"^*++++", true},
      {"^*+++++", false},
      {"x\\|*+++", true},
      {"\\(*+++\\)", true},
      {"\\b*+++", true},
      // Brackets and escaped operators are one character each.
      {"[+*?]+++", true},
      {"a\\+\\+\\+\\+\\+", true},
      {"a\\{2\\}+++", true},
  };
  for (const auto& [pattern, accepted] : cases) {
    try {
      Regexp regexp(pattern, false);
      EXPECT_TRUE(accepted) << pattern;
    } catch (const Failure& e) {
      EXPECT_FALSE(accepted) << pattern;
      EXPECT_EQ("regular expression [" + pattern.substr(0, 80) +
                    (pattern.size() > 80 ? "..." : "") + "] " + message,
                e.message());
    }
  }
  // "*" right after an anchor or at the start is the character itself.
  EXPECT_TRUE(Regexp("^*+", false).found_in("**"));
  EXPECT_TRUE(Regexp("a\\{2\\}", false).found_in("a{2}"));
}

// A search that takes about a tenth of a second of processor time.
void slow_search() {
  Regexp("\\(a*\\)\\(a*\\)\\(a*\\)\\3\\2\\1b", false).found_in(std::string(40, 'a'));
}

TEST(RegexpDeathTest, TheSearchesOfARunShareOneBudget) {
  // Each search stays within its own bound; together they use up the budget, and the one
  // that does is named (the message goes to standard output, which the check reads here as
  // standard error).
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        reset_search_budget(1);
        for (int i = 0; i < 100; ++i) slow_search();
      },
      ::testing::ExitedWithCode(1),
      "\nERROR: regular expression \\[\\\\\\(a\\*\\\\\\).*\\] needs more than the 1 "
      "seconds that all searches of one run may take\n");
  reset_search_budget();
  for (int i = 0; i < 3; ++i) slow_search();
}

TEST(Regexp, TemplatesExpandGroupsAndBackslashes) {
  Regexp regexp("\\([a-z]+\\)=\\([0-9]*\\)\\(x\\)?", false);
  std::string text = "key=12";
  auto match = regexp.search(text);
  ASSERT_TRUE(match);
  // Group 3 took no part in the match, so "\3" adds nothing, and "\n" stays as a backslash and an
  // n.
  EXPECT_EQ("12<-key [key=12] \\ \\n", expand_template("\\2<-\\1 [\\0] \\\\ \\n\\3", *match, text));
  EXPECT_THROW(expand_template("ab\\", *match, text), Failure);
}

TEST(Regexp, ReplaceMatchesHandlesEmptyMatches) {
  EXPECT_EQ("<a>-<b>", replace_matches(Regexp("[a-z]", false), "a-b", "<\\0>"));
  // "z*" matches the empty string at offsets 0, 1 and 2, so an "x" appears around every letter,
  // including after the last.
  EXPECT_EQ("xaxbx", replace_matches(Regexp("z*", false), "ab", "x"));
}

}  // namespace
}  // namespace tazel
