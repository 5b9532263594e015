// Generated AI script sources for the round-trip tests and the benchmarks: blocks of
// triggers and responses built from the signatures of the sample game's IDS files, in the
// forms of published mods' sources (OR groups, negations, nested object functions, IDS
// fields, ActionOverride, points, packed variables) and written in varied styles (spaces
// after commas, comments, CR LF, tilde strings, keywords in lower case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/object_layout.h"

namespace tazel::bench {

// Script text of at least `bytes` bytes, the same for the same seed. Every call it writes
// compiles with the sample game's IDS files in `format`; its texts are literal numbers.
std::string generated_baf(std::size_t bytes, std::uint64_t seed = 1,
                          ScriptFormat format = ScriptFormat::Baldur);

}  // namespace tazel::bench
