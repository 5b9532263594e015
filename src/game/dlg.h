// The .DLG file format ("DLG V1.0"): loading a file into the dialogue model, building and
// saving a file image, and the trigger line-end normalisation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/save_group.h"
#include "game/dialogue.h"
#include "game/from_index.h"

namespace tazel {

// Transition flag bits derived from the other fields of a Transition.
inline constexpr std::uint32_t k_trans_has_reply = 1u << 0;
inline constexpr std::uint32_t k_trans_has_trigger = 1u << 1;
inline constexpr std::uint32_t k_trans_has_action = 1u << 2;
inline constexpr std::uint32_t k_trans_terminates = 1u << 3;
inline constexpr std::uint32_t k_trans_has_journal = 1u << 4;
inline constexpr std::uint32_t k_trans_derived_bits = 0x1F;
// Kept bits that mark the journal entry of a transition as a quest left open or solved.
inline constexpr std::uint32_t k_trans_journal_unsolved = 1u << 6;
inline constexpr std::uint32_t k_trans_journal_solved = 1u << 8;

// Parses a DLG file, timed under "unmarshal DLG". Never fails: bad data gives a dialogue
// with the upper-cased name, no states and flags 0 (a damaged state is reported first).
// Prints "[name.DLG] loaded". Notes the transitions read in `from_index`, the run's.
Dialogue load_dlg(const std::string& name, const std::string& bytes, FromIndex& from_index);

// load_dlg in two halves, for a caller that loads many files before it needs their
// dialogues one at a time: note_dlg prints and notes what load_dlg would without building
// the dialogue; read_dlg builds it later, printing and noting nothing.
void note_dlg(const std::string& name, const std::string& bytes, FromIndex& from_index);
Dialogue read_dlg(const std::string& name, const std::string& bytes);

// The whole file image of `dialogue`, timed under "marshal DLG". Renumbers every state's
// label to its index. Fails (a Failure) on texts without a strref, unresolved targets and
// count mismatches.
std::string dlg_image(Dialogue& dialogue);

// Builds the image first, then writes it to `path` (opened for writing, binary), timed
// under "saving files", and prints the saved line. A failed build writes nothing.
void save_dlg(Dialogue& dialogue, const std::string& path);
// The same through `writer`, staged into `group`: the file is replaced when the group
// commits.
void save_dlg(Dialogue& dialogue, const std::string& path, const FileWriter& writer,
              SaveGroup& group);

// Every ")" followed by a run of CR, LF, tab or space: the run becomes `line_end`.
std::string normalise_line_ends(std::string_view text, std::string_view line_end);
// The same, appended to `out`.
void append_normalised(std::string& out, std::string_view text, std::string_view line_end);
// The form triggers and actions are stored in: each such run becomes CR LF.
std::string dlg_text(std::string_view text);

}  // namespace tazel
