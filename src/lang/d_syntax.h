// The actions of a .D file as the parser delivers them to the D compiler. Dialogue names
// are upper-cased by the parser except where a field says "as written".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "game/dialogue.h"

namespace tazel {

// Whether a chain line is spoken whatever the game holds, or only when the game has its
// speaker's dialogue (a segment written "== IF_FILE_EXISTS name").
enum class LinePresence { Always, IfSpeakerExists };

// One spoken line of a CHAIN3 or INTERJECT body; `action` (DO) runs on every transition
// that leaves the line's state.
struct ChainLine {
  std::string speaker;
  std::optional<std::string> trigger;
  TlkString text;
  std::optional<std::string> action;
  LinePresence presence = LinePresence::Always;
};

// The state a chain leads to past its last line (END name label, EXTERN name label).
struct ChainExit {
  std::string name;  // upper case
  std::string label;
};
// Where a chain's lines lead past its last line: a state, or the written transitions (EXIT,
// COPY_TRANS name label, END followed by transitions), copied for each line.
using ChainEnding = std::variant<ChainExit, std::vector<TransitionPtr>>;

// A condition on the trigger or action text an action would change: IF keeps only the
// states or transitions whose text matches the pattern, UNLESS skips them. An absent text
// is matched as the empty text.
enum class FilterKind { If, Unless };
struct TextFilter {
  FilterKind kind = FilterKind::If;
  std::string pattern;  // a regular expression, searched anywhere in the text
};

// Which states of the interrupted dialogue lead into an INTERJECT_COPY_TRANS: the first
// line only, or also every later line that has a condition (INTERJECT_COPY_TRANS3 and 4).
enum class InterjectEntries { FirstLine, EveryConditionalLine };

// One change ALTER_TRANS makes to a transition. An absent value removes the part.
namespace alter {
struct Trigger {
  std::optional<std::string> text;
};
struct Action {
  std::optional<std::string> text;
};
struct Reply {
  std::optional<TlkString> text;
};
// JOURNAL keeps the journal kind; SOLVED_JOURNAL and UNSOLVED_JOURNAL set theirs.
struct Journal {
  std::optional<TlkString> text;
  std::uint32_t kind_flag = 0;  // k_trans_journal_solved, k_trans_journal_unsolved or 0
};
struct Epilogue {
  NextTarget next;
};
struct Flags {
  std::uint32_t flags = 0;
};
}  // namespace alter
using TransitionChange = std::variant<alter::Trigger, alter::Action, alter::Reply, alter::Journal,
                                      alter::Epilogue, alter::Flags>;

namespace d {

struct BEGIN {
  Dialogue dialogue;
};
struct APPEND {
  std::string name;  // as written for APPENDI blocks
  std::vector<StatePtr> states;
};
struct EXTEND_BOTTOM {
  std::string name;
  std::vector<std::string> labels;
  int position = 0;
  std::vector<TransitionPtr> transitions;
};
struct EXTEND_TOP {
  std::string name;
  std::vector<std::string> labels;
  int position = 0;
  std::vector<TransitionPtr> transitions;
};
struct REPLACE {
  std::string name;
  std::vector<StatePtr> states;
};
struct REPLACE_SAY {
  std::string name;  // as written
  std::string label;
  TlkString text;
};
// ADD_TRANS_TRIGGER, REPLACE_STATE_TRIGGER and ADD_STATE_TRIGGER share one shape.
// The filter applies to the state trigger, or for ADD_TRANS_TRIGGER to each transition's.
struct LabelsAndTrigger {
  std::string name;
  std::string label;
  std::vector<std::string> more_labels;
  std::string trigger;
  std::optional<TextFilter> filter{};
};
struct ADD_TRANS_TRIGGER : LabelsAndTrigger {
  std::vector<std::int32_t> transitions{};  // DO n...: these indices only; empty: every one
};
struct REPLACE_STATE_TRIGGER : LabelsAndTrigger {};
struct ADD_STATE_TRIGGER : LabelsAndTrigger {};
struct SET_WEIGHT {
  std::string name;  // as written
  std::string label;
  int weight = 0;
  std::optional<TextFilter> filter{};  // on the state trigger
};
struct CHAIN2 {
  std::string name;
  std::string label;
  std::vector<std::pair<std::string, TlkString>> lines;  // (speaker, text)
  std::string exit_name;
  std::string exit_label;
};
struct REPLACE_ACTION_TEXT {
  std::string name;
  std::string from;
  std::string to;
};
struct REPLACE_TRIGGER_TEXT {
  std::string name;
  std::string from;
  std::string to;
};
struct CHAIN3 {
  std::string name;
  std::string label;
  std::string trigger;  // the first state's trigger (CHAIN IF ... THEN); empty: none
  std::optional<std::int32_t> weight;
  std::vector<ChainLine> lines;
  ChainEnding ending;
};
struct INTERJECT {
  std::string name;
  std::string label;
  std::string variable;
  std::vector<ChainLine> lines;
  ChainEnding ending;
};
// Also INTERJECT_COPY_TRANS2, 3 and 4, told apart by `entries`.
struct INTERJECT_COPY_TRANS {
  std::string name;
  std::string label;
  std::string variable;
  std::vector<ChainLine> lines;
  std::vector<TransitionPtr> final_transitions;
  InterjectEntries entries = InterjectEntries::FirstLine;
};
// The transitions of states `labels` of dialogue `name` that these actions change:
// those numbered in `transitions`, or every one when it is empty.
struct StatesAndTransitions {
  std::string name;
  std::vector<std::string> labels;
  std::vector<std::int32_t> transitions;
};
struct ADD_TRANS_ACTION : StatesAndTransitions {
  std::string action;
  std::optional<TextFilter> filter;  // on the transition's action
};
// Every match of the pattern `from` in the chosen transitions' actions (triggers) replaced.
struct TransitionTextReplacement : StatesAndTransitions {
  std::string from;
  std::string to;
  std::optional<TextFilter> filter;  // on the text replaced in
};
struct REPLACE_TRANS_ACTION : TransitionTextReplacement {};
struct REPLACE_TRANS_TRIGGER : TransitionTextReplacement {};
struct ALTER_TRANS : StatesAndTransitions {
  std::vector<TransitionChange> changes;
};
// REPLACE_ACTION_TEXT (REPLACE_TRIGGER_TEXT) on every dialogue whose name matches
// `name_pattern`, case ignored.
struct REPLACE_ACTION_TEXT_REGEXP {
  std::string name_pattern;
  std::string from;
  std::string to;
};
struct REPLACE_TRIGGER_TEXT_REGEXP {
  std::string name_pattern;
  std::string from;
  std::string to;
};

}  // namespace d

using DAction =
    std::variant<d::BEGIN, d::APPEND, d::EXTEND_BOTTOM, d::EXTEND_TOP, d::REPLACE, d::REPLACE_SAY,
                 d::ADD_TRANS_TRIGGER, d::REPLACE_STATE_TRIGGER, d::ADD_STATE_TRIGGER,
                 d::SET_WEIGHT, d::CHAIN2, d::REPLACE_ACTION_TEXT, d::REPLACE_TRIGGER_TEXT,
                 d::CHAIN3, d::INTERJECT, d::INTERJECT_COPY_TRANS, d::ADD_TRANS_ACTION,
                 d::REPLACE_TRANS_ACTION, d::REPLACE_TRANS_TRIGGER, d::ALTER_TRANS,
                 d::REPLACE_ACTION_TEXT_REGEXP, d::REPLACE_TRIGGER_TEXT_REGEXP>;

}  // namespace tazel
