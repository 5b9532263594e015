// Generated string tables for the benchmarks and the whole-process timings: texts made of
// words from a dialogue vocabulary, some with sounds, a few repeated, from a fixed seed so
// that every run sees the same table.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "support/game_builder.h"

namespace tazel::bench {

// A text of words, commas, full stops and the odd line break, of at least a length drawn
// from `min_bytes` to `max_bytes` (it ends with the word that reaches it).
std::string random_text(std::mt19937_64& rng, std::size_t min_bytes, std::size_t max_bytes);

// `count` entries with texts of `min_bytes` to `max_bytes`: about one in five has a sound,
// one in fifty repeats an earlier text (sometimes with another sound).
std::vector<testing::TestString> generated_strings(int count, std::size_t min_bytes,
                                                   std::size_t max_bytes);

}  // namespace tazel::bench
