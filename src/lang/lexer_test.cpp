/*
 * Checks the lexer by spelling its tokens as one line of text and comparing that with an expected
 * line. lex_all drives a fresh lexer to the end of the input or to its first ParseError, with
 * describe and kind_name spelling each token, so a table row needs just an input and a string. Two
 * tables cover the Classic and Tp2 dialects, and a third compares the printed error text. The
 * single tests step a Lexer by hand to check positions, near text and peeking. An error prints on
 * standard output before it throws, so tests that provoke one capture the output first and take it
 * back before capturing again.
 */
#include "lang/lexer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"

namespace tazel {
namespace {

// Keywords get their cases from the same two lists that build the enum, so a new keyword is named
// here without an edit. Operators are listed by hand, and one left out would come back as "?".
std::string kind_name(TokenKind kind) {
  switch (kind) {
// Each use expands to one case whose text is the enumerator's own spelling, made by the #
// operator.
#define TAZEL_KEYWORD_NAME(name) \
  case TokenKind::name:          \
    return #name;
    // An abbreviation has no name of its own here: A_S_T in the input gives the ADD_STATE_TRIGGER
    // kind and is spelled that way in the tables.
    TAZEL_KEYWORD_TOKENS(TAZEL_KEYWORD_NAME)
    TAZEL_TP2_KEYWORD_TOKENS(TAZEL_KEYWORD_NAME)
    TAZEL_KEYWORD_NAME(MINUS)
    TAZEL_KEYWORD_NAME(MINUSMINUS)
    TAZEL_KEYWORD_NAME(PLUSEQUALS)
    TAZEL_KEYWORD_NAME(MINUSEQUALS)
    TAZEL_KEYWORD_NAME(STAREQUALS)
    TAZEL_KEYWORD_NAME(SLASHEQUALS)
    TAZEL_KEYWORD_NAME(STAR)
    TAZEL_KEYWORD_NAME(SLASH)
    TAZEL_KEYWORD_NAME(NOTEQUALS)
    TAZEL_KEYWORD_NAME(BANG)
    TAZEL_KEYWORD_NAME(LESS)
    TAZEL_KEYWORD_NAME(LESSEQUALS)
    TAZEL_KEYWORD_NAME(GREATER)
    TAZEL_KEYWORD_NAME(GREATEREQUALS)
    TAZEL_KEYWORD_NAME(SHIFTLEFT)
    TAZEL_KEYWORD_NAME(SHIFTRIGHT)
    TAZEL_KEYWORD_NAME(ANDAND)
    TAZEL_KEYWORD_NAME(OROR)
    TAZEL_KEYWORD_NAME(QUESTION)
    TAZEL_KEYWORD_NAME(COLON)
    TAZEL_KEYWORD_NAME(ARROW)
    TAZEL_KEYWORD_NAME(COMMA)
    TAZEL_KEYWORD_NAME(SEMICOLON)
    TAZEL_KEYWORD_NAME(DOLLAR)
#undef TAZEL_KEYWORD_NAME
    case TokenKind::EQUALS:
      return "EQUALS";
    case TokenKind::EQUALSEQUALS:
      return "EQUALSEQUALS";
    case TokenKind::PLUS:
      return "PLUS";
    case TokenKind::PLUSPLUS:
      return "PLUSPLUS";
    case TokenKind::LPAREN:
      return "LPAREN";
    case TokenKind::RPAREN:
      return "RPAREN";
    case TokenKind::END_OF_INPUT:
      // Differs from the enumerator's name, so the macro can't produce it; the expected strings of
      // both token tables end in this short form.
      return "EOF";
    case TokenKind::STRING:
      return "STRING";
    case TokenKind::SOUND:
      return "SOUND";
    case TokenKind::STRING_REF:
      return "STRING_REF";
    case TokenKind::TRANS_REF:
      return "TRANS_REF";
  }
  return "?";
}

// Only the field that the kind fills is added: text for STRING and SOUND, number for the two
// references. For example, #12 becomes STRING_REF(12) and ~~ becomes STRING(). The view is copied
// by its length, so a zero byte inside a literal is kept.
std::string describe(const Token& token) {
  std::string text = kind_name(token.kind);
  if (token.kind == TokenKind::STRING || token.kind == TokenKind::SOUND) {
    text += "(" + std::string(token.text) + ")";
  } else if (token.kind == TokenKind::STRING_REF || token.kind == TokenKind::TRANS_REF) {
    text += "(" + std::to_string(token.number) + ")";
  }
  return text;
}

// Every token up to EOF, space-separated; a lexer error ends the list with "ERROR".
std::string lex_all(std::string_view input, LexerDialect dialect = LexerDialect::Classic) {
  // The lexer holds a view of the input, which is valid here because the lexer dies before the
  // call returns. The name t.d is what the expected error messages print in brackets.
  Lexer lexer = start_lexing("t.d", input, dialect);
  std::string out;
  try {
    for (;;) {
      Token token = next_token(lexer);
      out += describe(token);
      // The test comes before the space is added, so a complete list ends in "EOF" with no
      // trailing blank.
      if (token.kind == TokenKind::END_OF_INPUT) break;
      out += " ";
    }
  } catch (const ParseError&) {
    // Tokens read before the error stay in the list, each followed by its space: "x" and then a
    // bad character gives "STRING(x) ERROR". Any other exception type escapes and fails the test.
    out += "ERROR";
  }
  return out;
}

// Both fields are std::string so that a row can hold a zero byte, given an explicit length.
struct LexCase {
  std::string input;
  std::string tokens;
};

class LexerTokens : public ::testing::TestWithParam<LexCase> {};

// The captured output is dropped, as this table checks tokens only; the wording of errors is
// checked by LexerErrors.
TEST_P(LexerTokens, GivesTheTokens) {
  ::testing::internal::CaptureStdout();
  std::string tokens = lex_all(GetParam().input);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(tokens, GetParam().tokens) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LexerTokens,
    ::testing::Values(
        LexCase{"==", "EQUALSEQUALS EOF"}, LexCase{"= =", "EQUALS EQUALS EOF"},
        LexCase{"===", "EQUALSEQUALS EQUALS EOF"}, LexCase{"~~", "STRING() EOF"},
        LexCase{"[]", "SOUND() EOF"}, LexCase{"[a b]", "SOUND(a b) EOF"},
        LexCase{"~say \"hi\"~", "STRING(say \"hi\") EOF"},
        LexCase{"\"a ~b~\"", "STRING(a ~b~) EOF"}, LexCase{"BEGIN", "BEGIN EOF"},
        LexCase{"Begin ~BEGIN~", "STRING(Begin) STRING(BEGIN) EOF"},
        LexCase{"A_S_T ADD_STATE_TRIGGER", "ADD_STATE_TRIGGER ADD_STATE_TRIGGER EOF"},
        LexCase{"CHAIN EXTEND I_C_T I_S_I",
                "CHAIN3 EXTEND_BOTTOM INTERJECT_COPY_TRANS IF_SIZE_IS EOF"},
        LexCase{"A_T_T R_A_T R_B_B R_S_T R_T_T",
                "ADD_TRANS_TRIGGER REPLACE_ACTION_TEXT REPLACE_BCS_BLOCK REPLACE_STATE_TRIGGER "
                "REPLACE_TRIGGER_TEXT EOF"},
        LexCase{"12 0x1F", "STRING(12) STRING(0x1F) EOF"},
        LexCase{"#12 #-1 @7", "STRING_REF(12) STRING_REF(-1) TRANS_REF(7) EOF"},
        LexCase{"@-1", "ERROR"}, LexCase{"_x", "ERROR"},
        // Dots and exclamation marks inside bare words, never first.
        LexCase{"foo.bar ft1.3 B!GavJ x.!",
                "STRING(foo.bar) STRING(ft1.3) STRING(B!GavJ) STRING(x.!) EOF"},
        LexCase{"END. SAY!", "STRING(END.) STRING(SAY!) EOF"}, LexCase{".x", "ERROR"},
        LexCase{"!x", "ERROR"},
        LexCase{"+ ++ +++ + +", "PLUS PLUSPLUS PLUSPLUS PLUS PLUS PLUS EOF"},
        LexCase{"SOLVED_JOURNAL UNSOLVED_JOURNAL", "SOLVED_JOURNAL UNSOLVED_JOURNAL EOF"},
        // Five tildes: a literal holding tildes and double quotes, up to the next five.
        LexCase{"~~~~~a ~b~ \"c\"~~~~~", "STRING(a ~b~ \"c\") EOF"},
        LexCase{"~~~~~~~~~~", "STRING() EOF"},
        LexCase{"~~~~~ a ~~~~~~~~~~ b ~~~~~", "STRING( a ) STRING( b ) EOF"},
        LexCase{"~~~~~~x~~~~~", "STRING(~x) EOF"},
        // Without five closing tildes they are ordinary literals.
        LexCase{"~~~~~x~", "STRING() STRING() STRING(x) EOF"},
        LexCase{"~~~~~a~~~~~~", "STRING(a) ERROR"}, LexCase{"x_1#2-3", "STRING(x_1#2-3) EOF"},
        LexCase{"#", "ERROR"}, LexCase{"#-", "ERROR"},
        LexCase{"(a)", "LPAREN STRING(a) RPAREN EOF"},
        LexCase{"/* a /* b */ c */ BEGIN", "BEGIN EOF"}, LexCase{"/* a /* b */ c", "ERROR"},
        LexCase{"/**/x/*/ */y", "STRING(x) STRING(y) EOF"}, LexCase{"// note\nEND", "END EOF"},
        LexCase{"END // note\n", "END EOF"}, LexCase{"\t\f\r\n x", "STRING(x) EOF"},
        // A last line comment may end the input without a line end.
        LexCase{"END // no line end", "END EOF"}, LexCase{"//", "EOF"},
        // A byte-order mark is skipped at the start only.
        LexCase{"\xEF\xBB\xBF"
                "BEGIN",
                "BEGIN EOF"},
        LexCase{"\xEF\xBB\xBF", "EOF"}, LexCase{"\xEF\xBB\xBF\xEF\xBB\xBF", "ERROR"},
        LexCase{"x \xEF\xBB\xBF", "STRING(x) ERROR"}, LexCase{"~a\nb~", "STRING(a\nb) EOF"},
        LexCase{"~open", "ERROR"}, LexCase{"[open", "ERROR"}, LexCase{"\"open", "ERROR"},
        LexCase{"/ x", "ERROR"}, LexCase{"", "EOF"},
        LexCase{std::string("~a\0\xe9~", 5), std::string("STRING(a\0\xe9) EOF", 15)},
        LexCase{"begin_dialog", "STRING(begin_dialog) EOF"},
        LexCase{"BEGINX", "STRING(BEGINX) EOF"}));

// A parameterized table belongs to a fixture class, so the Tp2 dialect needs a class of its own
// although the rows have the same type.
class LaterTp2Tokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(LaterTp2Tokens, GivesTheTokens) {
  ::testing::internal::CaptureStdout();
  std::string tokens = lex_all(GetParam().input, LexerDialect::Tp2);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(tokens, GetParam().tokens) << "input: " << GetParam().input;
}

// An inline file gives no token: the row with f.txt goes straight from a to b. "%a b%" fails
// because a %name% string can't hold a blank, while %a% between tildes is plain literal text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaterTp2Tokens,
    ::testing::Values(
        LexCase{"a+=1 b -=2 c*=3 d/=4",
                "STRING(a) PLUSEQUALS STRING(1) STRING(b) MINUSEQUALS "
                "STRING(2) STRING(c) STAREQUALS STRING(3) STRING(d) "
                "SLASHEQUALS STRING(4) EOF"},
        LexCase{"x ++ -- - * / != ! < <= << > >= >> && || ? : => , ; $ = ==",
                "STRING(x) PLUSPLUS MINUSMINUS MINUS STAR SLASH NOTEQUALS BANG LESS LESSEQUALS "
                "SHIFTLEFT GREATER GREATEREQUALS SHIFTRIGHT ANDAND OROR QUESTION COLON ARROW "
                "COMMA SEMICOLON DOLLAR EQUALS EQUALSEQUALS EOF"},
        // Words may start with "_" and hold "-", so a binary minus needs blanks around it.
        LexCase{"_x i-1 i - 1 -1",
                "STRING(_x) STRING(i-1) STRING(i) MINUS STRING(1) MINUS "
                "STRING(1) EOF"},
        // ... but a word's trailing "--" is the decrement.
        LexCase{"v-- a-b-- x---",
                "STRING(v) MINUSMINUS STRING(a-b) MINUSMINUS STRING(x-) "
                "MINUSMINUS EOF"},
        LexCase{"%cls% ~%a%~ %a b%", "STRING(%cls%) STRING(%a%) ERROR"}, LexCase{"%%", "ERROR"},
        LexCase{"& |", "ERROR"},
        LexCase{"OUTER_SET LAF LPF STR_EQ BUT_ONLY_IF_IT_CHANGES NULL",
                "OUTER_SET LAUNCH_ACTION_FUNCTION LAUNCH_PATCH_FUNCTION STRING_EQUAL_CASE "
                "BUT_ONLY NULL_WORD EOF"},
        LexCase{"/* a */ x // b\n/", "STRING(x) SLASH EOF"},
        LexCase{"a <<<<<<<< f.txt\nbody\n>>>>>>>> b", "STRING(a) STRING(b) EOF"},
        LexCase{"<<<<<<<< f.txt\nbody", "ERROR"}));

// The later form's words and tokens belong to .TP2 files only; .TRA files may number their
// entries below zero.
TEST(Lexer, LaterFormsStayInTheirLanguages) {
  ::testing::internal::CaptureStdout();
  // In the Classic dialect the later keywords are ordinary bare words, and the percent sign is an
  // invalid character, which ends the list.
  EXPECT_EQ(lex_all("OUTER_SET LAF %x%"), "STRING(OUTER_SET) STRING(LAF) ERROR");
  // The same form of reference, "@-1", is an error in the Classic table.
  EXPECT_EQ(lex_all("@-5 = ~x~", LexerDialect::Tra), "TRANS_REF(-5) EQUALS STRING(x) EOF");
  ::testing::internal::GetCapturedStdout();
}

TEST(Lexer, PeekingLeavesThePositionAlone) {
  Lexer lexer = start_lexing("t.tp2", "x\n  += 1", LexerDialect::Tp2);
  EXPECT_EQ(next_token(lexer).kind, TokenKind::STRING);
  EXPECT_EQ(lexer.peek_kind(), TokenKind::PLUSEQUALS);
  EXPECT_EQ(lexer.position().line, 1);
  // The near text must also survive the peek, or an error raised after peeking would name a token
  // not yet read.
  EXPECT_EQ(lexer.near_text(), "x");
  EXPECT_EQ(next_token(lexer).kind, TokenKind::PLUSEQUALS);
  EXPECT_EQ(lexer.position().line, 2);
}

// Reading past the end is allowed and repeats the same kind, so a caller need not remember that it
// has seen the end.
TEST(Lexer, KeepsGivingEndOfInput) {
  Lexer lexer = start_lexing("t.d", "x");
  EXPECT_EQ(next_token(lexer).kind, TokenKind::STRING);
  EXPECT_EQ(next_token(lexer).kind, TokenKind::END_OF_INPUT);
  EXPECT_EQ(next_token(lexer).kind, TokenKind::END_OF_INPUT);
}

TEST(Lexer, LiteralSpanningLinesAdvancesTheLine) {
  Lexer lexer = start_lexing("t.d", "~one\ntwo\nthree~ x");
  next_token(lexer);
  EXPECT_EQ(lexer.position().line, 3);
  // "three~" is six characters after the last LF.
  EXPECT_EQ(lexer.position().token_length, 6);
  // A new line restarts the column at 1, not at 0 as on the first line, so the six characters end
  // at 1 + 6 = 7.
  EXPECT_EQ(lexer.position().column, 7);
}

// "ab" ends at column 2, the tab moves to 8, and "cd" ends at 10 with a length of 2.
TEST(Lexer, TabMovesToTheNextMultipleOfEight) {
  Lexer lexer = start_lexing("t.d", "ab\tcd");
  next_token(lexer);
  next_token(lexer);
  EXPECT_EQ(lexer.position().column, 10);
  EXPECT_EQ(lexer.position().token_length, 2);
}

// The message is the whole of the standard output, line ends included, not just the last line of
// it.
struct LexErrorCase {
  std::string input;
  std::string message;
};

class LexerErrors : public ::testing::TestWithParam<LexErrorCase> {};

TEST_P(LexerErrors, PrintTheMessage) {
  ::testing::internal::CaptureStdout();
  std::string tokens = lex_all(GetParam().input);
  std::string out = ::testing::internal::GetCapturedStdout();
  // Confirms that the error was also thrown, as printing alone would satisfy the comparison that
  // follows.
  EXPECT_TRUE(tokens.ends_with("ERROR")) << tokens;
  EXPECT_EQ(out, GetParam().message) << "input: " << GetParam().input;
}

// The printed range runs from column minus token_length to column minus 1. In "GOTO b%c" the b
// ends at column 6 with length 1, giving 5-5. In "BEGIN\n  ~open" the second line starts at 1 and
// two blanks lead to 3; the last blank is the latest token, giving 2-2.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerErrors,
    ::testing::Values(
        // The Near Text is the last token matched, not the character that matches none
        // (nor the opening of a literal never closed).
        LexErrorCase{
            "GOTO b%c",
            "[t.d] LEXER ERROR at line 1 column 5-5\nNear Text: b\n\tinvalid character [%]\n"},
        LexErrorCase{
            "SAY~oops",
            "[t.d] LEXER ERROR at line 1 column 0-2\nNear Text: SAY\n\tinvalid character [~]\n"},
        LexErrorCase{
            "SAY@-1",
            "[t.d] LEXER ERROR at line 1 column 0-2\nNear Text: SAY\n\tinvalid character [@]\n"},
        LexErrorCase{
            "BEGIN\n  ~open",
            "[t.d] LEXER ERROR at line 2 column 2-2\nNear Text:  \n\tinvalid character [~]\n"},
        LexErrorCase{std::string("ab \x01", 4),
                     std::string("[t.d] LEXER ERROR at line 1 column 2-2\nNear Text:  \n\t"
                                 "invalid character [\x01]\n")},
        // At an unterminated comment, the last part of the comment consumed.
        LexErrorCase{
            "x /* a /* b */",
            "[t.d] LEXER ERROR at line 1 column 12-13\nNear Text: */\n\tunterminated comment\n"},
        LexErrorCase{
            "/* ab",
            "[t.d] LEXER ERROR at line 1 column 4-4\nNear Text: b\n\tunterminated comment\n"},
        // Runs of blanks and comment bytes are each byte a token of its own.
        LexErrorCase{
            "a \f\r  %",
            "[t.d] LEXER ERROR at line 1 column 5-5\nNear Text:  \n\tinvalid character [%]\n"},
        LexErrorCase{
            "x // note\n  \t%",
            "[t.d] LEXER ERROR at line 2 column 7-7\nNear Text: \t\n\tinvalid character [%]\n"},
        LexErrorCase{"~a\nbc~ /* x\ny */%",
                     "[t.d] LEXER ERROR at line 3 column 3-4\nNear Text: */\n\tinvalid "
                     "character [%]\n"}));

// Each lexer keeps its own position: one read inside another (a file included by the one
// being read) leaves the outer one where it was, and starts with no Near Text of its own.
TEST(Lexer, LexersKeepTheirOwnPositions) {
  Lexer outer = start_lexing("a.d", "BEGIN\n  x");
  next_token(outer);
  ::testing::internal::CaptureStdout();
  lex_all("\n@");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[t.d] LEXER ERROR at line 2 column 1-0\nNear Text: ???\n\tinvalid character [@]\n");
  EXPECT_EQ(outer.near_text(), "BEGIN");
  EXPECT_EQ(describe(next_token(outer)), "STRING(x)");
  EXPECT_EQ(outer.position().line, 2);
  // The new line starts at column 1, two blanks lead to 3 and the x ends at 4.
  EXPECT_EQ(outer.position().column, 4);
  ::testing::internal::CaptureStdout();
  // Written as a try block, not EXPECT_THROW, because the fields of the exception are checked too.
  try {
    outer.report_error("late");
    ADD_FAILURE() << "no error";
  } catch (const ParseError& e) {
    EXPECT_EQ(e.where().file_name, "a.d");
    EXPECT_EQ(e.where().line, 2);
    // The span follows the same rule as the printed range: column 4 and length 1 give 3 to 3.
    EXPECT_EQ(e.where().first_column, 3);
    EXPECT_EQ(e.where().last_column, 3);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[a.d] LEXER ERROR at line 2 column 3-3\nNear Text: x\n\tlate\n");
}

TEST(Lexer, NearTextBeforeAnyTokenIsQuestionMarks) {
  ::testing::internal::CaptureStdout();
  lex_all("\t@");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[t.d] LEXER ERROR at line 1 column 8-7\nNear Text: ???\n\tinvalid character [@]\n");
}

// A literal read first names itself, line end included, as the Near Text of the error
// that follows it.
TEST(Lexer, LiteralIsTheNearText) {
  Lexer lexer = start_lexing("t.d", "~x\ny~.");
  EXPECT_EQ(next_token(lexer).kind, TokenKind::STRING);
  // The near text keeps the tildes, whereas the token's own text leaves them out.
  EXPECT_EQ(lexer.near_text(), "~x\ny~");
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(next_token(lexer), ParseError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[t.d] LEXER ERROR at line 2 column 1-2\nNear Text: ~x\ny~\n\tinvalid character [.]\n");
}

// Comments nest, so 100000 openings need as many closings before END is read as a keyword. A
// skipper that called itself for each level would need 100000 stack frames here.
TEST(Lexer, DeepBlockCommentsAreCounted) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "/*";
  for (int i = 0; i < 100000; ++i) input += "*/";
  input += "END";
  Lexer lexer = start_lexing("t.d", input);
  EXPECT_EQ(next_token(lexer).kind, TokenKind::END);
  EXPECT_EQ(next_token(lexer).kind, TokenKind::END_OF_INPUT);
  // 200000 pairs of two bytes make 400000 columns, and END adds 3; reading the end of the input
  // adds none.
  EXPECT_EQ(lexer.position().column, 400003);
}

}  // namespace
}  // namespace tazel
