// The .D grammar: the values built, the current dialogue, SAY chains, nested blocks, nested
// parses and errors.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "lang/grammar_context.h"
#include "lang/grammar_support.h"
#include "lang/lexer.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// Gives the tests a parser call with fixed settings. GoogleTest builds a new fixture for each
// test, so generated chain labels never carry over from one test to another.
class DGrammar : public ::testing::Test {
 protected:
  // The name "t.d" is what the expected error messages show in brackets. Without hooks the texts
  // stay as they were written, so @4 is still @4 in the result.
  std::vector<DAction> parse(const std::string& text, const TextHooks& hooks = {}) {
    return parse_d("t.d", text, chain_labels, hooks);
  }

  // Parses text that must fail and returns what was printed.
  std::string failure(const std::string& text) {
    ::testing::internal::CaptureStdout();
    // EXPECT_THROW notes a missing exception but goes on, so the capture below is ended in either
    // case. A capture left open would break the next CaptureStdout.
    EXPECT_THROW(parse(text), ParseError);
    return ::testing::internal::GetCapturedStdout();
  }

  // Passed by reference to parse_d and shared by the parses of one test, including a parse started
  // from inside a hook.
  ChainLabels chain_labels;
};

// The show overloads turn parsed values into one compact text, so a case can compare a whole
// result with a single string. For texts, # marks a string index, @ a translation number, and
// tildes a literal with its sound in brackets.
std::string show(const TlkString& text) {
  if (const auto* index = std::get_if<TlkIndex>(&text)) return "#" + std::to_string(index->strref);
  if (const auto* trans = std::get_if<TransString>(&text))
    return "@" + std::to_string(trans->number);
  // The remaining alternative is a literal. std::get throws if the variant ever holds something
  // else, so a new kind of text needs its own branch above.
  const auto& local = std::get<LocalString>(text);
  std::string out = fmt::format("~{}~", local.male_text());
  if (!local.male_sound().empty()) out += fmt::format("[{}]", local.male_sound());
  // A literal written without a female version holds the male text and sound twice, so the female
  // half is printed only when it differs. ~m~ [S] shows as ~m~[S], while ~m~ [MS] ~f~ [FS] shows
  // as ~m~[MS]~f~[FS].
  if (local.female_text() != local.male_text() || local.female_sound() != local.male_sound()) {
    out += fmt::format("~{}~", local.female_text());
    if (!local.female_sound().empty()) out += fmt::format("[{}]", local.female_sound());
  }
  return out;
}

// A target in a dialogue shows as ->DIALOGUE:label. The dialogue is printed as stored, which lets
// the cases see whether the parser upper-cased it: BEGIN d with GOTO b gives ->D:b, but COPY_TRANS
// ~bar~ 7 gives bar:7.
std::string show(const NextTarget& next) {
  if (std::holds_alternative<Exit>(next)) return "EXIT";
  if (const auto* symbolic = std::get_if<Symbolic>(&next)) {
    return "->" + symbolic->dialogue + ":" + symbolic->label;
  }
  // CopyTime is the only difference between COPY_TRANS and COPY_TRANS_LATE in the parsed value, so
  // it picks the word printed.
  const auto& copy = std::get<CopyTrans>(next);
  return std::string(copy.time == CopyTime::AfterActions ? "COPY_TRANS_LATE " : "COPY_TRANS ") +
         copy.dialogue + ":" + copy.label;
}

// Prints the parts in a fixed order, whatever order the source had. REPLY, DO, JOURNAL, FLAGS and
// a second REPLY come out as one reply, the later one, followed by the action, the journal and the
// flags.
std::string show(const Transition& t) {
  std::string out = "{";
  if (t.trigger) out += "if " + *t.trigger + " ";
  if (t.reply) out += "reply " + show(*t.reply) + " ";
  if (t.action) out += "do " + *t.action + " ";
  if (t.journal) out += "journal " + show(*t.journal) + " ";
  // Zero flags are left out, so the output cannot tell a written FLAGS 0 from no FLAGS at all.
  if (t.flags != 0) out += "flags " + std::to_string(t.flags) + " ";
  return out + show(t.next) + "}";
}

std::string show(const DialogueState& state) {
  std::string out = state.label + ":";
  // A state's trigger is a plain string, where empty means none, unlike the optional trigger of a
  // transition.
  if (!state.trigger.empty()) out += " if " + state.trigger;
  // The weight is optional, so a weight of 0 would still be printed and only a state without one
  // shows nothing.
  if (state.weight) out += " weight " + std::to_string(*state.weight);
  out += " " + show(state.say);
  for (const auto& t : state.transitions) out += " " + show(*t);
  return out;
}

// Brackets mark where one state ends and the next begins, and an empty list gives an empty string.
std::string show(const std::vector<StatePtr>& states) {
  std::string out;
  for (const auto& state : states) out += "[" + show(*state) + "]";
  return out;
}

// Each line starts with a blank, so callers append the result directly. A question mark before the
// speaker means the line applies only if the speaker exists; one after the speaker introduces the
// line's condition. ?Y:~a~ is thus an IF_FILE_EXISTS line and X?c:~a~ a line with condition c.
std::string show(const std::vector<ChainLine>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += " " + std::string(line.presence == LinePresence::IfSpeakerExists ? "?" : "") +
           line.speaker + (line.trigger ? "?" + *line.trigger : "") + ":" + show(line.text);
    // The action follows the text after an exclamation mark: ~a~ DO ~A()~ gives ~a~!A().
    if (line.action) out += "!" + *line.action;
  }
  return out;
}

// An ending is either a plain exit to a dialogue and label, as in END y m, or a list of
// transitions. The braces around each transition keep the two apart in the output: " Y m" against
// " {EXIT}".
std::string show(const ChainEnding& ending) {
  if (const auto* exit = std::get_if<ChainExit>(&ending))
    return " " + exit->name + " " + exit->label;
  std::string out;
  for (const auto& t : std::get<std::vector<TransitionPtr>>(ending)) out += " " + show(*t);
  return out;
}

// Starts with a blank of its own, so an action without a filter leaves no trailing blank behind.
std::string show(const std::optional<TextFilter>& filter) {
  if (!filter) return "";
  return (filter->kind == FilterKind::If ? " IF " : " UNLESS ") + filter->pattern;
}

// Takes the base class of the actions that choose states and transitions, which lets the action
// printer call show(a) on those types directly. An empty list prints as [ ], so BEGIN END for the
// transitions stays visible in the expected text.
std::string show(const d::StatesAndTransitions& chosen) {
  std::string out = chosen.name + " [";
  for (const auto& label : chosen.labels) out += " " + label;
  out += " ] [";
  for (std::int32_t number : chosen.transitions) out += " " + std::to_string(number);
  return out + " ]";
}

std::string show(const TransitionChange& change) {
  // A dash stands for an absent value, the change that removes the part. REPLY ~@5~ prints reply
  // @5, while SOLVED_JOURNAL ~~ prints journal - 256.
  auto text = [](const auto& value) { return value ? show(*value) : std::string("-"); };
  auto script = [](const auto& value) { return value ? *value : std::string("-"); };
  // The visitor has no fallback after its branches, so a new alternative of TransitionChange needs
  // a branch of its own here.
  return std::visit(
      [&](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, alter::Trigger>) return "trigger " + script(c.text);
        if constexpr (std::is_same_v<C, alter::Action>) return "action " + script(c.text);
        if constexpr (std::is_same_v<C, alter::Reply>) return "reply " + text(c.text);
        // The number tells the three journal fields apart: 0 for JOURNAL, 256 for SOLVED_JOURNAL
        // and 64 for UNSOLVED_JOURNAL in the ALTER_TRANS case.
        if constexpr (std::is_same_v<C, alter::Journal>)
          return "journal " + text(c.text) + " " + std::to_string(c.kind_flag);
        if constexpr (std::is_same_v<C, alter::Epilogue>) return "epilogue " + show(c.next);
        if constexpr (std::is_same_v<C, alter::Flags>) return "flags " + std::to_string(c.flags);
      },
      change);
}

// One line per action.
std::string show(const std::vector<DAction>& actions) {
  std::string out;
  for (const DAction& action : actions) {
    // Branches are chosen by type at compile time, so each one may use members that other actions
    // lack. An action type without a branch prints only its line break, which then shows up as an
    // empty line in a failing comparison.
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, d::BEGIN>) {
            // The blank after the flags is printed even when no states follow, which is why the
            // expected texts contain "BEGIN FOO 0 " with a blank at the end.
            out += "BEGIN " + a.dialogue.name + " " + std::to_string(a.dialogue.flags) + " " +
                   show(a.dialogue.states);
          } else if constexpr (std::is_same_v<A, d::APPEND> || std::is_same_v<A, d::REPLACE>) {
            out += std::string(std::is_same_v<A, d::APPEND> ? "APPEND " : "REPLACE ") + a.name +
                   " " + show(a.states);
          } else if constexpr (std::is_same_v<A, d::EXTEND_BOTTOM> ||
                               std::is_same_v<A, d::EXTEND_TOP>) {
            // The spelling EXTEND has no type of its own and comes out as EXTEND_BOTTOM.
            out +=
                std::string(std::is_same_v<A, d::EXTEND_TOP> ? "EXTEND_TOP " : "EXTEND_BOTTOM ") +
                a.name;
            for (const auto& label : a.labels) out += " " + label;
            // The position is always printed: a source with #3 shows #3, and one without a
            // position shows #0.
            out += " #" + std::to_string(a.position);
            for (const auto& t : a.transitions) out += " " + show(*t);
          } else if constexpr (std::is_same_v<A, d::REPLACE_SAY>) {
            // The name is printed as stored, and for REPLACE_SAY the parser keeps the written
            // case: ~dlg~ stays dlg, while the trigger actions below show DLG.
            out += "REPLACE_SAY " + a.name + " " + a.label + " " + show(a.text);
          } else if constexpr (std::is_base_of_v<d::LabelsAndTrigger, A>) {
            // Three actions share this branch through their base class. The last name is the
            // fallback, so another type derived from LabelsAndTrigger would be printed as
            // REPLACE_STATE_TRIGGER unless it is named here.
            out += std::is_same_v<A, d::ADD_TRANS_TRIGGER>   ? "ADD_TRANS_TRIGGER "
                   : std::is_same_v<A, d::ADD_STATE_TRIGGER> ? "ADD_STATE_TRIGGER "
                                                             : "REPLACE_STATE_TRIGGER ";
            out += a.name + " " + a.label;
            for (const auto& label : a.more_labels) out += " " + label;
            out += " trigger " + a.trigger;
            // Only ADD_TRANS_TRIGGER needs a transitions member, because this loop is dropped for
            // the other two types. Each number gets its own DO, so DO 1 3 prints as DO 1 DO 3.
            if constexpr (std::is_same_v<A, d::ADD_TRANS_TRIGGER>)
              for (std::int32_t number : a.transitions) out += " DO " + std::to_string(number);
            out += show(a.filter);
          } else if constexpr (std::is_same_v<A, d::SET_WEIGHT>) {
            out += "SET_WEIGHT " + a.name + " " + a.label + " " + std::to_string(a.weight) +
                   show(a.filter);
          } else if constexpr (std::is_same_v<A, d::CHAIN2>) {
            out += "CHAIN2 " + a.name + " " + a.label;
            // Here a line is just a pair of speaker and text, with no condition or action, unlike
            // the ChainLine of the later chain forms.
            for (const auto& [speaker, text] : a.lines) out += " " + speaker + ":" + show(text);
            out += " END " + a.exit_name + " " + a.exit_label;
          } else if constexpr (std::is_same_v<A, d::REPLACE_ACTION_TEXT> ||
                               std::is_same_v<A, d::REPLACE_TRIGGER_TEXT>) {
            out += std::string(std::is_same_v<A, d::REPLACE_ACTION_TEXT> ? "R_A_T " : "R_T_T ") +
                   a.name + " " + a.from + " " + a.to;
          } else if constexpr (std::is_same_v<A, d::CHAIN3>) {
            out += "CHAIN3 " + a.name + " " + a.label;
            // The entry condition is a plain string, with empty meaning none, and the weight is
            // optional, as in a state.
            if (!a.trigger.empty()) out += " if " + a.trigger;
            if (a.weight) out += " weight " + std::to_string(*a.weight);
            out += show(a.lines) + " END" + show(a.ending);
          } else if constexpr (std::is_same_v<A, d::INTERJECT>) {
            out += "INTERJECT " + a.name + " " + a.label + " " + a.variable + show(a.lines) +
                   " END" + show(a.ending);
          } else if constexpr (std::is_same_v<A, d::INTERJECT_COPY_TRANS>) {
            // The parsed value keeps only which lines count as entries, not the spelling used.
            // I_C_T2 therefore prints as I_C_T, and the forms ending in 4 print as I_C_T3.
            out += a.entries == InterjectEntries::FirstLine ? "I_C_T " : "I_C_T3 ";
            out += a.name + " " + a.label + " " + a.variable + show(a.lines) + " END";
            // The parser supplies a transition even when the source writes none: I_C_T ~x~ 1 with
            // a bare END gives {COPY_TRANS X:1}, naming the state interjected into.
            for (const auto& t : a.final_transitions) out += " " + show(*t);
          } else if constexpr (std::is_same_v<A, d::ADD_TRANS_ACTION>) {
            out += "ADD_TRANS_ACTION " + show(a) + " " + a.action + show(a.filter);
          } else if constexpr (std::is_same_v<A, d::REPLACE_TRANS_ACTION> ||
                               std::is_same_v<A, d::REPLACE_TRANS_TRIGGER>) {
            out += std::is_same_v<A, d::REPLACE_TRANS_ACTION> ? "REPLACE_TRANS_ACTION "
                                                              : "REPLACE_TRANS_TRIGGER ";
            out += show(a) + " " + a.from + " " + a.to + show(a.filter);
          } else if constexpr (std::is_same_v<A, d::ALTER_TRANS>) {
            out += "ALTER_TRANS " + show(a);
            // Changes keep the order of the source and are not merged, so a second REPLY appears
            // as a second entry.
            for (const auto& change : a.changes) out += " {" + show(change) + "}";
          } else if constexpr (std::is_same_v<A, d::REPLACE_ACTION_TEXT_REGEXP> ||
                               std::is_same_v<A, d::REPLACE_TRIGGER_TEXT_REGEXP>) {
            out += std::is_same_v<A, d::REPLACE_ACTION_TEXT_REGEXP> ? "R_A_T_R " : "R_T_T_R ";
            out += a.name_pattern + " " + a.from + " " + a.to;
          }
        },
        action);
    out += "\n";
  }
  return out;
}

// The source to parse and the whole text that show must give for it, with one line for each
// action.
struct DCase {
  std::string source;
  std::string actions;
};

// Joins the fixture with the case parameter, so that every case runs as a test of its own with
// fresh chain labels.
class DActions : public DGrammar, public ::testing::WithParamInterface<DCase> {};

// The source is added to a failure, because the numbered names of the cases do not tell which one
// broke.
TEST_P(DActions, BuildTheValues) {
  EXPECT_EQ(show(parse(GetParam().source)), GetParam().actions) << GetParam().source;
}

// Cases often hold several actions at once, so they also check where one ends and the next begins.
// Numbers may be hexadecimal: FLAGS 0x200 prints as 512. For the journal flags, SOLVED_JOURNAL
// alone gives 256, UNSOLVED_JOURNAL followed by FLAGS 1 leaves 1, and FLAGS 1 followed by
// SOLVED_JOURNAL gives 1 + 256 = 257. In the BRANCH case the conditions are joined with \r\n, so z
// with its own ~c~ under ~B()~ gets B()\r\nc.
INSTANTIATE_TEST_SUITE_P(
    Cases, DActions,
    ::testing::Values(
        DCase{"", ""}, DCase{"/* only */ // comments\n", ""},
        DCase{"BEGIN ~foo~", "BEGIN FOO 0 \n"}, DCase{"BEGIN ~foo~ 1", "BEGIN FOO 1 \n"},
        DCase{"BEGIN foo 0x10 BEGIN bar", "BEGIN FOO 16 \nBEGIN BAR 0 \n"},
        DCase{"BEGIN ~d~ IF ~~ THEN BEGIN a SAY ~Hi~ IF ~~ THEN EXIT END",
              "BEGIN D 0 [a: ~Hi~ {EXIT}]\n"},
        // THEN and BEGIN are optional in states and transitions.
        DCase{"BEGIN ~d~ IF ~t~ a SAY ~Hi~ IF ~c~ EXIT END",
              "BEGIN D 0 [a: if t ~Hi~ {if c EXIT}]\n"},
        DCase{"BEGIN ~d~ IF WEIGHT #3 ~t~ a SAY #12 END IF ~~ b SAY @4 END",
              "BEGIN D 0 [a: if t weight 3 #12][b: @4]\n"},
        DCase{"BEGIN ~d~ IF ~~ a SAY ~m~ [MS] ~f~ [FS] END BEGIN ~x~",
              "BEGIN D 0 [a: ~m~[MS]~f~[FS]]\nBEGIN X 0 \n"},
        DCase{"BEGIN d IF ~~ a SAY ~m~ ~f~ END", "BEGIN D 0 [a: ~m~~f~]\n"},
        DCase{"BEGIN d IF ~~ a SAY ~Hi~ IF ~~ REPLY ~r1~ DO ~act~ JOURNAL ~j~ FLAGS 0x200 "
              "REPLY ~r2~ GOTO b IF ~~ EXTERN ~foo~ 3 COPY_TRANS ~bar~ 7 END",
              "BEGIN D 0 [a: ~Hi~ {reply ~r2~ do act journal ~j~ flags 512 ->D:b} {->FOO:3} "
              "{COPY_TRANS bar:7}]\n"},
        DCase{"APPEND ~bar~ IF ~~ a SAY ~x~ IF ~~ GOTO 3 END END",
              "APPEND BAR [a: ~x~ {->BAR:3}]\n"},
        DCase{"REPLACE ~bar~ IF ~~ 4 SAY ~x~ END END", "REPLACE BAR [4: ~x~]\n"},
        DCase{"EXTEND_BOTTOM ~x~ END", "EXTEND_BOTTOM X #0\n"},
        DCase{"EXTEND_TOP ~x~ 1 2 #3 IF ~~ GOTO 9 COPY_TRANS y 1 END",
              "EXTEND_TOP X 1 2 #3 {->X:9} {COPY_TRANS y:1}\n"},
        DCase{"EXTEND ~x~ 1 IF ~~ EXIT END", "EXTEND_BOTTOM X 1 #0 {EXIT}\n"},
        DCase{"REPLACE_SAY ~dlg~ 3 ~new~", "REPLACE_SAY dlg 3 ~new~\n"},
        DCase{"A_T_T ~dlg~ 1 ~t~ 2 3 R_S_T dlg 4 ~u~ ADD_STATE_TRIGGER dlg 5 ~v~",
              "ADD_TRANS_TRIGGER DLG 1 2 3 trigger t\nREPLACE_STATE_TRIGGER DLG 4 trigger u\n"
              "ADD_STATE_TRIGGER DLG 5 trigger v\n"},
        DCase{"SET_WEIGHT dlg 3 #-2", "SET_WEIGHT dlg 3 -2\n"},
        DCase{"R_A_T ~dlg~ ~a~ ~b~ REPLACE_TRIGGER_TEXT dlg ~c~ ~d~",
              "R_A_T DLG a b\nR_T_T DLG c d\n"},
        DCase{"CHAIN ~x~ l ~t~ END ~y~ m", "CHAIN3 X l X:~t~ END Y m\n"},
        DCase{"CHAIN3 ~x~ l IF ~c~ THEN ~a~ = ~b~ == ~y~ ~c~ = IF ~d~ THEN ~e~ == z ~f~ END y m",
              "CHAIN3 X l X?c:~a~ X:~b~ Y:~c~ Y?d:~e~ Z:~f~ END Y m\n"},
        DCase{"INTERJECT ~x~ 1 Var == ~a~ ~t~ == b ~u~ END ~c~ 2",
              "INTERJECT X 1 Var A:~t~ B:~u~ END C 2\n"},
        DCase{"INTERJECT ~x~ 1 Var END c 2", "INTERJECT X 1 Var END C 2\n"},
        DCase{"I_C_T ~x~ 1 Var == ~a~ ~t~ END", "I_C_T X 1 Var A:~t~ END {COPY_TRANS X:1}\n"},
        // Short transitions, "+ label" targets, and names with dots and exclamation marks.
        DCase{"APPEND ~B!GavJ~ IF ~~ ft1.3 SAY ~x~ + ~c~ + ~r~ DO ~act~ + b.c ++ ~m~ ~f~ GOTO b "
              "+ ~~ + @1 REPLY ~r2~ EXTERN B!GavJ BGavLan1.15 IF ~~ GOTO b.c END END",
              "APPEND B!GAVJ [ft1.3: ~x~ {if c reply ~r~ do act ->B!GAVJ:b.c} "
              "{reply ~m~~f~ ->B!GAVJ:b} {reply ~r2~ ->B!GAVJ:BGavLan1.15} {->B!GAVJ:b.c}]\n"},
        DCase{"EXTEND ~x~ 1 + ~t~ + ~r~ + 5 ++ ~s~ EXIT END",
              "EXTEND_BOTTOM X 1 #0 {if t reply ~r~ ->X:5} {reply ~s~ EXIT}\n"},
        // The journal kinds set their flag; FLAGS written later overwrites it.
        DCase{"BEGIN d IF ~~ a SAY ~x~ IF ~~ SOLVED_JOURNAL ~s~ EXIT "
              "++ ~r~ UNSOLVED_JOURNAL @2 FLAGS 1 EXIT IF ~~ FLAGS 1 SOLVED_JOURNAL #4 EXIT END",
              "BEGIN D 0 [a: ~x~ {journal ~s~ flags 256 EXIT} {reply ~r~ journal @2 flags 1 EXIT} "
              "{journal #4 flags 257 EXIT}]\n"},
        // Chains with an entry condition, line breaks anywhere between the words.
        DCase{"CHAIN IF ~t~ THEN ~x~ l ~a~ END ~y~ m", "CHAIN3 X l if t X:~a~ END Y m\n"},
        DCase{"CHAIN\nIF\nWEIGHT\n#-2\n~t~\nTHEN\nx\nl\n~a~\nEXTERN\ny\nm",
              "CHAIN3 X l if t weight -2 X:~a~ END Y m\n"},
        // Chain endings and actions on chain lines.
        DCase{"CHAIN3 ~x~ l ~a~ DO ~A()~ = IF ~c~ THEN ~b~ DO ~B()~ == y ~c~ EXIT",
              "CHAIN3 X l X:~a~!A() X?c:~b~!B() Y:~c~ END {EXIT}\n"},
        DCase{"CHAIN x l ~a~ COPY_TRANS bar 3", "CHAIN3 X l X:~a~ END {COPY_TRANS bar:3}\n"},
        DCase{"CHAIN x l ~a~ == y ~b~ END IF ~~ THEN DO ~D()~ EXIT ++ ~r~ + l.2 "
              "+ ~t~ + ~s~ EXTERN z 1 COPY_TRANS q 4 BEGIN e",
              "CHAIN3 X l X:~a~ Y:~b~ END {do D() EXIT} {reply ~r~ ->X:l.2} "
              "{if t reply ~s~ ->Z:1} {COPY_TRANS q:4}\nBEGIN E 0 \n"},
        DCase{"INTERJECT x 1 V == y ~a~ DO ~A()~ END z 2 I_C_T x 2 W == y ~b~ DO ~B()~ END",
              "INTERJECT X 1 V Y:~a~!A() END Z 2\nI_C_T X 2 W Y:~b~!B() END {COPY_TRANS X:2}\n"},
        // The later INTERJECT_COPY_TRANS forms and their short spellings.
        DCase{"I_C_T2 x 1 V == a ~t~ END INTERJECT_COPY_TRANS2 x 1 V == a ~t~ END "
              "I_C_T3 x 2 W == a IF ~c~ ~u~ END INTERJECT_COPY_TRANS3 x 2 W == a ~u~ END "
              "INTERJECT_COPY_TRANS4 x 3 Z == a ~v~ END I_C_T4 x 4 Y == a ~w~ END",
              "I_C_T X 1 V A:~t~ END {COPY_TRANS X:1}\nI_C_T X 1 V A:~t~ END {COPY_TRANS X:1}\n"
              "I_C_T3 X 2 W A?c:~u~ END {COPY_TRANS X:2}\nI_C_T3 X 2 W A:~u~ END {COPY_TRANS X:2}\n"
              "I_C_T3 X 3 Z A:~v~ END {COPY_TRANS X:3}\nI_C_T3 X 4 Y A:~w~ END {COPY_TRANS X:4}\n"},
        // A chain line's condition needs no THEN; INTERJECT ends as a chain does.
        DCase{"CHAIN3 x l IF ~c~ ~t~ == y IF ~d~ @2 DO ~A()~ END y m",
              "CHAIN3 X l X?c:~t~ Y?d:@2!A() END Y m\n"},
        DCase{
            "INTERJECT x 1 V == y ~a~ END ++ ~r~ EXTERN z 2 IF ~~ GOTO 3 "
            "INTERJECT x 2 W == y ~b~ EXIT INTERJECT x 3 U == y ~c~ COPY_TRANS_LATE q 1",
            "INTERJECT X 1 V Y:~a~ END {reply ~r~ ->Z:2} {->X:3}\n"
            "INTERJECT X 2 W Y:~b~ END {EXIT}\nINTERJECT X 3 U Y:~c~ END {COPY_TRANS_LATE q:1}\n"},
        // Segments of speakers the game may lack, and BRANCH conditions in front of the
        // lines' own, the outer one first.
        DCase{"I_C_T x 1 V == IF_FILE_EXISTS y ~a~ = ~b~ BRANCH ~B()~ BEGIN == z IF ~c~ ~d~ "
              "BRANCH ~O()~ BEGIN == w ~e~ END END == v ~f~ END",
              "I_C_T X 1 V ?Y:~a~ ?Y:~b~ Z?B()\r\nc:~d~ W?B()\r\nO():~e~ V:~f~ END "
              "{COPY_TRANS X:1}\n"},
        DCase{"EXTEND_BOTTOM x 1 COPY_TRANS_LATE y 2 END CHAIN x l ~a~ COPY_TRANS_LATE z 3",
              "EXTEND_BOTTOM X 1 #0 {COPY_TRANS_LATE y:2}\nCHAIN3 X l X:~a~ END "
              "{COPY_TRANS_LATE z:3}\n"},
        // The actions on chosen transitions, and the filters of the trigger actions.
        DCase{"ADD_TRANS_ACTION ~dlg~ BEGIN 1 a.b END BEGIN END ~X()~ "
              "ADD_TRANS_ACTION d BEGIN 2 END BEGIN 0 0x2 END ~Y()~ UNLESS ~Escape~",
              "ADD_TRANS_ACTION DLG [ 1 a.b ] [ ] X()\n"
              "ADD_TRANS_ACTION D [ 2 ] [ 0 2 ] Y() UNLESS Escape\n"},
        DCase{"A_T_T ~dlg~ 4 ~t~ DO 0 A_T_T d 1 ~u~ 2 DO 1 3 IF ~Global~ "
              "ADD_STATE_TRIGGER d 5 ~v~ UNLESS ~x~ R_S_T d 6 ~w~ IF ~y~ SET_WEIGHT d 7 #1 UNLESS "
              "~z~",
              "ADD_TRANS_TRIGGER DLG 4 trigger t DO 0\n"
              "ADD_TRANS_TRIGGER D 1 2 trigger u DO 1 DO 3 IF Global\n"
              "ADD_STATE_TRIGGER D 5 trigger v UNLESS x\n"
              "REPLACE_STATE_TRIGGER D 6 trigger w IF y\nSET_WEIGHT d 7 1 UNLESS z\n"},
        DCase{"REPLACE_TRANS_ACTION d BEGIN 1 END BEGIN END ~a\\.~ ~b~ UNLESS ~c~ "
              "REPLACE_TRANS_TRIGGER e BEGIN 2 3 END BEGIN 1 END ~x~ ~y~",
              "REPLACE_TRANS_ACTION D [ 1 ] [ ] a\\. b UNLESS c\n"
              "REPLACE_TRANS_TRIGGER E [ 2 3 ] [ 1 ] x y\n"},
        DCase{"ALTER_TRANS d BEGIN 1 END BEGIN 0 END BEGIN TRIGGER ~T()~ ~ACTION~ ~~ REPLY ~@5~ "
              "\"JOURNAL\" ~j~ SOLVED_JOURNAL ~~ unsolved_journal #3 EPILOGUE ~GOTO 4~ "
              "epilogue ~EXTERN \"foo\" 2~ Epilogue ~EXIT~ FLAGS ~0x100~ REPLY @6 FLAGS ~~ END",
              "ALTER_TRANS D [ 1 ] [ 0 ] {trigger T()} {action -} {reply @5} {journal ~j~ 0} "
              "{journal - 256} {journal #3 64} {epilogue ->D:4} {epilogue ->FOO:2} "
              "{epilogue EXIT} {flags 256} {reply @6} {flags 0}\n"},
        DCase{"REPLACE_ACTION_TEXT_REGEXP ~^x~ ~a~ ~b~ REPLACE_TRIGGER_TEXT_REGEXP y ~c~ ~d~",
              "R_A_T_R ^x a b\nR_T_T_R y c d\n"}));

// A state with three texts joined by "=" becomes three states that lead from one to the next.
TEST_F(DGrammar, SeveralSaysBecomeAChainOfStates) {
  auto actions = parse("BEGIN ~d~ IF WEIGHT #2 ~t~ a SAY ~a~ = ~b~ = ~c~ IF ~~ EXIT END");
  const auto& states = std::get<d::BEGIN>(actions.at(0)).dialogue.states;
  // Must stop the test when it fails, because the lines below index the second and third state.
  ASSERT_EQ(states.size(), 3u);
  // The labels of the added states are generated, so they are read from the result and put into
  // the expected text rather than fixed here.
  const std::string l2 = states[1]->label;
  const std::string l3 = states[2]->label;
  // The prefix is seven characters long, and what follows it is the number read on the next line.
  // The exact number is left open; only the step of one between neighbours is checked.
  EXPECT_EQ(l2.substr(0, 7), "!chain_");
  EXPECT_EQ(std::stoi(l3.substr(7)), std::stoi(l2.substr(7)) + 1);
  // The trigger and weight stay on the first state and the written transition moves to the last
  // one. The states before it get a single unconditional transition to their successor.
  EXPECT_EQ(show(states), "[a: if t weight 2 ~a~ {->D:" + l2 + "}][" + l2 + ": ~b~ {->D:" + l3 +
                              "}][" + l3 + ": ~c~ {EXIT}]");
}

// APPENDI and CHAIN2 are held back even when they stand between top-level actions. REPLACE_SAY is
// last in the source, yet it comes second here, ahead of both.
TEST_F(DGrammar, NestedBlocksFollowTheTopLevelActionsMostRecentFirst) {
  auto actions = parse(
      "BEGIN ~a~ IF ~~ s SAY ~x~ END "
      "APPENDI ~b~ IF ~~ t SAY ~y~ IF ~~ GOTO 1 END END "
      "CHAIN2 ~c~ x ~t1~ = ~t2~ == ~t3~ END ~d~ y "
      "REPLACE_SAY e 1 ~z~");
  // The third CHAIN2 line has speaker A because "==" switches to the current dialogue, set by
  // BEGIN ~a~, while "=" keeps the speaker. The APPENDI name stays b as written, both for the
  // action and for its GOTO target.
  EXPECT_EQ(show(actions),
            "BEGIN A 0 [s: ~x~]\n"
            "REPLACE_SAY e 1 ~z~\n"
            "CHAIN2 C x c:~t1~ c:~t2~ A:~t3~ END D y\n"
            "APPEND b [t: ~y~ {->b:1}]\n");
}

// Block c ends first, then the CHAIN2, then b. The result lists them in reverse after the
// top-level APPEND, so b comes before the blocks written inside it.
TEST_F(DGrammar, InnerBlockIsDeliveredBeforeItsOuterBlockAndRestoresTheUnit) {
  auto actions = parse(
      "APPEND ~a~ APPENDI ~b~ APPENDI ~c~ IF ~~ 1 SAY ~x~ END END "
      "IF ~~ 2 SAY ~y~ IF ~~ GOTO 5 END "
      "CHAIN2 e l ~t~ == ~u~ == ~v~ END f m END END");
  // State 2 comes after the end of block c, and its GOTO 5 leads to b:5, so the current dialogue
  // is b again. The CHAIN2 speakers alternate between e and that dialogue: e, b, e.
  EXPECT_EQ(show(actions),
            "APPEND A \n"
            "APPEND b [2: ~y~ {->b:5}]\n"
            "CHAIN2 E l e:~t~ b:~u~ e:~v~ END F m\n"
            "APPEND c [1: ~x~]\n");
}

// A parse run from inside another (here from a hook, as an included file would be) has its
// own current dialogue and position: the outer one goes on where it was.
TEST_F(DGrammar, ParsesNest) {
  std::vector<DAction> inner;
  TextHooks hooks;
  // The hook is called for SAY @1, while the outer state is still being read, so the inner parse
  // starts and finishes in the middle of the outer one.
  hooks.immediate_translation = [&](const TlkString&) -> TlkString {
    inner = parse_d("inner.d", "BEGIN inner IF ~~ c SAY ~i~ IF ~~ GOTO d END", chain_labels);
    return TlkIndex{7};
  };
  // The #7 is the hook's return value in place of @1. The target OUTER:b is read after the inner
  // parse has ended and would name INNER if the current dialogue had leaked.
  EXPECT_EQ(show(parse("BEGIN outer IF ~~ a SAY @1 IF ~~ GOTO b END", hooks)),
            "BEGIN OUTER 0 [a: #7 {->OUTER:b}]\n");
  EXPECT_EQ(show(inner), "BEGIN INNER 0 [c: ~i~ {->INNER:d}]\n");
  ::testing::internal::CaptureStdout();
  // The surplus END makes the outer parse fail after the hook has run. The message must name t.d
  // and columns 44-46, the place of that END in the outer text, and not a position in inner.d.
  EXPECT_THROW(parse("BEGIN outer IF ~~ a SAY @1 IF ~~ GOTO b END END", hooks), ParseError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[t.d] PARSE ERROR at line 1 column 44-46\nNear Text: END\n\tsyntax error\n");
}

// The two hooks see different texts: literals go to string_collector, translation numbers to
// immediate_translation.
TEST_F(DGrammar, TextsGoThroughTheHooks) {
  std::vector<LocalString> offered;
  TextHooks hooks;
  hooks.string_collector = [&](const LocalString& s) { offered.push_back(s); };
  hooks.immediate_translation = [](const TlkString& t) -> TlkString {
    // std::get throws for anything but a translation number, so a literal handed to this hook
    // would not go unnoticed. For @5 it returns index 5 + 1000 = 1005.
    return TlkIndex{std::get<TransString>(t).number + 1000};
  };
  auto actions = parse("BEGIN d IF ~~ a SAY ~m~ [S] IF ~~ REPLY @5 JOURNAL ~j~ EXIT END", hooks);
  const auto& state = *std::get<d::BEGIN>(actions.at(0)).dialogue.states.at(0);
  EXPECT_EQ(show(*state.transitions.at(0)), "{reply #1005 journal ~j~ EXIT}");
  // Two literals are offered, the SAY text and the journal; the reply @5 is not among them.
  ASSERT_EQ(offered.size(), 2u);
  // The male text and sound are filled in for the missing female ones before the collector sees
  // the string.
  EXPECT_EQ(offered[0], (LocalString{"m", "S", "m", "S"}));
  EXPECT_EQ(offered[1], (LocalString{"j", "", "j", ""}));
}

TEST_F(DGrammar, KeepsBytesOfTexts) {
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once. The other bytes are a line break and two values above 127.
  std::string text("\0\xff\n\x80", 4);
  auto actions = parse("REPLACE_SAY d 1 ~" + text + "~");
  EXPECT_EQ(std::get<LocalString>(std::get<d::REPLACE_SAY>(actions.at(0)).text).male_text(), text);
}

TEST_F(DGrammar, UpperCasesLatin1Names) {
  // Lower-case Latin-1 letters lie 0x20 above their capitals, so 0xe0 becomes 0xc0 and 0xfe
  // becomes 0xde. The division sign 0xf7 is no letter and must stay; subtracting 0x20 would turn
  // it into the multiplication sign 0xd7.
  auto actions = parse("BEGIN ~ab\xe0\xf7\xfe~");
  EXPECT_EQ(std::get<d::BEGIN>(actions.at(0)).dialogue.name, "AB\xc0\xf7\xde");
}

// A source that must fail and everything the parser prints for it, including the position and the
// text near it.
struct DErrorCase {
  std::string source;
  std::string message;
};

class DErrors : public DGrammar, public ::testing::WithParamInterface<DErrorCase> {};

// The complete output is compared, so a second message or a changed column fails the case as well.
TEST_P(DErrors, ReportTheParseError) {
  EXPECT_EQ(failure(GetParam().source), GetParam().message) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DErrors,
    ::testing::Values(
        DErrorCase{"BEGIN ~foo~ x",
                   "[t.d] PARSE ERROR at line 1 column 12-12\nNear Text: x\n\tNot An Integer\n"},
        DErrorCase{"BEGIN d IF ~~ a SAY ~x~ IF ~~ REPLY ~r~ END",
                   "[t.d] PARSE ERROR at line 1 column 40-42\nNear Text: END\n\tsyntax error\n"},
        DErrorCase{"BEGIN d IF ~~ a SAY ~x~ IF ~~ FLAGS 1x EXIT END",
                   "[t.d] PARSE ERROR at line 1 column 36-37\nNear Text: 1x\n\tNot An Integer\n"},
        DErrorCase{"APPEND x IF ~~ a SAY ~x~ END END IF ~~ b SAY ~y~ IF ~~ GOTO 1 END",
                   "[t.d] PARSE ERROR at line 1 column 33-34\nNear Text: IF\n\tsyntax error\n"},
        DErrorCase{"REPLACE_SAY d 1 ~a~ ADD_STATE_TRIGGER d 1 ~t~\n"
                   "APPEND a CHAIN2 c x ~t~ END d y END\n"
                   "ADD_STATE_TRIGGER d 1 ~t~\n"
                   "REPLACE_SAY d 1 ~b~ APPEND z IF ~~ 1 SAY ~x~ IF ~~ GOTO 3 END END "
                   "REPLACE_SAY d 1 ~b~ IF ~~ 1 SAY ~x~ IF ~~ GOTO 3 END",
                   "[t.d] PARSE ERROR at line 4 column 87-88\nNear Text: IF\n\tsyntax error\n"},
        // A keyword where a name belongs.
        DErrorCase{"BEGIN COPY",
                   "[t.d] PARSE ERROR at line 1 column 6-9\nNear Text: COPY\n\tsyntax error\n"},
        DErrorCase{"BEGIN d IF ~~ a SAY ~x~\n~y~\n= ~z~",
                   "[t.d] PARSE ERROR at line 3 column 3-5\nNear Text: \n\tsyntax error\n"},
        DErrorCase{
            "REPLACE_SAY d 1 ~multi\nline~ %",
            "[t.d] LEXER ERROR at line 2 column 6-6\nNear Text:  \n\tinvalid character [%]\n"},
        DErrorCase{"BEGIN d IF ~~ a SAY ~x~",
                   "[t.d] PARSE ERROR at line 1 column 20-22\nNear Text: \n\tsyntax error\n"},
        // A chain's entry condition needs THEN; a short reply needs its second "+"; END
        // ends a chain only with a target or transitions.
        DErrorCase{"CHAIN IF ~t~ x l ~a~ END y m",
                   "[t.d] PARSE ERROR at line 1 column 13-13\nNear Text: x\n\tsyntax error\n"},
        DErrorCase{"BEGIN d IF ~~ a SAY ~x~ + ~t~ ~r~ EXIT END",
                   "[t.d] PARSE ERROR at line 1 column 30-32\nNear Text: ~r~\n\tsyntax error\n"},
        DErrorCase{"CHAIN x l ~a~ END BEGIN y",
                   "[t.d] PARSE ERROR at line 1 column 18-22\nNear Text: BEGIN\n\tsyntax error\n"},
        // The later forms with a part missing.
        DErrorCase{"I_C_T2 ~foo~ 1\n== ~bar~ ~t~ END",
                   "[t.d] PARSE ERROR at line 2 column 1-2\nNear Text: ==\n\tsyntax error\n"},
        DErrorCase{"I_C_T3 ~foo~ 1 V == IF_FILE_EXISTS ~t~ END",
                   "[t.d] PARSE ERROR at line 1 column 39-41\nNear Text: END\n\tsyntax error\n"},
        DErrorCase{"INTERJECT x 1 V == y ~a~ END",
                   "[t.d] PARSE ERROR at line 1 column 25-27\nNear Text: \n\tsyntax error\n"},
        DErrorCase{"ADD_TRANS_ACTION BEGIN 0 END BEGIN END ~X()~",
                   "[t.d] PARSE ERROR at line 1 column 17-21\nNear Text: BEGIN\n\tsyntax error\n"},
        DErrorCase{"ADD_TRANS_ACTION ~foo~ BEGIN 0 END ~X()~",
                   "[t.d] PARSE ERROR at line 1 column 35-39\nNear Text: ~X()~\n\tsyntax error\n"},
        DErrorCase{"REPLACE_TRANS_TRIGGER ~foo~ BEGIN 0 END BEGIN END ~x~ BEGIN",
                   "[t.d] PARSE ERROR at line 1 column 54-58\nNear Text: BEGIN\n\tsyntax error\n"},
        DErrorCase{"A_T_T d 1 ~t~ DO IF ~x~",
                   "[t.d] PARSE ERROR at line 1 column 17-18\nNear Text: IF\n\tsyntax error\n"},
        DErrorCase{"BEGIN d\nBRANCH ~c~ BEGIN == x ~t~ END",
                   "[t.d] PARSE ERROR at line 2 column 1-6\nNear Text: BRANCH\n\tsyntax error\n"},
        DErrorCase{"CHAIN x l ~a~ BRANCH ~c~ == y ~b~ END END z 1",
                   "[t.d] PARSE ERROR at line 1 column 25-26\nNear Text: ==\n\tsyntax error\n"},
        DErrorCase{"COPY_TRANS_LATE x 1",
                   "[t.d] PARSE ERROR at line 1 column 0-14\nNear Text: COPY_TRANS_LATE\n"
                   "\tsyntax error\n"},
        DErrorCase{"REPLACE_ACTION_TEXT_REGEXP ~x~ ~a~",
                   "[t.d] PARSE ERROR at line 1 column 31-33\nNear Text: \n\tsyntax error\n"},
        DErrorCase{"ALTER_TRANS d BEGIN 1 END BEGIN 0 END BEGIN TRIGGER END",
                   "[t.d] PARSE ERROR at line 1 column 52-54\nNear Text: END\n\tsyntax error\n"},
        DErrorCase{"ALTER_TRANS d BEGIN 1 END BEGIN 0 END\nBEGIN COLOR ~x~ END",
                   "[t.d] PARSE ERROR at line 2 column 7-11\nNear Text: COLOR\n"
                   "\tunknown ALTER_TRANS field [COLOR]\n"},
        DErrorCase{"ALTER_TRANS d BEGIN 1 END BEGIN 0 END BEGIN EPILOGUE ~GOTO~ END",
                   "[t.d] PARSE ERROR at line 1 column 53-58\nNear Text: ~GOTO~\n"
                   "\tEPILOGUE is not GOTO label, EXTERN dialogue label or EXIT\n"},
        DErrorCase{"ALTER_TRANS d BEGIN 1 END BEGIN 0 END BEGIN FLAGS ~2x~ END",
                   "[t.d] PARSE ERROR at line 1 column 50-53\nNear Text: ~2x~\n\tNot An Integer\n"},
        DErrorCase{"ALTER_TRANS d BEGIN 1 END BEGIN x END BEGIN END",
                   "[t.d] PARSE ERROR at line 1 column 32-32\nNear Text: x\n\tNot An Integer\n"},
        DErrorCase{"ALTER_TRANS d BEGIN 1 END BEGIN 0 END BEGIN TRIGGER @5 END",
                   "[t.d] PARSE ERROR at line 1 column 52-53\nNear Text: @5\n\tsyntax error\n"}));

// Every state list and transition list sits in an action that names its dialogue, so the
// check itself is tested here.
TEST_F(DGrammar, MissingCurrentUnitIsAnError) {
  // The empty file name is why the expected message starts with [].
  Lexer lexer = start_lexing("", "");
  const TextHooks hooks;
  // The context is built directly instead of through parse_d, so no action has set a current
  // dialogue when it is asked for one.
  const ParseContext context(lexer, SourceKind::D, hooks);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(context.require_current_unit(), ParseError);
  EXPECT_EQ(
      ::testing::internal::GetCapturedStdout(),
      "[] PARSE ERROR at line 1 column 0--1\nNear Text: ???\n\tNo current unit (use BEGIN)\n");
  // A CHAIN2 without a switch needs no current dialogue.
  EXPECT_EQ(show(parse("A_T_T q 1 ~t~ APPEND r CHAIN2 c l ~a~ = ~b~ END d m END")),
            "ADD_TRANS_TRIGGER Q 1 trigger t\nAPPEND R \nCHAIN2 C l c:~a~ c:~b~ END D m\n");
}

TEST_F(DGrammar, DeeplyNestedBlocksParse) {
  // Exactly the depth named in the nesting error of the next test, so this is the deepest run of
  // APPENDI blocks that must still parse.
  const int depth = 100000;
  std::string source = "APPEND a ";
  for (int i = 0; i < depth; ++i) source += "APPENDI b ";
  source += "IF ~~ 1 SAY ~x~ IF ~~ GOTO 2 END ";
  // One END for each APPENDI; the state has its own END above, and the one added in the parse call
  // closes the outer APPEND.
  for (int i = 0; i < depth; ++i) source += "END ";
  auto actions = parse(source + "END");
  // One action for each APPENDI and one for the APPEND around them.
  ASSERT_EQ(actions.size(), depth + 1u);
  // The innermost block ends first, so it is delivered last.
  EXPECT_EQ(show({actions[1]}), "APPEND b \n");
  EXPECT_EQ(show({actions.back()}), "APPEND b [1: ~x~ {->b:2}]\n");
}

TEST_F(DGrammar, TooDeeplyNestedBlocksFailBeforeTheirEnd) {
  std::string source = "APPEND a ";
  // The loop includes its bound, so it opens one block more than the limit allows.
  for (int i = 0; i <= k_max_open_blocks; ++i) source += "APPENDI b ";
  // No block is ever closed, so the error has to come while blocks are being opened. Reaching the
  // final "." would give another message.
  std::string out = failure(source + ".");
  // Only the start and end of the message are compared, and a failure prints just its first 200
  // characters, since the source is very long.
  EXPECT_TRUE(out.starts_with("[t.d] PARSE ERROR")) << out.substr(0, 200);
  EXPECT_TRUE(out.ends_with("\tnesting deeper than 100000 levels\n")) << out.substr(0, 200);
}

// Nested BRANCH blocks cost the parser a bounded stack, and the conditions they put in front
// of the lines a bounded text.
TEST_F(DGrammar, BranchBlocksAreBounded) {
  std::string source = "I_C_T x 1 V ";
  // Again one block past the limit, this time with conditions of a single letter, so that the
  // depth is exceeded and not the length of the conditions.
  for (int i = 0; i <= k_max_open_blocks; ++i) source += "BRANCH c BEGIN ";
  std::string out = failure(source);
  EXPECT_TRUE(out.ends_with("\tnesting deeper than 100000 levels\n")) << out.substr(0, 200);

  // The condition is 2^20 = 1048576 bytes long and counts once for each line under the BRANCH. 63
  // lines need 66060288 bytes, just below the limit of 67108864, which is 64 times the condition.
  const std::string condition(std::size_t{1} << 20, 'c');
  std::string lines;
  for (int i = 0; i < 63; ++i) lines += "== y ~t~ ";
  auto actions = parse("I_C_T x 1 V BRANCH ~" + condition + "~ BEGIN " + lines + "END END");
  // Index 62 is the last of the 63 lines. It has no condition of its own, so its trigger is the
  // BRANCH condition alone, with no line break added.
  EXPECT_EQ(condition, std::get<d::INTERJECT_COPY_TRANS>(actions.at(0)).lines.at(62).trigger);
  // Twice the lines make 126 copies of the condition, well past the limit, although the source
  // itself grows only by the short lines.
  out = failure("I_C_T x 1 V BRANCH ~" + condition + "~ BEGIN " + lines + lines + "END END");
  EXPECT_TRUE(out.ends_with("\tBRANCH conditions longer than 67108864 bytes in all\n")) << out;
}

TEST_F(DGrammar, FailedParseDeliversNoBlocksLater) {
  // The CHAIN2 is complete and waiting for delivery when the keyword COPY stops the parse.
  failure("APPEND a CHAIN2 c x ~t~ END d y END BEGIN COPY");
  // A held-back block that outlived the failed parse would appear here as a second line.
  EXPECT_EQ(show(parse("REPLACE_SAY d 1 ~a~")), "REPLACE_SAY d 1 ~a~\n");
}

}  // namespace
}  // namespace tazel
