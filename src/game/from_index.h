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

// Every transition noted so far that leads to (dialogue, state), most recently noted
// first; `dialogue` is upper case.
std::vector<FromEntry> transitions_into(const std::string& dialogue, std::int32_t state);

// Empties the index and enables it again (for tests).
void reset_from_index();

}  // namespace tazel
