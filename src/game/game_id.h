// Which Infinity Engine game a game folder holds: one table of the games with the resources
// ("markers") that tell them apart, the detection from those resources (or --game-id), and
// the questions mods ask of it: which game it is (GAME_IS), which campaigns it holds
// (GAME_INCLUDES), which engine runs it (ENGINE_IS, the script formats).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazel {

struct Game;

enum class IdSource { Detected, Given };

// The identity found when the game was loaded. It stays fixed for the run: a component that
// copies a marker into override does not turn the game into another one half-way.
struct GameIdentity {
  std::string id;        // the row taken; empty when none matches and none was given
  std::string detected;  // the row the resources match; empty when none does
  IdSource source = IdSource::Detected;
  std::vector<std::string> markers_found;  // NAME.EXT of every marker the game has, table order
};

// The ids of the table, in its order.
std::vector<std::string_view> known_game_ids();
bool is_known_game_id(std::string_view id);

// Finds the game's identity from the markers in its KEY and its override folder, and takes
// `given` (a known id) instead of the detected one when there is one.
void identify(Game& game, const std::optional<std::string>& given);

// The game's id ("" when unknown), its full name, and its engine's id ("" when unknown).
std::string_view game_id(const Game& game);
std::string_view game_name(const Game& game);
std::string_view game_engine(const Game& game);
// Whether the game is `id` (any letter case): its own id or another name of the same game
// (bg2 for soa; bgee for Baldur's Gate with Siege of Dragonspear).
bool game_is(const Game& game, std::string_view id);
// Whether the engine that runs the game is `engine` (any letter case): bg1, bg2, bgee,
// bg2ee, iwd, iwdee, iwd2, pst, pstee.
bool engine_is(const Game& game, std::string_view engine);
// Whether an Enhanced Edition engine runs the game (bgee, bg2ee, iwdee, pstee): those read
// their texts as UTF-8 and their sounds as Ogg Vorbis.
bool is_enhanced_edition(const Game& game);
// The campaigns the game holds (bg1 totsc sod soa tob iwd how totlm iwd2 pst), and whether
// it holds `id` (any letter case; bg2 stands for soa).
const std::vector<std::string_view>& included_games(const Game& game);
bool game_includes(const Game& game, std::string_view id);

// The report of --game-info: folder, id, detection, engine, campaigns, markers found,
// language and string tables, one "Name: value" line each.
std::string describe_game(const Game& game);

}  // namespace tazel
