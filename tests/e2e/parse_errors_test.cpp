// Parse failures of source files end to end: which lines reach the console and which the
// log, and the line that names the failing file.
#include <gtest/gtest.h>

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
      "[lex.d] LEXER ERROR at line 2 column 6-6\nNear Text: .\n\tinvalid character [.]\n";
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

}  // namespace
}  // namespace tazel::testing
