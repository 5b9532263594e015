// The sample games of the demo: a small classic game and the same game laid out as the
// Enhanced Editions lay it out, with its string tables in language folders. Written by
// make_sample_game, and by the tests that run the demo's commands on both.
#pragma once

#include <string>

#include "support/game_builder.h"

namespace tazel::testing {

enum class SampleEdition { Classic, Enhanced };

// The classic sample is a game of Throne of Bhaal's markers; the Enhanced one adds the
// interface resources that make it BG2:EE, and has lang/en_US/ and lang/de_DE/ (German with
// female forms) instead of dialog.tlk in its folder.
TestGame sample_game(SampleEdition edition);

// The sample game with its override folder, written into `dir`.
void write_sample_game(const std::string& dir, SampleEdition edition);

}  // namespace tazel::testing
