// Generated .D and .TRA texts and a game with a mod to install, for the benchmarks and the
// whole-process timings.
#pragma once

#include <cstddef>
#include <string>

namespace tazel::bench {

// One dialogue BENCH of many states, of at least `bytes` bytes: SAY chains, replies,
// actions, comments, and nested APPENDI and CHAIN2 blocks for the dialogues EXTRA and PARTY.
// Its transitions also lead to states of the dialogue OTHER, and its journal texts are
// translation references. A `compilable` file also creates EXTRA, PARTY and OTHER (with a
// state for every transition that leads there) and writes its journal texts out, so that it
// compiles without a game.
std::string generated_d(std::size_t bytes, bool compilable = false);

// `count` small dialogues D00000, D00001, ... in one .D file that compiles without a game:
// four states each, with triggers, replies, actions and a journal entry, the last leading
// into the next dialogue.
std::string generated_d_dialogues(int count);

// Writes into `folder` a game of `resources` items named IT000000, IT000001, ..., an empty
// override folder, and the mod mod/mod.tp2 (backup folder mod/backup) of `actions`
// COPY_EXISTING actions over them, each with a WRITE_LONG and a SAY.
void write_install_game(const std::string& folder, int resources, int actions);

// Translation lines of at least `bytes` bytes, one in three with a sound and a female form.
std::string generated_tra(std::size_t bytes);

}  // namespace tazel::bench
