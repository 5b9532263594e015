/*
 * Checks the game identity API with tables of expected answers. Most cases name an id outright,
 * run `identify` on a `Game` whose folder is an empty temporary one, and then ask the query
 * functions about the result. The remaining tests cover a game that matches no row and the list of
 * known ids.
 */
#include "game/game_id.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/error.h"
#include "game/game.h"
#include "support/runner.h"

namespace tazel {
namespace {

// No KEY is loaded and the folder holds no markers, so the answers rest on the given id alone.
Game game_given(const std::string& id, const testing::TempDir& dir) {
  Game game;
  game.game_dir = dir.path().string();
  identify(game, id);
  return game;
}

TEST(GameId, WhatAGameIsAndWhatItIncludes) {
  struct Case {
    std::string id;
    std::string engine;
    std::vector<std::string> is, is_not, includes, lacks;
  };
  // The `lacks` column also holds ids that are no campaign: `sod` lacks `bgee`. `tutu` shows that
  // engine and content differ: it runs on `bg2` but includes only `bg1`.
  const Case cases[] = {
      {"sod", "bgee", {"sod", "BGEE"}, {"bg2ee", "eet"}, {"bg1", "totsc", "sod"}, {"soa", "bgee"}},
      {"bgee", "bgee", {"bgee"}, {"sod"}, {"bg1", "totsc"}, {"sod"}},
      {"soa", "bg2", {"soa", "bg2"}, {"tob"}, {"soa", "bg2"}, {"tob", "bg1"}},
      {"bg2", "bg2", {"bg2", "SoA"}, {"tob"}, {"soa", "bg2"}, {"tob"}},
      {"tob", "bg2", {"tob"}, {"soa", "bg2ee"}, {"soa", "tob"}, {"bg1"}},
      {"eet", "bg2ee", {"eet"}, {"bg2ee", "bgee"}, {"bg1", "totsc", "sod", "soa", "tob"}, {"iwd"}},
      {"tutu", "bg2", {"tutu"}, {"tutu_totsc", "bg1"}, {"bg1"}, {"soa", "totsc"}},
      {"iwdee", "iwdee", {"iwdee"}, {"iwd"}, {"iwd", "how", "totlm"}, {"iwd2"}},
      {"pstee", "pstee", {"pstee"}, {"pst"}, {"pst"}, {"iwd"}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    Game game = game_given(c.id, dir);
    EXPECT_EQ(c.id, game_id(game));
    EXPECT_EQ(c.engine, game_engine(game)) << c.id;
    EXPECT_TRUE(engine_is(game, to_upper(c.engine))) << c.id;
    EXPECT_FALSE(engine_is(game, "iwd2")) << c.id;
    for (const auto& id : c.is) EXPECT_TRUE(game_is(game, id)) << c.id << " is " << id;
    for (const auto& id : c.is_not) EXPECT_FALSE(game_is(game, id)) << c.id << " is " << id;
    for (const auto& id : c.includes)
      EXPECT_TRUE(game_includes(game, id)) << c.id << " includes " << id;
    for (const auto& id : c.lacks)
      EXPECT_FALSE(game_includes(game, id)) << c.id << " includes " << id;
  }
}

TEST(GameId, AGameNoRowMatchesIsNoGameAtAll) {
  testing::TempDir dir;
  Game game;
  game.game_dir = dir.path().string();
  identify(game, std::nullopt);
  EXPECT_EQ("", game_id(game));
  EXPECT_EQ("", game_engine(game));
  // An unknown engine is the empty string, yet asking for the empty string must still answer no.
  EXPECT_FALSE(engine_is(game, ""));
  EXPECT_TRUE(included_games(game).empty());
  EXPECT_FALSE(game_is(game, ""));
  EXPECT_FALSE(game_includes(game, "bg1"));
  EXPECT_THROW(identify(game, std::string("bg3")), Failure);
}

TEST(GameId, EveryIdIsKnownOnceInAnyLetterCase) {
  const std::vector<std::string_view> ids = known_game_ids();
  // The size, together with a count of one for each name below, rules out both duplicates and
  // unlisted ids.
  EXPECT_EQ(19u, ids.size());
  for (std::string_view id :
       {"bg1", "totsc", "bgee", "sod", "bg2", "soa", "tob", "bg2ee", "eet", "iwd", "how", "totlm",
        "iwdee", "iwd2", "pst", "pstee", "bgt", "tutu", "tutu_totsc"}) {
    EXPECT_EQ(1, std::count(ids.begin(), ids.end(), id)) << id;
  }
  EXPECT_TRUE(is_known_game_id("BG2EE"));
  EXPECT_FALSE(is_known_game_id("bg3"));
}

}  // namespace
}  // namespace tazel
