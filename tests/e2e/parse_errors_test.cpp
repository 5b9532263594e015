// Parse failures of source files end to end: which lines reach the console and which the
// log, the line that names the failing file, and the Near Text of lexer errors; and the
// file forms that are no failure: a last line comment without line end, a byte-order mark.
#include <gtest/gtest.h>

#include "support/compile_fixture.h"
#include "support/expected.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

// A lexer error is shown on the console only; a syntax error goes to the log as well.
TEST(ParseErrors, LexerErrorsStayOffTheLog) {
  TempDir dir;
  write_file(dir.file("lex.d"), "BEGIN ~a~\r\nIF ~~ .");
  write_file(dir.file("syn.d"), "BEGIN ~a~\r\nIF ~~ END");
  const std::string lexer_error =
      "[lex.d] LEXER ERROR at line 2 column 6-6\nNear Text:  \n\tinvalid character [.]\n";
  const std::string parse_error =
      "[syn.d] PARSE ERROR at line 2 column 7-9\nNear Text: END\n\tsyntax error\n";
  struct Case {
    std::string file;
    std::string message;
    bool logged;
  };
  for (const Case& c : {Case{"lex.d", lexer_error, false}, Case{"syn.d", parse_error, true}}) {
    RunResult r = run_tazel({"--nogame", "--log", "x.log", c.file}, in_dir(dir));
    const std::string failed =
        "ERROR: problem parsing D file [" + c.file + "]: Parsing.Parse_error\n";
    EXPECT_EQ(version_line() + c.message + failed + final_error("Parsing.Parse_error"), r.out);
    const std::string log = read_file(dir.file("x.log"));
    EXPECT_EQ(c.logged, contains(log, crlf(c.message))) << log;
    EXPECT_TRUE(contains(log, crlf(failed))) << log;
  }
}

// The Near Text of a lexer error is the last token matched: not the character that matches
// none, nor the opening of a literal never closed; in an open comment, its last part read.
TEST(ParseErrors, NearTextIsTheLastTokenMatched) {
  struct Case {
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {"APPEND ~foo~ IF ~~ a SAY #0 IF ~~ GOTO b%c END END",
       "LEXER ERROR at line 1 column 39-39\nNear Text: b\n\tinvalid character [%]\n"},
      {"BEGIN ~x~ IF ~~ a SAY~oops",
       "LEXER ERROR at line 1 column 18-20\nNear Text: SAY\n\tinvalid character [~]\n"},
      {"BEGIN ~x~ IF ~~ a\nSAY@-1 END",
       "LEXER ERROR at line 2 column 1-3\nNear Text: SAY\n\tinvalid character [@]\n"},
      {"BEGIN ~x~ /* open",
       "LEXER ERROR at line 1 column 16-16\nNear Text: n\n\tunterminated comment\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("n.d"), c.source);
    RunResult r = run_tazel({"--nogame", "n.d"}, in_dir(dir));
    EXPECT_EQ(version_line() + "[n.d] " + c.message +
                  "ERROR: problem parsing D file [n.d]: Parsing.Parse_error\n" +
                  final_error("Parsing.Parse_error"),
              r.out)
        << c.source;
  }
}

// A .TRA and a .D file that start with a UTF-8 byte-order mark and end in a line comment
// without a line end compile; the mark takes no column.
TEST(SourceFiles, ByteOrderMarksAndLastCommentsWithoutLineEnd) {
  TempDir dir;
  write_game(dir);
  const std::string mark = "\xEF\xBB\xBF";
  write_file(dir.file("x.tra"), mark + "@1 = ~Hi~\r\n// last words");
  write_file(dir.file("x.d"), mark + "BEGIN ~x~ IF ~~ a SAY @1 IF ~~ EXIT END // the end");
  RunResult r = run_tazel({"x.tra", "x.d", "--tlkout", "new.tlk"}, in_dir(dir));
  EXPECT_TRUE(contains(r.out, "[x.tra] parsed (1 translation strings)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[X.DLG] saved\t1 states, 1 trans")) << r.out;
  TestDlg expected;
  expected.states = {{4, 0, 1, -1}};
  expected.transitions = {{0x8}};
  EXPECT_EQ(make_dlg(expected), read_file(dir.file("X.DLG")));
  RunResult strings = run_tazel({"--tlkin", "new.tlk", "--string", "4"}, in_dir(dir));
  EXPECT_TRUE(contains(strings.out, "String #4 is ~Hi~\n")) << strings.out;

  write_file(dir.file("y.d"), mark + "BEGIN ~y~ z");
  r = run_tazel({"--nogame", "y.d"}, in_dir(dir));
  EXPECT_TRUE(contains(r.out, "[y.d] PARSE ERROR at line 1 column 10-10\nNear Text: z\n")) << r.out;
}

}  // namespace
}  // namespace tazel::testing
