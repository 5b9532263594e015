// The from-index: which loaded transitions lead into each state, for the "// from:"
// comments of emitted D files. Filled as dialogues are loaded; off with --nofrom. Dialogue
// names are numbered once, and the transitions noted are kept in one list, each linked to
// the one noted before it into the same state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/dialogue.h"

namespace tazel {

// One transition that leads into a state: from dialogue `dialogue`, state `state`, its
// transition number `transition`.
struct FromEntry {
  std::string_view dialogue;  // upper case; valid until the index is reset
  std::int32_t state = 0;
  std::int32_t transition = 0;
};

// Whether loaded transitions are noted.
void set_from_index_enabled(bool enabled);

// Notes every transition of `dialogue` (its name upper case) that leads to a state by
// number, in state and transition order; nothing while the index is off.
void note_transitions(const Dialogue& dialogue);

// The same for the transitions of one dialogue as a reader meets them, in state and
// transition order, so that they need not be walked again afterwards.
class TransitionNotes {
 public:
  explicit TransitionNotes(const std::string& dialogue);  // upper case
  // Room for `count` more transitions.
  void reserve(std::size_t count);
  // Transition `transition` of state `state` leads to state `target_state` of
  // `target_dialogue` (upper case).
  void add(std::int32_t state, std::int32_t transition, std::string_view target_dialogue,
           std::int32_t target_state);

 private:
  bool enabled_;
  std::int32_t source_ = 0;
  // The numbers of the dialogues led to most recently: transitions mostly lead into a
  // dialogue or two again and again.
  struct Recent {
    std::string name;
    std::int32_t number = -1;
  };
  Recent recent_[4];
};

// Every transition noted so far that leads to (dialogue, state), most recently noted
// first; `dialogue` is upper case.
std::vector<FromEntry> transitions_into(const std::string& dialogue, std::int32_t state);

// Empties the index and enables it again (for tests).
void reset_from_index();

}  // namespace tazel
