/*
 * Feeds short texts to the parse functions and compares the entries, log lines and numbers that
 * come back. Errors print their message before they throw, so the failure tests capture standard
 * output around the call and compare both the exception and the printed position. The tests of
 * file reading write real files into a temporary directory.
 */
#include "lang/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/timers.h"
#include "lang/grammar_support.h"
#include "support/runner.h"

namespace tazel {
namespace {

// A repeated number is no error: both @1 entries are kept, in order, and choosing between them is
// left to the caller.
TEST(TraFile, EntriesInFileOrder) {
  auto entries = parse_tra("t.tra",
                           "// header\n@1 = ~a~ @1 = ~b~\n@3 = #1234\n@4 = ~m~ [SND] ~f~\n"
                           "@6 = @2 @5 = ~x~");
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].number, 1);
  // A single text fills both the first and the third field; ~m~ [SND] ~f~ below sets them apart,
  // with the sound after the first.
  EXPECT_EQ(entries[0].text, TlkString((LocalString{"a", "", "a", ""})));
  EXPECT_EQ(entries[1].number, 1);
  EXPECT_EQ(entries[1].text, TlkString((LocalString{"b", "", "b", ""})));
  EXPECT_EQ(entries[2].text, TlkString(TlkIndex{1234}));
  EXPECT_EQ(entries[3].text, TlkString((LocalString{"m", "SND", "f", ""})));
  // The text defines no @2, and without hooks the reference simply stays a TransString.
  EXPECT_EQ(entries[4].text, TlkString(TransString{2}));
  EXPECT_EQ(entries[5].number, 5);
}

TEST(TraFile, EmptyOrOnlyCommentsHasNoEntries) {
  EXPECT_TRUE(parse_tra("t.tra", "").empty());
  EXPECT_TRUE(parse_tra("t.tra", "/* nothing */\n// here\n").empty());
}

TEST(TraFile, MissingEqualsIsReportedAtTheString) {
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(parse_tra("t.tra", "@5 ~x~"), ParseError);
  // Columns on the first line count from 0 and include the last character: ~x~ covers 3 to 5.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[t.tra] PARSE ERROR at line 1 column 3-5\nNear Text: ~x~\n\tsyntax error\n");
}

TEST(LogFile, CommentsVanish) {
  auto lines = parse_log("Tazel.log",
                         "// Log of Currently Installed Tazel Mods\n"
                         "// The top of the file is the 'oldest' mod\n"
                         "// ~TP2_File~ #language_number #component_number // [Subcomponent Name]\n"
                         "~SETUP-A.TP2~ #0 #2 // Comp\n"
                         "// Recently Uninstalled: ~SETUP-B.TP2~ #0 #1\n"
                         "\"b.tp2\" #3 #2147483647\n");
  // The uninstalled mod is inside a comment, so only two of the entries count.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tp2_file, "SETUP-A.TP2");
  EXPECT_EQ(lines[0].language, 0);
  EXPECT_EQ(lines[0].component, 2);
  EXPECT_EQ(lines[1].tp2_file, "b.tp2");
  EXPECT_EQ(lines[1].component, 2147483647);
}

// A number the lexer would wrap round (#4294967297 is 1) or a negative one names no
// component: the log does not parse.
TEST(LogFile, NumbersNoComponentCanHaveAreParseErrors) {
  for (const std::string number : {"#-1", "#2147483648", "#4294967297", "#-0"}) {
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(parse_log("Tazel.log", "~A.TP2~ #0 #2\n~A.TP2~ #0 " + number + "\n"), ParseError);
    // After a line break columns come out one higher than the offset: the number starts at offset
    // 11 and is reported at 12. For #-1, three characters long, the range is 12-14.
    EXPECT_EQ("[Tazel.log] PARSE ERROR at line 2 column 12-" + std::to_string(11 + number.size()) +
                  "\nNear Text: " + number + "\n\tNumber Out Of Range (0 to 2147483647)\n",
              ::testing::internal::GetCapturedStdout());
  }
}

TEST(LogFile, NumberWithoutDigitsIsALexerError) {
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(parse_log("Tazel.log", "~A.TP2~ #0 #x\n"), ParseError);
  // The position and the near text are those of the blank at offset 10, just before the # that
  // cannot be read.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[Tazel.log] LEXER ERROR at line 1 column 10-10\nNear Text:  \n"
            "\tinvalid character [#]\n");
}

TEST(NumberValue, AcceptsTheWrittenForms) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // A leading zero does not mean octal: 010 is 10, and octal needs 0o. In the last case the low 32
  // bits are all ones, which is -1, and the minus sign makes it 1.
  for (const Case& c :
       {Case{"0", 0}, Case{"12", 12}, Case{"010", 10}, Case{"-7", -7}, Case{"0x1F", 31},
        Case{"0X1f", 31}, Case{"-0b101", -5}, Case{"0B11", 3}, Case{"0o17", 15}, Case{"0O7", 7},
        Case{"-0", 0}, Case{"2147483647", 2147483647}, Case{"-2147483648", INT32_MIN},
        // Too many digits for 32 bits: the value wraps around.
        Case{"4294967296", 0}, Case{"99999999999999999999999", -159383553},
        Case{"-0xffffffffffffffffff", 1}}) {
    // The lexer has nothing to read; number_value takes it as an argument beside the text under
    // test.
    const Lexer lexer = start_lexing("t.tp2", "");
    EXPECT_EQ(number_value(lexer, c.text), c.value) << c.text;
  }
}

TEST(NumberValue, RejectsEverythingElse) {
  // Covers missing digits (a bare sign or prefix), digits outside the base (0b2, 0o8), unknown
  // prefixes, and blanks or signs the form does not allow.
  for (const char* text : {"", "-", "+1", "1e3", " 1", "1 ", "1_000", "0x", "0b2", "0o8", "12a",
                           "0x1g", "--1", "0d10", "x10"}) {
    const Lexer lexer = start_lexing("t.tp2", "");
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(number_value(lexer, text), ParseError) << text;
    std::string out = ::testing::internal::GetCapturedStdout();
    // Comparing only the end leaves the printed position out of the test.
    EXPECT_TRUE(out.ends_with("\tNot An Integer\n")) << text << ": " << out;
  }
}

TEST(ParseErrors, LineOfAnErrorAfterAMultiLineLiteral) {
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(parse_tra("t.tra", "@1 = ~a\nb\nc~ ~d~ ~e~"), ParseError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[t.tra] PARSE ERROR at line 3 column 8-10\nNear Text: ~e~\n\tsyntax error\n");
}

TEST(SourceFiles, ReadInTextMode) {
  // In the first case only a CR directly before an LF goes: CR CR LF keeps its first CR, and the
  // CR at the very end stays.
  const std::pair<std::string, std::string> cases[] = {
      {"@1 = ~a\r\nb~\r\r\n\r", "@1 = ~a\nb~\r\n\r"},
      {"\r\n\r\nx\r\n", "\n\nx\n"},
      {"\r", "\r"},
      {"no line end", "no line end"},
  };
  testing::TempDir dir;
  for (const auto& [bytes, text] : cases) {
    testing::write_file(dir.file("a.tra"), bytes);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(read_source_file(dir.file("a.tra")), text);
    ::testing::internal::GetCapturedStdout();
  }
}

TEST(SourceFiles, Tp2FileIsParsedUnderItsTimer) {
  testing::TempDir dir;
  const std::string name = dir.file("setup-x.tp2");
  testing::write_file(name, "BACKUP ~b~\r\nAUTHOR ~a~\r\nBEGIN ~c~ MKDIR ~d~\r\n");
  // The timers are shared by the whole process, so they are cleared before the parse, to make its
  // timer the only child, and again at the end for later tests.
  reset_timings();
  ::testing::internal::CaptureStdout();
  TpFile file = parse_tp2_file(name);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.ends_with("[" + name + "] parsed (for uninstall)\n")) << out;
  EXPECT_EQ(file.components.size(), 1u);
  // ASSERT stops the test here if there is no child, before children[0] is read.
  ASSERT_EQ(timer_root().children.size(), 1u);
  EXPECT_EQ(timer_root().children[0]->name, "parsing .TP files");
  reset_timings();
}

}  // namespace
}  // namespace tazel
