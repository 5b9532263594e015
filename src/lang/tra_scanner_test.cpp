/*
 * Compares scan_tra with the grammar's own .TRA reader, taking the grammar as the reference. Each
 * text goes through both readers under freshly built recording hooks, which yields two Outcome
 * values that are then compared part by part. One test uses a fixed list of well-formed and broken
 * texts, the other strings together pieces at random.
 */
#include "lang/tra_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "lang/parse.h"
#include "support/random.h"

namespace tazel {
namespace {

// Everything a read shows: its entries, what the hooks saw in order, what it printed and
// where it stopped.
struct Outcome {
  std::vector<TraEntry> entries;
  // One line per hook call, so both a missing call and a changed order make the vectors differ.
  std::vector<std::string> hooks_seen;
  std::string printed;
  // Empty when the read ran to the end. When it is set, `entries` is still empty, because the
  // reader threw before its result was assigned.
  std::optional<SourceSpan> error;
};

bool same_span(const SourceSpan& a, const SourceSpan& b) {
  return a.file_name == b.file_name && a.line == b.line && a.first_column == b.first_column &&
         a.last_column == b.last_column;
}

template <typename Read>
Outcome read_with(Read read, const std::string& text) {
  Outcome outcome;
  TextHooks hooks;
  hooks.string_collector = [&](const LocalString& local) {
    outcome.hooks_seen.push_back("collect " + std::string(local.male_text()));
  };
  hooks.immediate_translation = [&](const TlkString& text) {
    // std::get throws if the hook is handed a text that is not an @ reference, and the ParseError
    // handler lets that exception through.
    const int number = std::get<TransString>(text).number;
    outcome.hooks_seen.push_back("translate " + std::to_string(number));
    // Even numbers are replaced and odd ones come back unchanged: @2 becomes TlkIndex 2 while @3
    // stays @3. Comparing entries therefore also shows whether a reader uses what the hook
    // returns.
    return number % 2 == 0 ? TlkString(TlkIndex{number}) : text;
  };
  ::testing::internal::CaptureStdout();
  try {
    outcome.entries = read("t.tra", text, hooks);
  } catch (const ParseError& e) {
    // Caught here so that the capture below still ends and the message printed before the throw is
    // kept.
    outcome.error = e.where();
  }
  outcome.printed = ::testing::internal::GetCapturedStdout();
  return outcome;
}

void expect_same(const Outcome& grammar, const Outcome& scanner, const std::string& text) {
  // Must be an ASSERT: it leaves the function on a mismatch, and the loop indexes both vectors by
  // one size.
  ASSERT_EQ(grammar.entries.size(), scanner.entries.size()) << text;
  for (std::size_t i = 0; i < grammar.entries.size(); ++i) {
    EXPECT_EQ(grammar.entries[i].number, scanner.entries[i].number) << text;
    EXPECT_EQ(grammar.entries[i].text, scanner.entries[i].text) << text;
  }
  EXPECT_EQ(grammar.hooks_seen, scanner.hooks_seen) << text;
  EXPECT_EQ(grammar.printed, scanner.printed) << text;
  // Also an ASSERT, since both optionals are dereferenced below after testing only the grammar's.
  ASSERT_EQ(grammar.error.has_value(), scanner.error.has_value()) << text;
  if (grammar.error) {
    EXPECT_TRUE(same_span(*grammar.error, *scanner.error)) << text;
  }
}

void expect_scanner_reads_as_the_grammar(const std::string& text) {
  expect_same(read_with(parse_tra_by_grammar, text), read_with(scan_tra, text), text);
}

TEST(TraScanner, ReadsEveryFormAsTheGrammar) {
  // The entries ending in `$` pin down when a text reaches the hooks. In `@5 = @4 $` the scanner
  // offers @4 before reading `$`; in `@5 = ~x~ ~y~ $` it has to read `$` first, looking for a
  // sound.
  for (const char* text : {
           "",
           "// only a comment\n/* and a block */",
           "@1 = ~a~ @1 = ~b~\n@3 = #1234\n@4 = ~m~ [SND] ~f~\n@6 = @2 @5 = ~x~",
           "@7 = ~m~ ~f~ [FS] @8 = ~m~ [MS] ~f~ [FS] @9 = ~same~ ~same~",
           "@10 = \"quoted ~tilde~\" @11 = ~~~~~five ~ \" tildes~~~~~ @12 = bare_word",
           "@-3 = ~negative~\r\n@0 = ~~",
           "@5 ~x~",
           "@5 = = ~x~",
           "= ~x~",
           "@5 =",
           "@5 = ~x~ [S] [T]",
           "@5 = ~x~ ~y~ ~z~",
           "@5 = #1 #2",
           "@5 = ~unterminated",
           "@5 = ~x~ $",
           "@5 = @4 $",
           "@5 = ~x~ ~y~ [S] $",
           "@5 = ~x~ ~y~ $",
           "@5 = ~line\none~ ~line\ntwo~ BEGIN",
           "\xEF\xBB\xBF@1 = ~after a byte-order mark~",
       }) {
    expect_scanner_reads_as_the_grammar(text);
  }
}

// Random sequences of the tokens a .TRA file holds and of some that it must not: the
// scanner agrees with the grammar on each.
TEST(TraScanner, ReadsRandomInputsAsTheGrammar) {
  const std::vector<std::string> pieces = {
      "@1",     "@22",     "@-4",           " = ",          "=",
      "==",     " ~text~", " ~two\nlines~", " \"quoted\"",  " ~~~~~five~~~~~",
      " [SND]", " [S2]",   " #7",           " #-2",         " word",
      " BEGIN", "\n",      " // comment\n", " /* block */", " (",
      " +",     " $",      " ~open",        " #",           " @"};
  // The fixed seed is there so that a failing round can be run again.
  testing::Random random(27);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(random.below(12));
    for (int i = 0; i < count; ++i) {
      // Mostly well-formed entries, so that errors come late as often as early.
      if (random.chance(70))
        text += random.pick(std::vector<std::string>{"@3 = ~a~", "@4 = ~m~ [M] ~f~ [F]", "@5 = #9",
                                                     "@6 = @3", "@7 = ~m~ ~f~"}) +
                "\n";
      else
        text += random.pick(pieces);
    }
    expect_scanner_reads_as_the_grammar(text);
    // Stops at the first text that differs; later rounds would only bury it.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace tazel
