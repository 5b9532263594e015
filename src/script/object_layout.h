// How each game family stores an object specifier in a compiled script: which IDS fields
// it has and in what order, whether a rectangle follows them, and the order in which the
// fields are written in script text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tazel {

struct Game;

// The object formats of the script compilers of the games: Baldur's Gate I and II and the
// Enhanced Editions (Icewind Dale EE and Torment EE included), classic Icewind Dale with
// its expansions, Icewind Dale II, and classic Planescape: Torment.
enum class ScriptFormat { Baldur, IcewindDale, IcewindDale2, Torment };

// At most this many IDS fields in one object (Icewind Dale II's ten).
inline constexpr std::size_t k_max_object_fields = 10;
// Object functions nest at most this deep: the five identifier slots.
inline constexpr std::size_t k_object_identifiers = 5;

struct ObjectLayout {
  // The IDS file of each field, in the order the compiled form holds them.
  std::vector<std::string_view> field_files;
  // How many fields come before the five identifiers; the others follow the name.
  std::size_t leading_fields = 0;
  // Whether the writer puts a rectangle after the identifiers.
  bool rectangle = false;
  // The fields in the order script text writes them inside [...], as indexes into
  // field_files.
  std::vector<std::size_t> text_order;
  // Whether a trigger holds a point (Torment's triggers do).
  bool trigger_point = false;
};

const ObjectLayout& object_layout(ScriptFormat format);

// The format of the game or engine whose id ("bg2", "how", "iwd2", "pst", ...) is given; the
// Baldur's Gate format for any id not known to differ (the Enhanced Editions, an unknown
// game).
ScriptFormat script_format_of_game(std::string_view game_id);

// The format of the loaded game, from its identity's engine.
ScriptFormat script_format(const Game& game);

}  // namespace tazel
