// The .TP2 grammar: header order, actions, patches, conditions, predicates and nesting.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "lang/grammar_context.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// Feeds short .TP2 texts to parse_tp2 and checks the tree that comes back or the exact text
// printed when parsing fails. Action and predicate tests go through component_actions, which puts
// this header and one BEGIN in front of the text and hands back that component's actions; header
// and error tests pass whole files to parse or failure. Nodes are taken out of their variants with
// std::get, which throws on another kind and so fails the test. Predicates are flattened by show,
// so that their grouping can be compared as one string.
const std::string k_header = "BACKUP ~b~ AUTHOR ~a~\n";

// The file name given here comes back in the expected messages as the "[t.tp2]" prefix, so
// changing it breaks the error cases.
TpFile parse(const std::string& text) { return parse_tp2("t.tp2", text); }

// Parses text that must fail and returns what was printed.
std::string failure(const std::string& text) {
  ::testing::internal::CaptureStdout();
  // EXPECT_THROW, unlike ASSERT_THROW, may stand in a function that returns a value, and it
  // carries on when nothing is thrown. The capture opened above is therefore ended in either case;
  // gtest refuses to start a second one while the first is open.
  EXPECT_THROW(parse(text), ParseError);
  return ::testing::internal::GetCapturedStdout();
}

std::vector<TpAction> component_actions(const std::string& actions) {
  TpFile file = parse(k_header + "BEGIN ~c~ " + actions);
  EXPECT_EQ(file.components.size(), 1u);
  // A member of a local is not moved implicitly on return, hence the explicit move. If the text
  // produced no component, at(0) throws instead of reading past the end.
  return std::move(file.components.at(0).actions);
}

// Renders the tree in prefix form by recursion, so grouping shows in the brackets: AND(a, OR(b,
// c)). NOT adds no brackets of its own, which makes two in a row read "NOT NOT c".
std::string show(const TpPredicate& predicate) {
  return std::visit(
      [](const auto& p) -> std::string {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, tp::AND>) {
          return "AND(" + show(*p.left) + ", " + show(*p.right) + ")";
        } else if constexpr (std::is_same_v<P, tp::OR>) {
          return "OR(" + show(*p.left) + ", " + show(*p.right) + ")";
        } else if constexpr (std::is_same_v<P, tp::NOT>) {
          return "NOT " + show(*p.operand);
        } else if constexpr (std::is_same_v<P, tp::FILE_EXISTS>) {
          return p.file;
        } else if constexpr (std::is_same_v<P, tp::FILE_EXISTS_IN_GAME>) {
          return "game:" + p.file;
        } else if constexpr (std::is_same_v<P, tp::FILE_SIZE>) {
          // The size is a parsed number and prints in decimal: a source of 0x20 shows as 32.
          return "size:" + p.file + "=" + std::to_string(p.size);
        } else {
          // An alternative not named above lands here, so it needs both a file and a pattern
          // member or this does not compile.
          return "contains:" + p.file + "~" + p.pattern;
        }
      },
      predicate.value);
}

// BACKUP and AUTHOR are enough for a file: the parts left out come back as empty lists, and a
// missing BEGIN is no error.
TEST(Tp2Grammar, HeaderAloneGivesEmptyLists) {
  TpFile file = parse("BACKUP ~b~ AUTHOR ~a~");
  EXPECT_EQ(file.backup, "b");
  EXPECT_EQ(file.author, "a");
  EXPECT_TRUE(file.flags.empty());
  EXPECT_TRUE(file.languages.empty());
  EXPECT_TRUE(file.components.empty());
  EXPECT_TRUE(file.allow_missing.empty());
}

TEST(Tp2Grammar, HeaderPartsInOrder) {
  TpFile file = parse(
      "BACKUP ~mod/backup~ AUTHOR ~me~ MENU_STYLE ~1~ AUTO_TRA ~mod/%s~ MENU_STYLE 0x2\n"
      "ALLOW_MISSING ~ab.itm~ ~C.ITM~\n"
      "LANGUAGE ~English~ ~english~ ~mod/english/setup.tra~ ~x.tra~\n"
      "LANGUAGE ~Deutsch~ ~german~\n"
      "BEGIN ~one~ BEGIN @5\n");
  // Flags of different kinds share one list in source order, and a repeated MENU_STYLE is kept as
  // a second entry instead of replacing the first.
  ASSERT_EQ(file.flags.size(), 3u);
  EXPECT_EQ(std::get<tp::MENU_STYLE>(file.flags[0]).style, "1");
  EXPECT_EQ(std::get<tp::AUTO_TRA>(file.flags[1]).directory, "mod/%s");
  // The style stays text as written; 0x2 is not turned into a number.
  EXPECT_EQ(std::get<tp::MENU_STYLE>(file.flags[2]).style, "0x2");
  // Names in ALLOW_MISSING are stored in upper case, so "ab.itm" is found as "AB.ITM".
  EXPECT_EQ(file.allow_missing, (std::vector<std::string>{"AB.ITM", "C.ITM"}));
  ASSERT_EQ(file.languages.size(), 2u);
  EXPECT_EQ(file.languages[0].name, "English");
  EXPECT_EQ(file.languages[0].directory, "english");
  // The first two strings of a LANGUAGE are its name and directory; the strings after them are the
  // translation files, which may be absent as in the second language.
  EXPECT_EQ(file.languages[0].tra_files,
            (std::vector<std::string>{"mod/english/setup.tra", "x.tra"}));
  EXPECT_TRUE(file.languages[1].tra_files.empty());
  ASSERT_EQ(file.components.size(), 2u);
  EXPECT_EQ(std::get<LocalString>(file.components[0].name).male_text(), "one");
  // A component name is a literal or a reference: ~one~ becomes a LocalString, @5 a TransString
  // holding 5.
  EXPECT_EQ(file.components[1].name, TlkString(TransString{5}));
}

// The source is a complete file, and the message is the whole printed output, compared for
// equality down to the tab and the final newline.
struct ErrorCase {
  std::string source;
  std::string message;
};

class Tp2Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Tp2Errors, ReportTheParseError) {
  EXPECT_EQ(failure(GetParam().source), GetParam().message) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tp2Errors,
    ::testing::Values(
        ErrorCase{"BACKUP ~b~ AUTHOR ~a~ LANGUAGE x y AUTO_TRA z",
                  "[t.tp2] PARSE ERROR at line 1 column 35-42\nNear Text: AUTO_TRA\n\tsyntax error\n"},
        ErrorCase{"BACKUP ~b~ AUTHOR ~a~ ALLOW_MISSING x ALLOW_MISSING y",
                  "[t.tp2] PARSE ERROR at line 1 column 38-50\nNear Text: ALLOW_MISSING\n\t"
                  "syntax error\n"},
        ErrorCase{"BACKUP ~b~ AUTHOR ~a~ ALLOW_MISSING x MENU_STYLE y",
                  "[t.tp2] PARSE ERROR at line 1 column 38-47\nNear Text: MENU_STYLE\n\t"
                  "syntax error\n"},
        ErrorCase{"AUTHOR ~a~ BACKUP ~b~",
                  "[t.tp2] PARSE ERROR at line 1 column 0-5\nNear Text: AUTHOR\n\tsyntax error\n"},
        ErrorCase{"BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\nCOPY ~a~ ~b~ ~c~\nMKDIR ~d~",
                  "[t.tp2] PARSE ERROR at line 4 column 1-5\nNear Text: MKDIR\n\tsyntax error\n"},
        ErrorCase{"BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ COPY ~a~ ~b~ INSERT_BYTES 4 )",
                  "[t.tp2] PARSE ERROR at line 1 column 60-60\nNear Text: )\n\tsyntax error\n"},
        ErrorCase{"BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ COPY ~a~ ~b~ IF_SIZE_IS ~12 ~",
                  "[t.tp2] PARSE ERROR at line 1 column 56-60\nNear Text: ~12 ~\n\t"
                  "Not An Integer\n"},
        ErrorCase{"BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ ACTION_IF FILE_SIZE ~f~ big THEN BEGIN END",
                  "[t.tp2] PARSE ERROR at line 1 column 56-58\nNear Text: big\n\tNot An Integer\n"},
        ErrorCase{"BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ ACTION_IF FILE_EXISTS ~f~ THEN END",
                  "[t.tp2] PARSE ERROR at line 1 column 63-65\nNear Text: END\n\tsyntax error\n"},
        ErrorCase{"", "[t.tp2] PARSE ERROR at line 1 column 0--1\nNear Text: ???\n\tsyntax error\n"}));

TEST(Tp2Grammar, EveryActionInOrder) {
  auto actions = component_actions(
      "COPY ~a~ ~b~ ~c~ ~d~ SAY 0x8 ~name~ REPLACE ~old~ #5 REPLACE_TEXTUALLY ~x~ ~y~ "
      "REPLACE_BCS_BLOCK ~o.bcs~ ~n.bcs~ WRITE_BYTE 1 2 WRITE_SHORT 3 4 WRITE_LONG 0x1c ~anything~ "
      "WRITE_ASCII 5 ~text~ INSERT_BYTES 0x10 4 DELETE_BYTES ~-0b11~ 0o17 "
      "IF ~yes~ UNLESS ~no~ IF_SIZE_IS 100\n"
      "COPY_EXISTING\n"
      "COMPILE ~a.d~ ~b.d~ USING ~a.tra~\n"
      "COMPILE ~c.d~\n"
      "MKDIR ~x~ ~y~\n"
      "REQUIRE_FILE ~f~ @1 FORBID_FILE ~g~ ~stop~\n"
      "APPEND ~t.2da~ ~row~ UNLESS ~row~\n"
      "APPEND_COL ~x.2da~ ~ a $  b ~ IF ~c~\n"
      "EXTEND_TOP ~s.bcs~ ~f.baf~ EXTEND_BOTTOM ~s.bcs~ ~g.baf~ REPLACE_TEXTUALLY ~a~ ~b~\n"
      "AT_EXIT ~c1~ AT_INTERACTIVE_EXIT ~c2~ AT_UNINSTALL ~c3~ AT_INTERACTIVE_UNINSTALL ~c4~\n"
      "ADD_MUSIC ~song~ ~song.mus~ STRING_SET ~old~ ~new~ FAIL ~bad~ PRINT #7\n");
  // These are positions within the variant of TpAction, not within the text, so inserting or
  // reordering alternatives changes the expected numbers. 7 and 14 do not occur because no action
  // of those kinds is in the text; 0 and 1 occur twice.
  std::vector<std::size_t> kinds;
  for (const TpAction& action : actions) kinds.push_back(action.value.index());
  EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 0, 1, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15,
                                             16, 17, 18}));

  const auto& copy = std::get<tp::COPY>(actions[0].value);
  // COPY and COPY_EXISTING share one record and differ in from_game.
  EXPECT_FALSE(copy.from_game);
  EXPECT_EQ(copy.files, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"c", "d"}}));
  ASSERT_EQ(copy.patches.size(), 10u);
  // The text lists its ten patches in the order of the patch variant's first ten alternatives, so
  // the index of each must equal its position.
  for (std::size_t i = 0; i < copy.patches.size(); ++i) EXPECT_EQ(copy.patches[i].index(), i);
  EXPECT_EQ(std::get<tp::SAY>(copy.patches[0]).location, "0x8");
  EXPECT_EQ(std::get<tp::REPLACE>(copy.patches[1]).text, TlkString(TlkIndex{5}));
  // Location and value of a WRITE_LONG stay text here: the parser accepts ~anything~ without
  // trying to read a number.
  EXPECT_EQ(std::get<tp::WRITE_LONG>(copy.patches[6]).location, "0x1c");
  EXPECT_EQ(std::get<tp::WRITE_LONG>(copy.patches[6]).value, "anything");
  // Byte counts and offsets, by contrast, are converted while parsing, whatever the base and with
  // or without delimiters: 0x10 is 16, ~-0b11~ is -3 and 0o17 is 15.
  EXPECT_EQ(std::get<tp::INSERT_BYTES>(copy.patches[8]).offset, 16);
  EXPECT_EQ(std::get<tp::INSERT_BYTES>(copy.patches[8]).count, 4);
  EXPECT_EQ(std::get<tp::DELETE_BYTES>(copy.patches[9]).offset, -3);
  EXPECT_EQ(std::get<tp::DELETE_BYTES>(copy.patches[9]).count, 15);
  ASSERT_EQ(copy.conditions.size(), 3u);
  EXPECT_EQ(std::get<tp::IF>(copy.conditions[0]).pattern, "yes");
  EXPECT_EQ(std::get<tp::UNLESS>(copy.conditions[1]).pattern, "no");
  EXPECT_EQ(std::get<tp::IF_SIZE_IS>(copy.conditions[2]).size, 100);

  // A COPY_EXISTING without any file pair parses and leaves an empty list.
  const auto& empty_copy = std::get<tp::COPY>(actions[1].value);
  EXPECT_TRUE(empty_copy.from_game);
  EXPECT_TRUE(empty_copy.files.empty());
  EXPECT_EQ(std::get<tp::COMPILE>(actions[2].value).d_files,
            (std::vector<std::string>{"a.d", "b.d"}));
  EXPECT_EQ(std::get<tp::COMPILE>(actions[2].value).tra_files, (std::vector<std::string>{"a.tra"}));
  // USING belongs to the COMPILE it follows; the next COMPILE does not inherit its translation
  // files.
  EXPECT_TRUE(std::get<tp::COMPILE>(actions[3].value).tra_files.empty());
  EXPECT_EQ(std::get<tp::MKDIR>(actions[4].value).directories,
            (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(std::get<tp::REQUIRE_FILE>(actions[5].value).message, TlkString(TransString{1}));
  EXPECT_EQ(std::get<tp::FORBID_FILE>(actions[6].value).file, "g");
  EXPECT_EQ(std::get<tp::APPEND>(actions[7].value).text, "row");
  EXPECT_EQ(std::get<tp::APPEND>(actions[7].value).conditions.size(), 1u);
  // The column text is split at runs of blanks, and a lone $ stands for an empty cell: " a $  b "
  // gives "a", "" and "b".
  EXPECT_EQ(std::get<tp::APPEND_COL>(actions[8].value).items,
            (std::vector<std::string>{"a", "", "b"}));
  // A patch after two EXTEND actions attaches to the nearer one, so the first has none.
  EXPECT_TRUE(std::get<tp::EXTEND_TOP>(actions[9].value).patches.empty());
  EXPECT_EQ(std::get<tp::EXTEND_BOTTOM>(actions[10].value).file, "g.baf");
  EXPECT_EQ(std::get<tp::EXTEND_BOTTOM>(actions[10].value).patches.size(), 1u);
  EXPECT_EQ(std::get<tp::AT_INTERACTIVE_UNINSTALL>(actions[14].value).command, "c4");
  EXPECT_EQ(std::get<tp::ADD_MUSIC>(actions[15].value).file, "song.mus");
  EXPECT_EQ(std::get<tp::STRING_SET>(actions[16].value).old_text, "old");
  EXPECT_EQ(std::get<tp::PRINT>(actions[18].value).message, TlkString(TlkIndex{7}));
}

TEST(Tp2Grammar, AddKitFillsTheFieldsInRecordOrder) {
  auto actions = component_actions(
      "ADD_KIT a1 a2 ~a 3~ a4 a5 a6 a7 a8 a9 a10 ~a 11~ a12 a13 ~ x $ y ~ "
      "SAY ~lower~ SAY ~Mixed~ SAY @3");
  const KitDefinition& kit = std::get<tp::ADD_KIT>(actions.at(0).value).kit;
  // The arguments follow the record's fields except for one swap: the eighth, a8, goes to alignmnt
  // and the ninth, a9, to dualclas. That is why a9 stands before a8 in the expected list.
  EXPECT_EQ((std::vector<std::string>{kit.kit_name, kit.clasweap, kit.weapprof, kit.abclasrq,
                                      kit.abclsmod, kit.abdcdsrq, kit.abdcscrq, kit.dualclas,
                                      kit.alignmnt, kit.ability_file, kit.class_tables,
                                      kit.kitlist_tail, kit.abbreviation}),
            (std::vector<std::string>{"a1", "a2", "a 3", "a4", "a5", "a6", "a7", "a9", "a8", "a10",
                                      "a 11", "a12", "a13"}));
  // This argument is split like the APPEND_COL text, with $ as an empty entry.
  EXPECT_EQ(kit.stweap_25, (std::vector<std::string>{"x", "", "y"}));
  EXPECT_EQ(std::get<LocalString>(kit.lower_name).male_text(), "lower");
  EXPECT_EQ(std::get<LocalString>(kit.mixed_name).male_text(), "Mixed");
  EXPECT_EQ(kit.help_text, TlkString(TransString{3}));
}

// The condition is what stands between ACTION_IF and THEN; the tree is what show must print for
// it.
struct PredicateCase {
  std::string condition;
  std::string tree;
};

class Predicates : public ::testing::TestWithParam<PredicateCase> {};

TEST_P(Predicates, GroupByPrecedence) {
  auto actions = component_actions("ACTION_IF " + GetParam().condition + " THEN BEGIN END");
  const auto& action_if = std::get<tp::ACTION_IF>(actions.at(0).value);
  EXPECT_EQ(show(*action_if.condition), GetParam().tree);
}

// In this form OR binds tighter than AND, the reverse of most languages: a AND b OR c gives AND(a,
// OR(b, c)). Equal operators group to the left, NOT takes just the next predicate, and parentheses
// override both.
INSTANTIATE_TEST_SUITE_P(
    Cases, Predicates,
    ::testing::Values(
        PredicateCase{"FILE_EXISTS ~a~ AND FILE_EXISTS ~b~ OR FILE_EXISTS ~c~", "AND(a, OR(b, c))"},
        PredicateCase{"FILE_EXISTS a OR FILE_EXISTS b AND FILE_EXISTS c", "AND(OR(a, b), c)"},
        PredicateCase{"NOT FILE_EXISTS ~a~ OR FILE_EXISTS ~b~", "OR(NOT a, b)"},
        PredicateCase{"FILE_EXISTS a AND FILE_EXISTS b AND FILE_EXISTS c", "AND(AND(a, b), c)"},
        PredicateCase{"FILE_EXISTS a OR FILE_EXISTS b OR FILE_EXISTS c", "OR(OR(a, b), c)"},
        PredicateCase{"NOT (FILE_EXISTS a AND FILE_EXISTS b)", "NOT AND(a, b)"},
        PredicateCase{"FILE_EXISTS a OR (FILE_EXISTS b AND NOT NOT FILE_EXISTS c)",
                      "OR(a, AND(b, NOT NOT c))"},
        PredicateCase{"FILE_EXISTS_IN_GAME ~x.itm~ AND FILE_SIZE f 0x20 OR FILE_CONTAINS g ~p.*~",
                      "AND(game:x.itm, OR(size:f=32, contains:g~p.*))"}));

TEST(Tp2Grammar, ActionIfWithAndWithoutElse) {
  auto actions = component_actions(
      "ACTION_IF FILE_EXISTS a THEN BEGIN PRINT ~1~ ACTION_IF FILE_EXISTS b THEN BEGIN END "
      "ELSE BEGIN PRINT ~2~ PRINT ~3~ END END MKDIR x");
  ASSERT_EQ(actions.size(), 2u);
  const auto& outer = std::get<tp::ACTION_IF>(actions[0].value);
  // The ELSE goes to the nearest ACTION_IF, whose block has just ended, so the outer one has no
  // else part and the final MKDIR is its sibling.
  EXPECT_TRUE(outer.else_actions.empty());
  ASSERT_EQ(outer.then_actions.size(), 2u);
  const auto& inner = std::get<tp::ACTION_IF>(outer.then_actions[1].value);
  EXPECT_TRUE(inner.then_actions.empty());
  EXPECT_EQ(inner.else_actions.size(), 2u);
}

std::string repeated(const std::string& part, int count) {
  std::string text;
  // The count must not be negative: converted to unsigned for this product, it would ask reserve
  // for a huge size.
  text.reserve(part.size() * count);
  for (int i = 0; i < count; ++i) text += part;
  return text;
}

TEST(Tp2Grammar, DeepParenthesesParse) {
  const int depth = 100000;
  auto actions = component_actions("ACTION_IF " + repeated("(", depth) + "FILE_EXISTS a" +
                                   repeated(")", depth) + " THEN BEGIN END");
  // Parentheses leave no nodes in the tree, so show meets a single leaf here and does not recurse
  // 100000 times.
  EXPECT_EQ(show(*std::get<tp::ACTION_IF>(actions.at(0).value).condition), "a");
}

TEST(Tp2Grammar, NestingUpToTheLimitParses) {
  const int depth = k_max_nesting;
  auto actions = component_actions(repeated("ACTION_IF FILE_EXISTS a THEN BEGIN ", depth) +
                                   repeated("END ", depth));
  const TpAction* action = &actions.at(0);
  // The outermost action is level 1, so depth - 1 steps reach the innermost one, whose block must
  // be empty.
  for (int level = 1; level < depth; ++level) {
    action = &std::get<tp::ACTION_IF>(action->value).then_actions.at(0);
  }
  EXPECT_TRUE(std::get<tp::ACTION_IF>(action->value).then_actions.empty());

  // One NOT fewer than the limit, because the FILE_EXISTS at the end is a level of the tree too.
  auto chain = component_actions("ACTION_IF " + repeated("NOT ", depth - 1) +
                                 "FILE_EXISTS a THEN BEGIN END");
  EXPECT_EQ(chain.size(), 1u);
}

TEST(Tp2Grammar, NestingBeyondTheLimitFailsCleanly) {
  const std::string message = "\tnesting deeper than 1000 levels\n";
  const int depth = 100000;
  // Four ways to build a deep tree: blocks in THEN, blocks in ELSE, a row of NOTs, and a flat
  // chain of ANDs. The chain nests nothing in the source, but grouping to the left makes a tree as
  // deep as the chain is long.
  for (const std::string& actions :
       {repeated("ACTION_IF FILE_EXISTS a THEN BEGIN ", depth) + repeated("END ", depth),
        repeated("ACTION_IF FILE_EXISTS a THEN BEGIN END ELSE BEGIN ", depth) +
            repeated("END ", depth),
        "ACTION_IF " + repeated("NOT ", depth) + "FILE_EXISTS a THEN BEGIN END",
        "ACTION_IF FILE_EXISTS a" + repeated(" AND FILE_EXISTS a", depth) + " THEN BEGIN END"}) {
    std::string out = failure(k_header + "BEGIN ~c~ " + actions);
    // Just the end of the output is compared, since the position before it differs from case to
    // case. Without this size check the subtraction below could wrap around and make substr throw.
    ASSERT_GE(out.size(), message.size());
    EXPECT_EQ(out.substr(out.size() - message.size()), message);
  }
}

// The limits hold as soon as the nesting gets too deep, before the rest of the file is read
// (the "." after the open parts would be a lexer error), so the parser's stack stays small.
TEST(Tp2Grammar, DeepOpenPredicatesFailBeforeTheirEnd) {
  struct Case {
    std::string predicate;
    std::string message;
  };
  // Plain parentheses have the far higher limit of 100000. Parentheses between NOTs do not reset
  // the count of NOTs, so the third case fails at 1000 like the second.
  for (const Case& c :
       {Case{repeated("(", k_max_open_blocks + 1), "\tnesting deeper than 100000 levels\n"},
        Case{repeated("NOT ", k_max_nesting + 1), "\tnesting deeper than 1000 levels\n"},
        Case{repeated("NOT (", k_max_nesting + 1), "\tnesting deeper than 1000 levels\n"}}) {
    std::string out = failure(k_header + "BEGIN ~c~ ACTION_IF " + c.predicate + " .");
    // The output is cut to 200 characters to keep a failing test readable.
    EXPECT_EQ(out.find("LEXER ERROR"), std::string::npos) << out.substr(0, 200);
    ASSERT_GE(out.size(), c.message.size());
    EXPECT_EQ(out.substr(out.size() - c.message.size()), c.message);
  }
}

}  // namespace
}  // namespace tazel
