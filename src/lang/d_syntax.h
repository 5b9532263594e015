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

// One spoken line of a CHAIN3 or INTERJECT body; `action` (DO) runs on every transition
// that leaves the line's state.
struct ChainLine {
  std::string speaker;
  std::optional<std::string> trigger;
  TlkString text;
  std::optional<std::string> action;
};

// The state a chain leads to past its last line (END name label, EXTERN name label).
struct ChainExit {
  std::string name;  // upper case
  std::string label;
};
// Where a chain's lines lead past its last line: a state, or the written transitions (EXIT,
// COPY_TRANS name label, END followed by transitions), copied for each line.
using ChainEnding = std::variant<ChainExit, std::vector<TransitionPtr>>;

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
struct LabelsAndTrigger {
  std::string name;
  std::string label;
  std::vector<std::string> more_labels;
  std::string trigger;
};
struct ADD_TRANS_TRIGGER : LabelsAndTrigger {};
struct REPLACE_STATE_TRIGGER : LabelsAndTrigger {};
struct ADD_STATE_TRIGGER : LabelsAndTrigger {};
struct SET_WEIGHT {
  std::string name;  // as written
  std::string label;
  int weight = 0;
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
  std::string exit_name;
  std::string exit_label;
};
struct INTERJECT_COPY_TRANS {
  std::string name;
  std::string label;
  std::string variable;
  std::vector<ChainLine> lines;
  std::vector<TransitionPtr> final_transitions;
};

}  // namespace d

using DAction =
    std::variant<d::BEGIN, d::APPEND, d::EXTEND_BOTTOM, d::EXTEND_TOP, d::REPLACE, d::REPLACE_SAY,
                 d::ADD_TRANS_TRIGGER, d::REPLACE_STATE_TRIGGER, d::ADD_STATE_TRIGGER,
                 d::SET_WEIGHT, d::CHAIN2, d::REPLACE_ACTION_TEXT, d::REPLACE_TRIGGER_TEXT,
                 d::CHAIN3, d::INTERJECT, d::INTERJECT_COPY_TRANS>;

}  // namespace tazel
