// Generated .D and .TRA texts for the parser's benchmarks and the whole-process timings.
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

// Translation lines of at least `bytes` bytes, one in three with a sound and a female form.
std::string generated_tra(std::size_t bytes);

}  // namespace tazel::bench
