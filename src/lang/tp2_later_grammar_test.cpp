// The later .TP2 form: expressions and their precedence, the header and component flags,
// statements and their operands, inline files, and where parse errors point.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/overloaded.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// Parses texts in the later .TP2 form and checks the records and expression trees that come back,
// and the exact output of failed parses. Many tests go through actions_of, which puts a header and
// one component in front of the text, and then take actions and patches apart with std::get, which
// throws when the kind is another. Expressions are compared as prefix strings: show prints atoms
// itself, variables through its VarRef overload and operators under the names given here. An
// operator without a name here prints as "fn", so a case that must tell it from others needs a
// name added first.
const char* op_name(ExprOp op) {
  switch (op) {
    case ExprOp::Negate:
      return "neg";
    case ExprOp::BitNot:
      return "BNOT";
    case ExprOp::Not:
      return "NOT";
    case ExprOp::Add:
      return "+";
    case ExprOp::Subtract:
      return "-";
    case ExprOp::Multiply:
      return "*";
    case ExprOp::Divide:
      return "/";
    case ExprOp::Modulo:
      return "MODULO";
    case ExprOp::BitAnd:
      return "BAND";
    case ExprOp::BitOr:
      return "BOR";
    case ExprOp::BitXor:
      return "BXOR";
    case ExprOp::ShiftLeft:
      return "<<";
    case ExprOp::ShiftRight:
      return ">>";
    case ExprOp::Equal:
      return "=";
    case ExprOp::NotEqual:
      return "!=";
    case ExprOp::Less:
      return "<";
    case ExprOp::LessEqual:
      return "<=";
    case ExprOp::Greater:
      return ">";
    case ExprOp::GreaterEqual:
      return ">=";
    case ExprOp::And:
      return "AND";
    case ExprOp::Or:
      return "OR";
    case ExprOp::StringEqual:
      return "STRING_EQUAL";
    case ExprOp::StringEqualCase:
      return "STRING_EQUAL_CASE";
    case ExprOp::StringCompare:
      return "STRING_COMPARE";
    case ExprOp::StringCompareCase:
      return "STRING_COMPARE_CASE";
    case ExprOp::StringMatches:
      return "MATCHES";
    case ExprOp::StringContains:
      return "CONTAINS";
    case ExprOp::Conditional:
      return "?";
    case ExprOp::GameIs:
      return "GAME_IS";
    case ExprOp::FileExists:
      return "FILE_EXISTS";
    case ExprOp::FileSize:
      return "FILE_SIZE";
    case ExprOp::VariableIsSet:
      return "VARIABLE_IS_SET";
    case ExprOp::ByteAt:
      return "BYTE_AT";
    case ExprOp::This:
      return "THIS";
    case ExprOp::Eval:
      return "EVAL";
    case ExprOp::StateWhichSays:
      return "STATE_WHICH_SAYS";
    case ExprOp::IndexBuffer:
      return "INDEX_BUFFER";
    case ExprOp::ModIsInstalled:
      return "MOD_IS_INSTALLED";
    default:
      return "fn";
  }
}

// Writes a variable roughly as the source does: x, EVAL v_%i%, $arr(k 1) or $EVAL a_%n%(k). The
// keys are joined by single blanks without delimiters, so a key that itself holds a blank would
// look like two.
std::string show(const VarRef& v) {
  std::string text = (v.evaluated ? "EVAL " : "") + v.name;
  if (v.element) {
    text = "$" + text + "(";
    for (std::size_t i = 0; i < v.keys.size(); ++i) text += (i ? " " : "") + v.keys[i];
    text += ")";
  }
  return text;
}

std::string show(const TpExprPtr& e) {
  // A part of a statement that was left out is a null pointer and prints as "-", so show may be
  // called on optional expressions.
  if (!e) return "-";
  switch (e->op) {
    case ExprOp::Number:
      return std::to_string(e->number);
    case ExprOp::Word:
      // The quotes tell a word from a number and from a variable reference: '5' would be text, 5 a
      // parsed number.
      return "'" + e->text + "'";
    case ExprOp::Variable:
      return show(e->variable);
    default:
      break;
  }
  std::string text = std::string("(") + op_name(e->op);
  // This operator keeps its variable in its own field and not among the operands, so it has to be
  // printed separately. Its name appears without quotes: (VARIABLE_IS_SET y).
  if (e->op == ExprOp::VariableIsSet) text += " " + show(e->variable);
  // An operator without operands prints as its name in brackets, such as (THIS). The flags of an
  // expression are not printed, so CASE_INSENSITIVE leaves no trace in the expected trees.
  for (const TpExprPtr& operand : e->operands) text += " " + show(operand);
  return text + ")";
}

const std::string k_header = "BACKUP ~b~ AUTHOR ~a~\n";

TpFile parse(const std::string& text) {
  return parse_tp2("t.tp2", text);
}

std::vector<TpAction> actions_of(const std::string& actions) {
  TpFile file = parse(k_header + "BEGIN ~c~\n" + actions);
  EXPECT_EQ(file.components.size(), 1u);
  return std::move(file.components.at(0).actions);
}

std::string failure(const std::string& text) {
  ::testing::internal::CaptureStdout();
  // The message is printed before ParseError leaves the parser, so the throw is checked here and
  // the captured text by the caller.
  EXPECT_THROW(parse(text), ParseError);
  return ::testing::internal::GetCapturedStdout();
}

// The source is the right-hand side of an OUTER_SET, and the tree is what show prints for it.
struct ExprCase {
  std::string source;
  std::string tree;
};

class Expressions : public ::testing::TestWithParam<ExprCase> {};

TEST_P(Expressions, GroupByTheLaterPrecedence) {
  auto actions = actions_of("OUTER_SET x = " + GetParam().source);
  const auto& set = std::get<tp::SET>(actions.at(0).value);
  EXPECT_EQ(show(set.value), GetParam().tree) << GetParam().source;
}

// Here AND binds tighter than OR, NOT is looser than the comparisons, and BAND and BOR are looser
// than shifts and sums. Comparisons and string tests share a level and group to the left, so a ==
// b != c <= d nests from the left, while ?: nests to the right. Functions such as BYTE_AT take
// just the next atom: BYTE_AT 0x10 + 1 adds 1 to the byte read at 16. Without blanks i-1 is one
// word, not a subtraction. STR_EQ and STR_CMP give the same operators as STRING_EQUAL_CASE and
// STRING_COMPARE_CASE.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expressions,
    ::testing::Values(
        ExprCase{"1 + 2 * 3", "(+ 1 (* 2 3))"}, ExprCase{"a - b - c", "(- (- 'a' 'b') 'c')"},
        ExprCase{"i-1", "'i-1'"}, ExprCase{"0x10 + 0b11 + 0o7 + 0X1F", "(+ (+ (+ 16 3) 7) 31)"},
        ExprCase{"-2 * 3", "(* (neg 2) 3)"}, ExprCase{"- - 2", "(neg (neg 2))"},
        ExprCase{"a OR b AND c", "(OR 'a' (AND 'b' 'c'))"},
        ExprCase{"a || b && !c", "(OR 'a' (AND 'b' (NOT 'c')))"},
        ExprCase{"NOT a = b", "(NOT (= 'a' 'b'))"},
        ExprCase{"!\"%v%\" STRING_EQUAL_CASE \"****\" AND i < n",
                 "(AND (NOT (STRING_EQUAL_CASE '%v%' '****')) (< 'i' 'n'))"},
        ExprCase{"\"%a%\" STRING_COMPARE_CASE \"\" = 0", "(= (STRING_COMPARE_CASE '%a%' '') 0)"},
        ExprCase{"~x~ STR_EQ ~y~ STR_CMP ~z~",
                 "(STRING_COMPARE_CASE (STRING_EQUAL_CASE 'x' 'y') 'z')"},
        ExprCase{"BIT3 BOR 4 + 1", "(BOR 'BIT3' (+ 4 1))"},
        ExprCase{"x << 2 >> 1 BAND 0xff", "(BAND (>> (<< 'x' 2) 1) 255)"},
        ExprCase{"7 MODULO 3 / 2", "(/ (MODULO 7 3) 2)"},
        ExprCase{"a ? 1 : b ? 2 : 3", "(? 'a' 1 (? 'b' 2 3))"},
        ExprCase{"a == b != c <= d", "(<= (!= (= 'a' 'b') 'c') 'd')"},
        ExprCase{"BYTE_AT 0x10 + 1", "(+ (BYTE_AT 16) 1)"},
        ExprCase{"BNOT 0 BAND 3", "(BAND (BNOT 0) 3)"},
        ExprCase{"$pos(~%k%~ 2) * 3", "(* $pos(%k% 2) 3)"},
        ExprCase{"$EVAL ~a_%n%~(k)", "$EVAL a_%n%(k)"},
        ExprCase{"VARIABLE_IS_SET $pos(~x~) AND VARIABLE_IS_SET y",
                 "(AND (VARIABLE_IS_SET $pos(x)) (VARIABLE_IS_SET y))"},
        ExprCase{"%cls% = 5", "(= '%cls%' 5)"},
        ExprCase{"GAME_IS ~bg2 tob~ OR FILE_EXISTS ~a~",
                 "(OR (GAME_IS 'bg2 tob') (FILE_EXISTS 'a'))"},
        ExprCase{"(THIS - 1) BAND 0xFE", "(BAND (- (THIS) 1) 254)"},
        ExprCase{"EVAL ~%x%~", "(EVAL '%x%')"},
        ExprCase{"STATE_WHICH_SAYS 5 IN ~a.tra~ FROM ~dlg~", "(STATE_WHICH_SAYS 5 'a.tra' 'dlg')"},
        ExprCase{"INDEX_BUFFER (CASE_INSENSITIVE ~ab~ 4)", "(INDEX_BUFFER 'ab' 4)"},
        ExprCase{"MOD_IS_INSTALLED ~x/setup-x.tp2~ 3", "(MOD_IS_INSTALLED 'x/setup-x.tp2' 3)"},
        ExprCase{"99999999999 * 0x7fffffffffffffff", "(* 99999999999 9223372036854775807)"}));

// Single words keep the records of the older form; anything else is an expression.
TEST(Tp2Later, PatchesOfWordsKeepTheOlderRecords) {
  auto actions = actions_of(
      "COPY_EXISTING ~a.itm~ ~override~\n"
      "  WRITE_LONG 0x1c 5 WRITE_SHORT (o + 2) (THIS - 1) WRITE_BYTE 0x2f col\n"
      "  SAY DESC @2 SAY (0x50 + 4) ~x~ INSERT_BYTES 0 4 DELETE_BYTES off 48\n"
      "  WRITE_ASCII 8 ~name~ WRITE_ASCII 8 ~name~ #8 WRITE_ASCIIE 0 ~%x%~\n"
      "  WRITE_LONG 0x10 x - 1\n");
  const auto& copy = std::get<tp::COPY>(actions.at(0).value);
  ASSERT_EQ(copy.patches.size(), 11u);
  // Offset and value are single words, so the record that holds both as text is used, and "5" is
  // not converted.
  EXPECT_EQ(std::get<tp::WRITE_LONG>(copy.patches[0]).value, "5");
  // One operand in parentheses is enough to switch to the record with expressions, which serves
  // WRITE_SHORT and WRITE_LONG alike.
  const auto& short_write = std::get<tp::WRITE_INTEGER>(copy.patches[1]);
  EXPECT_EQ(show(short_write.offset), "(+ 'o' 2)");
  EXPECT_EQ(show(short_write.value), "(- (THIS) 1)");
  EXPECT_EQ(std::get<tp::WRITE_BYTE>(copy.patches[2]).value, "col");
  EXPECT_EQ(std::get<tp::SAY>(copy.patches[3]).location, "DESC");
  // Likewise SAY with a computed offset becomes SAY_AT, with 0x50 already read as 80.
  EXPECT_EQ(show(std::get<tp::SAY_AT>(copy.patches[4]).offset), "(+ 80 4)");
  EXPECT_EQ(std::get<tp::INSERT_BYTES>(copy.patches[5]).count, 4);
  // INSERT_BYTES with two numbers keeps its integer record, but "off" is a word whose value is not
  // known while parsing, so this DELETE_BYTES needs the record with expressions.
  EXPECT_EQ(show(std::get<tp::RESIZE_BYTES>(copy.patches[6]).offset), "'off'");
  EXPECT_EQ(std::get<tp::WRITE_ASCII>(copy.patches[7]).value, "name");
  // The #8 after the text is a length. The older WRITE_ASCII has no place for it, so the patch
  // becomes a WRITE_TEXT, as does WRITE_ASCIIE with its own form.
  EXPECT_EQ(show(std::get<tp::WRITE_TEXT>(copy.patches[8]).length), "8");
  EXPECT_EQ(std::get<tp::WRITE_TEXT>(copy.patches[9]).form, tp::AsciiForm::Evaluated);
  EXPECT_EQ(show(std::get<tp::WRITE_INTEGER>(copy.patches[10]).value), "(- 'x' 1)");
  EXPECT_EQ(copy.patches[10].source.line, 7);
  EXPECT_EQ(copy.patches[10].source.keyword, "WRITE_LONG");
}

// A word followed by an assignment is its target, so a COPY's patches may start with one.
TEST(Tp2Later, BareAssignmentsFollowFilePairs) {
  auto actions = actions_of(
      "COPY ~a~ ~b~ ~c~ ~d~ x = 1 y += 2 z++ ++w $arr(~k~ 1) = 3 SET EVAL ~v_%i%~ *= 4\n"
      "OUTER_SET n = 0x10 OUTER_SET n -= 1 OUTER_SPRINT s ~text~ OUTER_TEXT_SPRINT t @3\n");
  const auto& copy = std::get<tp::COPY>(actions.at(0).value);
  EXPECT_EQ(copy.files.size(), 2u);
  // Each entry is target, number of the AssignOp and value: y += 2 gives "y 1 2" and *= 4 gives
  // operator 3. Both z++ and ++w are stored as adding 1, so the parser keeps no difference between
  // them. The numbers change if the enum is reordered.
  std::vector<std::string> sets;
  for (const TpPatch& patch : copy.patches) {
    const auto& set = std::get<tp::SET>(patch);
    sets.push_back(show(set.target) + " " + std::to_string(static_cast<int>(set.op)) + " " +
                   show(set.value));
  }
  EXPECT_EQ(sets, (std::vector<std::string>{"x 0 1", "y 1 2", "z 1 1", "w 1 1", "$arr(k 1) 0 3",
                                            "EVAL v_%i% 3 4"}));
  // A bare assignment has no keyword of its own and is recorded under SET.
  EXPECT_EQ(copy.patches[0].source.keyword, "SET");
  // OUTER_SET yields the same tp::SET record that the patches use.
  EXPECT_EQ(std::get<tp::SET>(actions.at(2).value).op, tp::AssignOp::Subtract);
  // OUTER_SPRINT and OUTER_TEXT_SPRINT also share one record; its text may be a literal or, as in
  // the next check, a reference such as @3.
  EXPECT_EQ(std::get<LocalString>(std::get<tp::SPRINT>(actions.at(3).value).value.text).male_text(),
            "text");
  EXPECT_EQ(std::get<tp::SPRINT>(actions.at(4).value).value.text, TlkString(TransString{3}));
}

TEST(Tp2Later, HeaderItemsInAnyOrderAndComponentFlags) {
  TpFile file = parse(
      "BACKUP ~m/backup~ SUPPORT ~forum~ VERSION ~v2~ README ~m/r.txt~ ~m/readme.txt~\n"
      "ALWAYS OUTER_SET done = 1 END AUTO_EVAL_STRINGS AUTO_TRA ~m/%s~ ALWAYS PRINT ~x~ END\n"
      "LANGUAGE ~English~ ~english~ ~m/english/setup.tra~ ~m/english/more.tra~\n"
      "BEGIN @20 DESIGNATED 20 LABEL ~m-a~ SUBCOMPONENT @19 (GAME_IS ~bg2~)\n"
      "  REQUIRE_COMPONENT ~m/setup-m.tp2~ 0 @9 GROUP @7 INSTALL_BY_DEFAULT\n"
      "  REQUIRE_PREDICATE GAME_IS ~tob~ @8 FORBID_COMPONENT ~o.tp2~ 3 ~no~\n"
      "  COPY ~m/a.cre~ ~override~\n"
      "BEGIN ~b~ FORCED_SUBCOMPONENT ~grp~ DEPRECATED ~gone~\n");
  EXPECT_EQ(file.backup, "m/backup");
  // AUTHOR is left out here, which is no error: the author stays empty and the SUPPORT text goes
  // to its own field.
  EXPECT_EQ(file.author, "");
  EXPECT_EQ(file.support, "forum");
  EXPECT_EQ(file.version, "v2");
  EXPECT_EQ(file.readme, (std::vector<std::string>{"m/r.txt", "m/readme.txt"}));
  EXPECT_TRUE(file.auto_eval_strings);
  // The two ALWAYS blocks are joined into one list, one action from each.
  EXPECT_EQ(file.always.size(), 2u);
  // AUTO_TRA alone is in the list of flags; AUTO_EVAL_STRINGS sets a boolean instead.
  EXPECT_EQ(file.flags.size(), 1u);
  EXPECT_EQ(file.languages.at(0).tra_files.size(), 2u);
  ASSERT_EQ(file.components.size(), 2u);
  const TpComponent& first = file.components[0];
  EXPECT_EQ(first.designated, 20);
  EXPECT_EQ(first.label, "m-a");
  ASSERT_TRUE(first.subcomponent);
  // The group is the text right after SUBCOMPONENT, and the predicate in parentheses behind it
  // becomes the condition.
  EXPECT_EQ(first.subcomponent->group, TlkString(TransString{19}));
  EXPECT_EQ(show(first.subcomponent->condition), "(GAME_IS 'bg2')");
  EXPECT_FALSE(first.subcomponent->forced);
  ASSERT_EQ(first.required_components.size(), 2u);
  // REQUIRE_COMPONENT and FORBID_COMPONENT fill one list in source order. The second entry comes
  // from FORBID_COMPONENT and is marked Absent, so code that walks the list must look at the
  // requirement.
  EXPECT_EQ(first.required_components[1].requirement, Requirement::Absent);
  EXPECT_EQ(first.required_components[1].component, 3);
  EXPECT_EQ(show(first.required_predicates.at(0).condition), "(GAME_IS 'tob')");
  EXPECT_TRUE(first.install_by_default);
  // The component flags end where the first action starts, so the COPY is the sole action and none
  // of the flags is counted as one.
  EXPECT_EQ(first.actions.size(), 1u);
  EXPECT_TRUE(file.components[1].subcomponent->forced);
  EXPECT_TRUE(file.components[1].deprecated);
}

TEST(Tp2Later, ControlFlowAndLoops) {
  auto actions = actions_of(
      "ACTION_IF x BEGIN PRINT ~1~ END ELSE ACTION_IF y THEN BEGIN END ELSE BEGIN PRINT ~2~ END\n"
      "OUTER_FOR (i = 0; i < 3; ++i) BEGIN OUTER_SET j = i END\n"
      "OUTER_WHILE j > 0 BEGIN OUTER_SET j -= 1 END\n"
      "ACTION_FOR_EACH f IN a ~b~ %c% BEGIN END\n"
      "ACTION_PHP_EACH colors AS res => col BEGIN END\n"
      "ACTION_MATCH ~%x%~ WITH 1 2 WHEN y BEGIN END ~a~ BEGIN PRINT ~a~ END DEFAULT PRINT ~d~ END\n"
      "ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN sword2, itm => 12 belt9, itm => 40 END\n"
      "ACTION_DEFINE_ARRAY l BEGIN a b END\n"
      "COPY_EXISTING ~t.2da~ ~override~\n"
      "  FOR (r = 1; r < n; ++r) BEGIN READ_2DA_ENTRY r 0 3 label\n"
      "    PATCH_IF \"%label%\" STRING_EQUAL_CASE \"x\" BEGIN SET_2DA_ENTRY r 2 3 ~50~ END\n"
      "    ELSE PATCH_IF 1 BEGIN END ELSE BEGIN PATCH_PRINT ~no~ END\n"
      "  END\n"
      "  INNER_ACTION BEGIN COPY_EXISTING ~b~ ~override~ END\n"
      "  INNER_PATCH_SAVE out ~abc~ BEGIN REPLACE_TEXTUALLY ~b~ ~x~ END\n"
      "  BUT_ONLY\n");
  ASSERT_EQ(actions.size(), 9u);
  const auto& action_if = std::get<tp::ACTION_IF>(actions[0].value);
  // A plain x is not one of the older predicates, so the condition pointer stays null and the
  // expression is filled instead. Code that reads an ACTION_IF has to handle both.
  EXPECT_FALSE(action_if.condition);
  EXPECT_EQ(show(action_if.expression), "'x'");
  // ELSE may be followed directly by another ACTION_IF without BEGIN. The chained action is then
  // the one element of the else list and carries the last ELSE itself.
  const auto& chained = std::get<tp::ACTION_IF>(action_if.else_actions.at(0).value);
  EXPECT_EQ(chained.else_actions.size(), 1u);
  const auto& loop = std::get<tp::OUTER_FOR>(actions[1].value);
  // The first and third parts of the loop header are lists of assignments, here with one element
  // each.
  EXPECT_EQ(loop.init.size(), 1u);
  EXPECT_EQ(show(loop.condition), "(< 'i' 3)");
  EXPECT_EQ(loop.step.size(), 1u);
  // Bare, delimited and %c% items are stored alike as text, with variables left unexpanded.
  EXPECT_EQ(std::get<tp::ACTION_FOR_EACH>(actions[3].value).items,
            (std::vector<std::string>{"a", "b", "%c%"}));
  const auto& each = std::get<tp::ACTION_PHP_EACH>(actions[4].value);
  // Key and value are checked in one string: "res" followed by "col".
  EXPECT_EQ(show(each.key) + show(each.value), "rescol");
  const auto& match = std::get<tp::ACTION_MATCH>(actions[5].value);
  // Values before a BEGIN belong to one case, so 1 and 2 share the first case and its WHEN.
  // DEFAULT is not counted as a case: its body is kept apart and runs up to the END that closes
  // the whole match.
  ASSERT_EQ(match.cases.size(), 2u);
  EXPECT_EQ(match.cases[0].values.size(), 2u);
  EXPECT_EQ(show(match.cases[0].when), "'y'");
  EXPECT_EQ(match.default_body.size(), 1u);
  const auto& entries = std::get<tp::DEFINE_ASSOCIATIVE_ARRAY>(actions[6].value).entries;
  ASSERT_EQ(entries.size(), 2u);
  // A comma adds another key to the same entry, and no separator is needed between entries: after
  // 12 the word belt9 starts the second one.
  EXPECT_EQ(entries[1].keys, (std::vector<std::string>{"belt9", "itm"}));
  EXPECT_EQ(entries[1].value, "40");
  const auto& copy = std::get<tp::COPY>(actions[8].value);
  // BUT_ONLY stands after the patches but sets a flag of the COPY, so the list below has three
  // entries and not four.
  EXPECT_TRUE(copy.but_only);
  ASSERT_EQ(copy.patches.size(), 3u);
  const auto& rows = std::get<tp::FOR>(copy.patches[0]);
  ASSERT_EQ(rows.body.size(), 2u);
  const auto& read = std::get<tp::READ_2DA_ENTRY>(rows.body[0]);
  // The four parts run together: the word r in quotes, column 0, minimum 3, then the target label
  // as a plain variable name.
  EXPECT_EQ(show(read.row) + show(read.column) + show(read.min_columns) + show(read.target),
            "'r'03label");
  const auto& patch_if = std::get<tp::PATCH_IF>(rows.body[1]);
  // Patches chain as actions do: the else body of the first PATCH_IF holds the second, whose own
  // else body holds the PATCH_PRINT.
  EXPECT_EQ(std::get<tp::PATCH_IF>(patch_if.else_body.at(0)).else_body.size(), 1u);
  EXPECT_EQ(std::get<tp::INNER_ACTION>(copy.patches[1]).actions.size(), 1u);
  const auto& inner = std::get<tp::INNER_PATCH>(copy.patches[2]);
  // The save variable is optional in this record, and INNER_PATCH_SAVE fills it.
  EXPECT_EQ(show(*inner.save), "out");
  EXPECT_FALSE(std::get<tp::REPLACE_TEXTUALLY>(inner.patches.at(0)).mode.literal);
}

TEST(Tp2Later, FunctionsAndMacros) {
  auto actions = actions_of(
      "DEFINE_PATCH_FUNCTION my_set_flag INT_VAR bit = 0 size STR_VAR tag = \"\" other RET old\n"
      "  RET_ARRAY list BEGIN READ_BYTE 0x18 old WRITE_BYTE 0x18 (old BOR bit) END\n"
      "DEFINE_ACTION_FUNCTION ~quoted~ BEGIN END\n"
      "DEFINE_ACTION_MACRO m BEGIN LOCAL_SET i = 1 LOCAL_SPRINT s ~x~ PRINT ~m~ END\n"
      "COPY_EXISTING ~i.itm~ ~override~\n"
      "  LPF my_set_flag INT_VAR bit = BIT2 size STR_VAR tag = EVAL ~%t%~ other RET was = old\n"
      "    RET_ARRAY list END\n"
      "LAF quoted END LAM m LAUNCH_ACTION_FUNCTION x INT_VAR STR_VAR RET END\n");
  // The last call has INT_VAR, STR_VAR and RET with nothing after them; empty sections are
  // accepted and still give an action.
  ASSERT_EQ(actions.size(), 7u);
  // The definition is reached through a pointer held by the action, so this reference is good as
  // long as the actions vector lives.
  const auto& definition = *std::get<tp::DEFINE_PATCH_FUNCTION>(actions[0].value).function;
  EXPECT_EQ(definition.name, "my_set_flag");
  ASSERT_EQ(definition.int_vars.size(), 2u);
  EXPECT_EQ(show(definition.int_vars[0].default_value), "0");
  // A parameter declared without "=" has a null default, which must be checked before it is used.
  EXPECT_FALSE(definition.int_vars[1].default_value);
  ASSERT_EQ(definition.str_vars.size(), 2u);
  EXPECT_TRUE(definition.str_vars[0].default_value);
  EXPECT_EQ(definition.rets, (std::vector<std::string>{"old"}));
  EXPECT_EQ(definition.ret_arrays, (std::vector<std::string>{"list"}));
  EXPECT_EQ(definition.body.size(), 2u);
  EXPECT_EQ(std::get<tp::DEFINE_ACTION_FUNCTION>(actions[1].value).function->name, "quoted");
  const auto& macro = *std::get<tp::DEFINE_ACTION_MACRO>(actions[2].value).macro;
  // LOCAL_SET and LOCAL_SPRINT at the head of a macro are collected as locals, which leaves PRINT
  // alone in the body.
  EXPECT_EQ(macro.locals.size(), 2u);
  EXPECT_EQ(macro.body.size(), 1u);
  const auto& call =
      std::get<tp::LAUNCH_FUNCTION>(std::get<tp::COPY>(actions[3].value).patches.at(0));
  EXPECT_EQ(call.name, "my_set_flag");
  ASSERT_EQ(call.int_vars.size(), 2u);
  // An INT_VAR passed without a value is filled in with its own name as a word, so it refers to a
  // variable of that name.
  EXPECT_EQ(show(call.int_vars[1].value), "'size'");
  ASSERT_EQ(call.str_vars.size(), 2u);
  // Each EVAL in front of the text is counted, here one.
  EXPECT_EQ(call.str_vars[0].value->evaluations, 1);
  // For a STR_VAR the shorthand works differently from INT_VAR: the value stays empty, and whoever
  // runs the call has to supply it.
  EXPECT_FALSE(call.str_vars[1].value);
  ASSERT_EQ(call.rets.size(), 1u);
  // In "RET was = old" the left name belongs to the caller and the right one to the function, so
  // the function's old ends up in the caller's was.
  EXPECT_EQ(call.rets[0].caller + "=" + call.rets[0].callee, "was=old");
  EXPECT_EQ(call.ret_arrays.at(0).callee, "list");
  // LAM is the short form of the macro launch and gives the same kind of record.
  EXPECT_EQ(std::get<tp::LAUNCH_MACRO>(actions[5].value).name, "m");
}

TEST(Tp2Later, FileActionsAndTheirModifiers) {
  auto actions = actions_of(
      "COPY + ~a~ ~b~ COPY_EXISTING - ~c~ ~d~ IF_EXISTS EVALUATE_BUFFER\n"
      "COPY_EXISTING_REGEXP GLOB ~^.+\\.itm$~ ~override~\n"
      "COMPILE EVALUATE_BUFFER ~x.d~ ~y.baf~ USING ~%s/x.tra~\n"
      "EXTEND_BOTTOM ~ar0100.bcs~ ~.../inline/h.baf~ EVALUATE_BUFFER USING ~t.tra~\n"
      "APPEND ~t.2da~ ~row~ UNLESS ~MYNPC~ IF ~MYCOL~ BUT_ONLY KEEP_CRLF\n"
      "APPEND_OUTER + ~f.txt~ ~line~ DELETE + ~a~ ~b~ MOVE ~a~ ~b~ MKDIR ~a\\b~\n"
      "ADD_JOURNAL EXISTING TITLE (~t~) @1 @2 USING ~j.tra~\n"
      "LOAD_TRA ~a.tra~ WITH_TRA ~%s/b.tra~ BEGIN PRINT @1 END INCLUDE ~a.tpa~ REINCLUDE ~b.tph~\n"
      "STRING_SET_EVALUATE n + 1 ~new~ ACTION_GET_STRREF 5 s CLEAR_EVERYTHING AT_NOW ~cmd~\n"
      "WARN ~w~ ABORT @4 SILENT VERBOSE OUTER_PATCH_SAVE v ~abc~ BEGIN END\n");
  const auto& copy = std::get<tp::COPY>(actions.at(0).value);
  // The sign after the keyword selects the mode: + means NoBackup, - on the next COPY_EXISTING
  // means ReadOnly.
  EXPECT_EQ(copy.mode, tp::CopyMode::NoBackup);
  // Without an explicit mode, conditions are read as regular expressions that ignore case.
  EXPECT_TRUE(copy.condition_mode.ignore_case);
  EXPECT_FALSE(copy.condition_mode.literal);
  const auto& existing = std::get<tp::COPY>(actions.at(1).value);
  EXPECT_EQ(existing.mode, tp::CopyMode::ReadOnly);
  EXPECT_TRUE(existing.if_exists);
  // After a COPY, EVALUATE_BUFFER is stored as a patch and so keeps its place among the others,
  // whereas IF_EXISTS is a flag. For COMPILE, below, evaluate_buffer is a flag of the action.
  EXPECT_TRUE(std::holds_alternative<tp::EVALUATE_BUFFER>(existing.patches.at(0)));
  EXPECT_TRUE(std::get<tp::COPY>(actions.at(2).value).by_regexp);
  const auto& compile = std::get<tp::COMPILE>(actions.at(3).value);
  EXPECT_TRUE(compile.evaluate_buffer);
  EXPECT_EQ(compile.d_files.size(), 2u);
  const auto& extend = std::get<tp::EXTEND_BOTTOM>(actions.at(4).value);
  EXPECT_EQ(extend.tra_files, (std::vector<std::string>{"t.tra"}));
  const auto& append = std::get<tp::APPEND>(actions.at(5).value);
  // IF and UNLESS may be mixed and repeated; both go into one list, while the BUT_ONLY and
  // KEEP_CRLF after them do not.
  EXPECT_EQ(append.conditions.size(), 2u);
  EXPECT_TRUE(append.keep_crlf);
  const auto& outer = std::get<tp::APPEND>(actions.at(6).value);
  // APPEND_OUTER reuses the APPEND record and is told apart by its target. The + becomes a boolean
  // here and in DELETE, not a copy mode.
  EXPECT_EQ(outer.target, tp::AppendTarget::OuterFile);
  EXPECT_TRUE(outer.no_backup);
  EXPECT_TRUE(std::get<tp::DELETE>(actions.at(7).value).no_backup);
  const auto& journal = std::get<tp::ADD_JOURNAL>(actions.at(10).value);
  EXPECT_TRUE(journal.existing);
  EXPECT_TRUE(journal.title);
  // The title in parentheses is not counted among the texts, so just @1 and @2 remain.
  EXPECT_EQ(journal.texts.size(), 2u);
  EXPECT_EQ(std::get<tp::WITH_TRA>(actions.at(12).value).actions.size(), 1u);
  // REINCLUDE gives the INCLUDE record too, with its parsing set to Again.
  EXPECT_EQ(std::get<tp::INCLUDE>(actions.at(14).value).parsing, tp::Parsing::Again);
  // The number of the string to replace may be a full expression; it ends where the new text
  // begins.
  EXPECT_EQ(show(std::get<tp::STRING_SET_EVALUATE>(actions.at(15).value).target), "(+ 'n' 1)");
  // Outside a COPY the patch block uses the same INNER_PATCH record as inside one, as an action.
  EXPECT_TRUE(std::get<tp::INNER_PATCH>(actions.back().value).save);
}

TEST(Tp2Later, TheSingleStepsOfDecompileAndPatchArePatches) {
  auto actions = actions_of(
      "COPY_EXISTING ~x.bcs~ ~override~ DECOMPILE_BCS_TO_BAF REPLACE_TEXTUALLY ~a~ ~b~\n"
      "  COMPILE_BAF_TO_BCS DECOMPILE_DLG_TO_D COMPILE_D_TO_DLG\n");
  std::vector<tp::ScriptConversion> steps;
  // The loop picks out the conversions and passes over the REPLACE_TEXTUALLY between them, for
  // which get_if returns null. The four keywords share one record, so their kind and order are
  // checked through the conversion field.
  for (const TpPatch& patch : std::get<tp::COPY>(actions.at(0).value).patches)
    if (const auto* step = std::get_if<tp::SCRIPT_CONVERSION>(&patch))
      steps.push_back(step->conversion);
  EXPECT_EQ(steps, (std::vector<tp::ScriptConversion>{tp::ScriptConversion::DecompileBcsToBaf,
                                                       tp::ScriptConversion::CompileBafToBcs,
                                                       tp::ScriptConversion::DecompileDlgToD,
                                                       tp::ScriptConversion::CompileDToDlg}));
}

TEST(Tp2Later, InlineFilesAreDefinedWhereverTheyStand) {
  TpFile file = parse(k_header +
                      "BEGIN ~c~ ACTION_IF 0 BEGIN\n"
                      "<<<<<<<< .../m-inline/help.baf  \r\n"
                      "IF True() THEN\n"
                      "  >>>>>>>>\n"
                      "END\n"
                      "<<<<<<<<\tsecond.txt\n>>>>>>>> PRINT ~x~\n");
  // Both files land in the list of the whole file, in source order, although the first one stands
  // inside an ACTION_IF block.
  ASSERT_EQ(file.inline_files.size(), 2u);
  // Trailing blanks and the carriage return are cut from the name, which may be separated from the
  // marker by a tab as well as by a blank.
  EXPECT_EQ(file.inline_files[0].name, ".../m-inline/help.baf");
  // The body starts after the line break of the opening line and runs right up to the closing
  // marker, so the two blanks that indent the marker are part of it.
  EXPECT_EQ(file.inline_files[0].body, "IF True() THEN\n  ");
  EXPECT_EQ(file.inline_files[1].name, "second.txt");
  // A closing marker at the start of the next line gives an empty body, not an error.
  EXPECT_EQ(file.inline_files[1].body, "");
  // An inline file is not an action: just ACTION_IF and PRINT count. PRINT stands on the same line
  // as the closing marker and is still parsed.
  EXPECT_EQ(file.components.at(0).actions.size(), 2u);
}

TEST(Tp2Later, IncludedFilesHaveNoHeader) {
  // Each entry point starts directly with its own kind of statement: parse_tpa with actions,
  // parse_tpp with patches, where even a bare assignment may come first.
  TpActionFile actions = parse_tpa("a.tpa", "DEFINE_ACTION_FUNCTION f BEGIN END LAF f END");
  EXPECT_EQ(actions.actions.size(), 2u);
  TpPatchFile patches = parse_tpp("p.tpp", "x = 1 WRITE_BYTE 0 x");
  EXPECT_EQ(patches.patches.size(), 2u);
}

// The older predicates keep the older grouping when written alone; once the later form's
// operators or atoms take part, the later precedence applies.
TEST(Tp2Later, OlderPredicatesKeepTheirGrouping) {
  auto older = actions_of("ACTION_IF FILE_EXISTS a OR FILE_EXISTS b AND FILE_EXISTS c BEGIN END");
  EXPECT_TRUE(std::get<tp::ACTION_IF>(older.at(0).value).condition);
  // Replacing the one OR by || is enough to change the grouping: AND now binds tighter, so a
  // stands alone against (b AND c), and the result moves from condition to expression.
  auto later = actions_of("ACTION_IF FILE_EXISTS a || FILE_EXISTS b AND FILE_EXISTS c BEGIN END");
  const auto& action_if = std::get<tp::ACTION_IF>(later.at(0).value);
  EXPECT_FALSE(action_if.condition);
  EXPECT_EQ(show(action_if.expression),
            "(OR (FILE_EXISTS 'a') (AND (FILE_EXISTS 'b') (FILE_EXISTS 'c')))");
}

struct ErrorCase {
  std::string source;
  std::string message;
};

TEST(Tp2Later, ErrorsNameLineColumnAndWord) {
  const ErrorCase cases[] = {
      {"BACKUP ~b~\nBEGIN ~c~\nOUTER_SET x = 1 +\nPRINT ~p~",
       "[t.tp2] PARSE ERROR at line 4 column 1-5\nNear Text: PRINT\n\tsyntax error\n"},
      {"BACKUP ~b~ BEGIN ~c~ PATCH_IF 1 BEGIN END",
       "[t.tp2] PARSE ERROR at line 1 column 21-28\nNear Text: PATCH_IF\n\tsyntax error\n"},
      {"BACKUP ~b~ BEGIN ~c~ DESIGNATED x",
       "[t.tp2] PARSE ERROR at line 1 column 32-32\nNear Text: x\n\tNot An Integer\n"},
      {"BACKUP ~b~ BEGIN ~c~ OUTER_SET x = %y",
       "[t.tp2] LEXER ERROR at line 1 column 34-34\nNear Text:  \n\tinvalid character [%]\n"},
      {"BACKUP ~b~ BEGIN ~c~\n<<<<<<<< x\nno end",
       "[t.tp2] LEXER ERROR at line 2 column 1-8\nNear Text: <<<<<<<<\n\tunterminated inline "
       "file\n"},
      {"BACKUP ~b~ BEGIN ~c~ COPY ~a~ ~b~ WRITE_LONG 0x10 -1",
       "[t.tp2] PARSE ERROR at line 1 column 51-51\nNear Text: \n\tsyntax error\n"},
  };
  // These cases share one test, so the source is added to the output to show which of them failed,
  // and the loop goes on to the next.
  for (const ErrorCase& c : cases) EXPECT_EQ(failure(c.source), c.message) << c.source;
}

}  // namespace
}  // namespace tazel
