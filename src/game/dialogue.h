// The dialogue model shared by the parser, the D compiler, the emitter and the installer:
// texts that may still await a strref, states, transitions and their targets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/tlk.h"

namespace tazel {

// A text value: an existing strref, a literal text, or a translation number.
struct TlkIndex {
  std::int32_t strref = 0;
  friend bool operator==(const TlkIndex&, const TlkIndex&) = default;
};
struct TransString {
  std::int32_t number = 0;
  friend bool operator==(const TransString&, const TransString&) = default;
};
using TlkString = std::variant<TlkIndex, LocalString, TransString>;

// Where a transition leads. Only Exit and Absolute can be saved; Symbolic targets are
// resolved by the compiler and CopyTrans placeholders expanded before that.
struct Exit {
  friend bool operator==(const Exit&, const Exit&) = default;
};
struct Absolute {
  std::string dialogue;  // upper case
  std::int32_t state = 0;
  friend bool operator==(const Absolute&, const Absolute&) = default;
};
struct Symbolic {
  std::string dialogue;
  std::string label;
  friend bool operator==(const Symbolic&, const Symbolic&) = default;
};
// When a CopyTrans placeholder is replaced by its copies: before the D batch applies its
// actions (COPY_TRANS), or after it has applied them all (COPY_TRANS_LATE).
enum class CopyTime { BeforeActions, AfterActions };
struct CopyTrans {
  std::string dialogue;
  std::string label;
  CopyTime time = CopyTime::BeforeActions;
  friend bool operator==(const CopyTrans&, const CopyTrans&) = default;
};
using NextTarget = std::variant<Exit, Absolute, Symbolic, CopyTrans>;

struct Transition {
  std::uint32_t flags = 0;  // the file's flag bits other than bits 0 to 4
  std::optional<TlkString> reply;
  std::optional<TlkString> journal;
  std::optional<std::string> trigger;  // present-but-empty is kept as present
  std::optional<std::string> action;
  NextTarget next = Exit{};
};

// One transition record may sit in several states (EXTEND actions insert one record into
// each state they name), so transitions and states are shared, not copied.
using TransitionPtr = std::shared_ptr<Transition>;

struct DialogueState {
  TlkString say = TlkIndex{};
  std::vector<TransitionPtr> transitions;
  std::string trigger;              // empty: the state has no trigger
  std::optional<std::int32_t> weight;
  std::string label;                // a loaded state's label is its decimal number
};

using StatePtr = std::shared_ptr<DialogueState>;

struct Dialogue {
  std::string name;  // upper case, no extension
  std::vector<StatePtr> states;
  std::uint32_t flags = 0;
};

// A state with an empty trigger and no weight.
StatePtr make_state(TlkString say, std::string label, std::vector<TransitionPtr> transitions);

// A state with an empty trigger and no weight whose one bare transition leads to
// (dialogue, next_label).
StatePtr make_chain_state(TlkString say, std::string label, std::string dialogue,
                          std::string next_label);

// The labels of the states that chained lines and multi-SAY states add: "!chain_N" with N
// counting from 1 over one run (its Game holds them), so that no two of its labels meet.
class ChainLabels {
 public:
  std::string fresh();

 private:
  int last_ = 0;
};

// A deep copy of a transition: a new record that later changes to either do not reach.
TransitionPtr copy_transition(const Transition& transition);

}  // namespace tazel
