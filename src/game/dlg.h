// The .DLG file format ("DLG V1.0"): loading a file into the dialogue model, building and
// saving a file image, the trigger line-end normalisation, and the index of which
// transitions lead into each state ("// from:" comments).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/save_group.h"
#include "game/dialogue.h"

namespace tazel {

inline constexpr std::size_t k_dlg_header_size = 52;
inline constexpr std::size_t k_dlg_state_size = 16;
inline constexpr std::size_t k_dlg_transition_size = 32;
inline constexpr std::size_t k_dlg_text_entry_size = 8;

// Transition flag bits derived from the other fields of a Transition.
inline constexpr std::uint32_t k_trans_has_reply = 1u << 0;
inline constexpr std::uint32_t k_trans_has_trigger = 1u << 1;
inline constexpr std::uint32_t k_trans_has_action = 1u << 2;
inline constexpr std::uint32_t k_trans_terminates = 1u << 3;
inline constexpr std::uint32_t k_trans_has_journal = 1u << 4;
inline constexpr std::uint32_t k_trans_derived_bits = 0x1F;

// Parses a DLG file, timed under "unmarshal DLG". Never fails: bad data gives a dialogue
// with the upper-cased name, no states and flags 0 (a damaged state is reported first).
// Prints "[name.DLG] loaded". Adds the file's transitions to the from-index when enabled.
Dialogue load_dlg(const std::string& name, const std::string& bytes);

// The whole file image of `dialogue`, timed under "marshal DLG". Renumbers every state's
// label to its index. Fails (a Failure) on texts without a strref, unresolved targets and
// count mismatches.
std::string dlg_image(Dialogue& dialogue);

// Builds the image first, then writes it to `path` (opened with open_for_writing, binary),
// timed under "saving files", and prints the saved line. A failed build writes nothing.
void save_dlg(Dialogue& dialogue, const std::string& path);
// The same, staged into `group`: the file is replaced when the group commits.
void save_dlg(Dialogue& dialogue, const std::string& path, SaveGroup& group);

// Every ")" followed by a run of CR, LF, tab or space: the run becomes CR LF.
std::string dlg_text(std::string_view text);
// substitute_variables, then every such run becomes LF.
std::string d_text(std::string_view text);

// One transition that leads into a state: from dialogue `dialogue`, state `state`, its
// transition number `transition`.
struct FromEntry {
  std::string dialogue;  // upper case
  std::int32_t state = 0;
  std::int32_t transition = 0;
};

// Whether load_dlg records transitions in the from-index (off with --nofrom).
void set_from_index_enabled(bool enabled);
bool from_index_enabled();
// Every transition loaded so far that leads to (dialogue, state), most recently loaded
// first; `dialogue` is upper case.
std::vector<FromEntry> transitions_into(const std::string& dialogue, std::int32_t state);
// Empties the index and enables it again (for tests).
void reset_from_index();

}  // namespace tazel
