// Expressions evaluated: precedence, every operator, wrapping arithmetic, words as numbers,
// the string tests, lazy evaluation, the buffer reads and the errors.
#include "eval/expression.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "lang/parse.h"

namespace tazel {
namespace {

using namespace std::string_literals;

// Answers with fixed values chosen so that a result shows which method was called and whether its
// arguments arrived in the right places. No game or file is needed.
class FakeHost : public ExpressionHost {
 public:
  bool game_is(std::string_view ids) override { return ids.find("bg2") != std::string::npos; }
  bool game_includes(std::string_view campaign) override { return campaign == "soa"; }
  bool engine_is(std::string_view) override { return false; }
  bool file_exists(std::string_view file) override { return file == "here.txt"; }
  bool resource_exists(std::string_view resource) override { return resource == "SW1H01.ITM"; }
  std::int64_t file_size(std::string_view) override { return 12; }
  bool file_contains(std::string_view, std::string_view) override { return true; }
  bool contains(std::string_view name, std::string_view, ContainsIn where) override {
    // True for one search mode only, which tells FILE_CONTAINS_EVALUATED (1) from
    // RESOURCE_CONTAINS (0) although both are given the same name and pattern.
    return name == "x" && where == ContainsIn::ResourceThenFile;
  }
  bool mod_is_installed(std::string_view tp2, std::int64_t component) override {
    return tp2 == "m.tp2" && component == 3;
  }
  std::int64_t resolve_strref(const TlkString&) override { return 77; }
  std::int64_t state_which_says(const TlkString&, std::string_view) override { return -1; }
  std::int64_t state_which_says(std::int64_t number, std::string_view, std::string_view) override {
    // Echoes the state number, while the overload above returns -1, so a result of 5 proves that
    // the form with three operands was chosen.
    return number;
  }
  std::int64_t ids_of_symbol(std::string_view, std::string_view) override { return -1; }
  std::string text_of(const TlkString&) override { return "@"; }
};

// Obtains a tree from the real parser by placing the source at the end of a minimal TP2 file, as
// the value of an OUTER_SET. at() and std::get throw if the parse did not yield one component
// whose first action is that assignment.
TpExprPtr expression(const std::string& source) {
  TpFile file = parse_tp2("t.tp2", "BACKUP ~b~ BEGIN ~c~ OUTER_SET x = " + source);
  return std::get<tp::SET>(file.components.at(0).actions.at(0).value).value;
}

// The variables, host, cache and buffer that the cases run against. Expected results depend on
// these exact values and offsets, so a change here shifts many cases at once.
struct Fixture {
  Environment environment;
  FakeHost host;
  RegexpCache regexps;
  // The text is a separate literal because a, b and c are hex digits and would be absorbed by the
  // last \xFF escape. Offsets 0 to 5 hold the binary bytes and 6 to 11 the text, which puts "bc"
  // at 7 and 10.
  std::string bytes = "\x01\xFF\xFE\xFF\xFF\xFF"s + "abcabc";
  // Points at the member above, so a copied Fixture would still refer to the bytes of the first
  // one. The source size 4 differs from the 12 bytes present to keep SOURCE_SIZE and BUFFER_LENGTH
  // apart, and with no old value set THIS must fail.
  PatchBuffer buffer{&bytes, 4, std::nullopt};

  Fixture() {
    environment.set("cls", Value(std::int64_t{5}));
    // Holds the name of another variable: EVAL ~%name%~ expands to "cls" and then finds 5.
    environment.set("name", Value("cls"s));
    environment.set("text", Value("abc"s));
    environment.set("v", Value("****"s));
    // Stored as text, so reading it as 16 exercises the conversion of a variable's text to an
    // integer.
    environment.set("hex", Value("0x10"s));
    environment.set_element("pos", {"x", "1"}, Value(std::int64_t{9}));
  }
  std::int64_t integer(const std::string& source) {
    // A new evaluator for each call, though variables and compiled patterns carry over within one
    // fixture.
    Evaluator evaluator(environment, host, regexps, &buffer);
    return evaluator.integer(*expression(source));
  }
  std::string error(const std::string& source) {
    try {
      integer(source);
    } catch (const Failure& failure) {
      return failure.message();
    }
    // Returned when nothing was thrown, so that a case which wrongly succeeds shows up as a
    // mismatch of messages.
    return "no error";
  }
};

struct Case {
  std::string source;
  std::int64_t value;
};

class Evaluation : public ::testing::TestWithParam<Case> {};

TEST_P(Evaluation, GivesTheValue) {
  // Built anew for each case, so no case can depend on what another left behind.
  Fixture fixture;
  EXPECT_EQ(fixture.integer(GetParam().source), GetParam().value) << GetParam().source;
}

// Some cases tell two groupings apart: 2 BOR 1 + 1 is 2 because the sum is taken first, where the
// other grouping would give 4, and 1 OR 0 AND 0 is 1 because AND binds tighter. Others pin number
// reading: 18446744073709551617 is 2^64 + 1 and wraps to 1, and 0b101 + 0o17 + 0X1f is 5 + 15 + 31
// = 51. In the lazy group, the part that must not be evaluated would throw, so a plain value
// proves that it was skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Evaluation,
    ::testing::Values(
        // Precedence and grouping.
        Case{"1 + 2 * 3", 7}, Case{"(1 + 2) * 3", 9}, Case{"10 - 4 - 3", 3},
        Case{"100 / 10 / 5", 2}, Case{"7 MODULO 4", 3}, Case{"-7 / 2", -3}, Case{"-7 MODULO 2", -1},
        Case{"- 2 * 3", -6}, Case{"1 + 2 = 3", 1}, Case{"1 OR 0 AND 0", 1}, Case{"NOT 0 = 1", 1},
        Case{"NOT 1 = 1", 0}, Case{"!1 = 1", 0}, Case{"1 ? 2 : 3", 2}, Case{"0 ? 2 : 0 ? 3 : 4", 4},
        Case{"2 BOR 1 + 1", 2},
        // Every operator.
        Case{"12 BAND 10", 8}, Case{"12 BOR 3", 15}, Case{"12 BXOR 10", 6}, Case{"BNOT 0", -1},
        Case{"1 BLSL 4", 16}, Case{"1 << 4", 16}, Case{"256 BLSR 4", 16}, Case{"256 >> 4", 16},
        Case{"3 = 3", 1}, Case{"3 == 4", 0}, Case{"3 != 4", 1}, Case{"3 < 4", 1}, Case{"4 <= 4", 1},
        Case{"3 > 4", 0}, Case{"4 >= 5", 0}, Case{"1 && 2", 1}, Case{"0 || 0", 0},
        // Arithmetic is 64-bit and wraps around.
        Case{"0x7fffffffffffffff + 1", INT64_MIN}, Case{"0 - 0x8000000000000000", INT64_MIN},
        Case{"0x100000000 * 0x100000000", 0}, Case{"(0 - 0x7fffffffffffffff - 1) / -1", INT64_MIN},
        Case{"(0 - 0x7fffffffffffffff - 1) MODULO -1", 0}, Case{"18446744073709551617", 1},
        Case{"1 << 64", 0}, Case{"1 << -1", 0}, Case{"-1 BLSR 60", 15},
        Case{"4294967295", 4294967295}, Case{"0b101 + 0o17 + 0X1f", 51},
        // Words and strings: an integer, else the variable they name.
        Case{"cls", 5}, Case{"%cls%", 5}, Case{"\"%cls%\"", 5}, Case{"~cls~", 5}, Case{"BIT3", 8},
        Case{"BIT31", 2147483648}, Case{"hex", 16}, Case{"EVAL ~%name%~", 5}, Case{"$pos(x 1)", 9},
        Case{"$pos(~x~ ~%BIT0%~)", 9},
        // Evaluation is lazy.
        Case{"0 AND 1 / 0", 0}, Case{"1 OR unset", 1}, Case{"1 ? 1 : 1 / 0", 1},
        // String tests: 1 when equal, -1/0/1 comparisons, 0 on a regexp match.
        Case{"~abc~ STRING_EQUAL ~abc~", 1}, Case{"~abc~ STRING_EQUAL ~ABC~", 0},
        Case{"~abc~ STRING_EQUAL_CASE ~ABC~", 1}, Case{"~abc~ STR_EQ ~abd~", 0},
        Case{"~a~ STRING_COMPARE ~b~", -1}, Case{"~b~ STRING_COMPARE ~a~", 1},
        Case{"~B~ STRING_COMPARE_CASE ~b~ = 0", 1}, Case{"\"%text%\" STR_CMP \"\" = 0", 0},
        Case{"!\"%v%\" STRING_EQUAL_CASE \"****\" AND 1 < 2", 0},
        Case{"~Sword2~ STRING_MATCHES_REGEXP ~sw.*~", 0},
        Case{"~xsword~ STRING_MATCHES_REGEXP ~sword~", 1},
        Case{"~xsword~ STRING_COMPARE_REGEXP ~x~", 0},
        Case{"~xSword~ STRING_CONTAINS_REGEXP ~sw~", 0},
        Case{"~abc~ STRING_CONTAINS_REGEXP ~d~", 1}, Case{"STRING_LENGTH ~%text%~", 3},
        Case{"STRING_LENGTH \"\"", 0},
        // Predicates and value functions.
        Case{"VARIABLE_IS_SET cls", 1}, Case{"VARIABLE_IS_SET nothing", 0},
        Case{"VARIABLE_IS_SET $pos(x 1)", 1}, Case{"VARIABLE_IS_SET EVAL ~%name%~", 1},
        Case{"IS_AN_INT cls", 1}, Case{"IS_AN_INT text", 0}, Case{"IS_AN_INT 12", 1},
        Case{"IS_AN_INT %cls%", 1}, Case{"GAME_IS ~bg2 tob~", 1}, Case{"GAME_IS ~iwd~", 0},
        Case{"GAME_INCLUDES ~soa~", 1}, Case{"FILE_EXISTS ~here.txt~", 1},
        Case{"FILE_EXISTS_IN_GAME ~SW1H01.ITM~", 1}, Case{"FILE_SIZE ~f~ 12", 1},
        Case{"FILE_CONTAINS_EVALUATED (x ~re~)", 1}, Case{"RESOURCE_CONTAINS x ~re~", 0},
        Case{"MOD_IS_INSTALLED ~m.tp2~ 3", 1}, Case{"RESOLVE_STR_REF (~text~)", 77},
        Case{"STATE_WHICH_SAYS 5 IN ~a.tra~ FROM ~d~", 5},
        // Reads of the buffer.
        Case{"BYTE_AT 1", 255}, Case{"SBYTE_AT 1", -1}, Case{"SHORT_AT 0", 0xFF01},
        Case{"SSHORT_AT 2", -2}, Case{"LONG_AT 2", 0xFFFFFFFE}, Case{"SLONG_AT 2", -2},
        Case{"BUFFER_LENGTH", 12}, Case{"SOURCE_SIZE", 4}, Case{"COUNT_REGEXP_INSTANCES ~b~", 2},
        Case{"COUNT_REGEXP_INSTANCES ~B~", 0},
        Case{"COUNT_REGEXP_INSTANCES CASE_INSENSITIVE ~B~", 2},
        Case{"COUNT_REGEXP_INSTANCES EXACT_MATCH ~.~", 0}, Case{"INDEX_BUFFER (~bc~)", 7},
        Case{"INDEX_BUFFER (~bc~ 8)", 10}, Case{"INDEX_BUFFER (~zz~)", -1},
        Case{"RINDEX_BUFFER (~bc~)", 10}, Case{"RINDEX_BUFFER (~bc~ 9)", 7}));

TEST(Evaluation, ErrorsNameTheirCause) {
  struct ErrorCase {
    std::string source;
    std::string message;
  };
  // Messages quote the name after expansion, so $pos(y) is reported as pos_y, while %nothing%
  // keeps its percent signs because it is unset.
  const ErrorCase cases[] = {
      {"1 / 0", "division by zero"},
      {"1 MODULO (2 - 2)", "division by zero"},
      {"text + 1", "cannot convert text to an integer"},
      {"nothing", "cannot convert nothing to an integer"},
      {"%nothing%", "cannot convert %nothing% to an integer"},
      {"$pos(y)", "cannot convert pos_y to an integer"},
      {"LONG_AT 10", "LONG_AT: offset 10 is outside the 12 bytes"},
      {"BYTE_AT -1", "BYTE_AT: offset -1 is outside the 12 bytes"},
      {"THIS", "THIS is only valid inside a WRITE"},
  };
  Fixture fixture;
  for (const ErrorCase& c : cases) EXPECT_EQ(fixture.error(c.source), c.message) << c.source;
}

TEST(Evaluation, BufferReadsNeedAPatch) {
  Fixture fixture;
  // Without the last argument the buffer pointer is null, which is the state outside a patch.
  Evaluator evaluator(fixture.environment, fixture.host, fixture.regexps);
  try {
    evaluator.integer(*expression("BYTE_AT 0"));
    // Reached only if no Failure was thrown; it marks the test as failed and returns.
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "BYTE_AT is only valid in a patch");
  }
}

TEST(Evaluation, TextsOfOperands) {
  Fixture fixture;
  Evaluator evaluator(fixture.environment, fixture.host, fixture.regexps);
  EXPECT_EQ(evaluator.text(*expression("~[%cls%]~")), "[5]");
  EXPECT_EQ(evaluator.text(*expression("0x10")), "0x10");
  // Parentheses do not turn the operand into a computed value, which would read "16".
  EXPECT_EQ(evaluator.text(*expression("(0x10)")), "0x10");
  EXPECT_EQ(evaluator.text(*expression("1 + 1")), "2");
  EXPECT_EQ(evaluator.text(*expression("$pos(x 1)")), "9");
  // The outer percent signs survive the first pass and enclose the inserted "cls". That new name
  // is expanded only in the next case, whose count of 1 adds a second pass.
  EXPECT_EQ(evaluator.text(TpText{LocalString{"%%name%%", {}}, 0}), "%cls%");
  EXPECT_EQ(evaluator.text(TpText{LocalString{"%%name%%", {}}, 1}), "5");
  // The "@" is the fake host's reply, which shows that a reference to a string is resolved by the
  // host and not read as a literal.
  EXPECT_EQ(evaluator.text(TpText{TransString{5}, 0}), "@");
  // Both the name and the first key contain %cls%, so the result shows that each is expanded
  // before they are joined with underscores.
  VarRef element{"a_%cls%", true, true, {"%cls%", "k"}};
  EXPECT_EQ(evaluator.variable_name(element), "a_5_5_k");
}

}  // namespace
}  // namespace tazel
