/*
 * Builds a game folder whose symbolic links lead inside, outside, nowhere or round in a circle,
 * and checks the verdicts on paths through them. The fixture makes the tree afresh for each test.
 * A table covers escape_from, and the later tests cover "." as the folder and the exact results of
 * real_location and relative_inside.
 */
#include "base/confinement.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.h"
#include "support/runner.h"

namespace tazel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A game folder with links of every kind, and a folder beside it.
class ConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Skipping returns from SetUp at once, and the test body is not run.
    GTEST_SKIP() << "the Windows build makes no symbolic links";
#endif
    forget_directory_listings();
    write_file(dir.file("game/override/SW1H01.ITM"), "item");
    write_file(dir.file("game/store/kept.itm"), "kept");
    write_file(dir.file("outside/decoy.txt"), "decoy");
    // A relative target is read from the link's own folder, here game/override, so this leads to
    // game/store.
    fs::create_symlink("../store/kept.itm", dir.file("game/override/inside.itm"));
    // The target is never created: the verdict must rest on where the link points, not on whether
    // a file exists there.
    fs::create_symlink("../store/new.itm", dir.file("game/override/dangling_in.itm"));
    fs::create_symlink("../../outside/decoy.txt", dir.file("game/override/out.itm"));
    fs::create_symlink(dir.file("outside/new.txt"), dir.file("game/override/dangling_out.itm"));
    fs::create_symlink("../outside", dir.file("game/lnk"));
    fs::create_symlink("store", dir.file("game/storelink"));
    // A link to a link, so reaching kept.itm takes two hops.
    fs::create_symlink("inside.itm", dir.file("game/override/chain.itm"));
    // These two point at each other, so only the hop limit ends a walk through them.
    fs::create_symlink("loop_b", dir.file("game/loop_a"));
    fs::create_symlink("loop_a", dir.file("game/loop_b"));
    fs::create_symlink(".", dir.file("game/self"));
  }
  void TearDown() override { forget_directory_listings(); }

  std::string game() const { return dir.file("game"); }

  TempDir dir;
};

TEST_F(ConfinementTest, PathsAreJudgedByTheirLettersAndByWhereTheirLinksLead) {
  // The path with a NUL byte needs its length, 19, since a plain literal would stop at the NUL.
  // "self" leads to the game folder itself, which does not count as inside, while
  // "self/override/SW1H01.ITM" comes back to a file within it. "loop_a" has no real location and
  // so gets ThroughLink as well.
  const std::pair<std::string, Escape> cases[] = {
      {"override/SW1H01.ITM", Escape::None},
      {"OVERRIDE\\sw1h01.itm", Escape::None},
      {"./override/new.itm", Escape::None},
      {"override//new.itm", Escape::None},
      {"missing/folder/new.itm", Escape::None},
      {"override/inside.itm", Escape::None},
      {"override/chain.itm", Escape::None},
      {"override/dangling_in.itm", Escape::None},
      {"storelink/kept.itm", Escape::None},
      {"self/override/SW1H01.ITM", Escape::None},
      {"", Escape::NoName},
      {".", Escape::NoName},
      {"./", Escape::NoName},
      {std::string("override/a\0/../../x", 19), Escape::NoName},
      {"/etc/passwd", Escape::Absolute},
      {"\\abs\\v2.txt", Escape::Absolute},
      {"C:\\games\\x", Escape::Absolute},
      {"c:x", Escape::Absolute},
      {"../outside/decoy.txt", Escape::ClimbsOut},
      {"..\\outside\\decoy.txt", Escape::ClimbsOut},
      {"override/../override/SW1H01.ITM", Escape::ClimbsOut},
      {"override\\..\\..\\x", Escape::ClimbsOut},
      {"..", Escape::ClimbsOut},
      {"override/out.itm", Escape::ThroughLink},
      {"override/dangling_out.itm", Escape::ThroughLink},
      {"lnk/decoy.txt", Escape::ThroughLink},
      {"LNK/new.txt", Escape::ThroughLink},
      {"lnk", Escape::ThroughLink},
      {"loop_a", Escape::ThroughLink},
      {"self", Escape::ThroughLink},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(expected, escape_from(game(), path)) << path;
}

TEST_F(ConfinementTest, TheCurrentFolderIsAFolderLikeAnyOther) {
  // With the game folder current, "." must give the same verdicts, though escape_from then passes
  // the path on without a folder prefix.
  testing::ScopedCwd cwd{dir.path() / "game"};
  EXPECT_EQ(Escape::None, escape_from(".", "override/inside.itm"));
  EXPECT_EQ(Escape::ThroughLink, escape_from(".", "lnk/decoy.txt"));
}

TEST_F(ConfinementTest, RealLocationsFollowEveryLinkAlsoADanglingOne) {
  // Expected values start from the real folder, since the temporary folder may itself be reached
  // through a link.
  const std::string real_game = *real_location(game());
  EXPECT_EQ(real_game + "/store/kept.itm", real_location(game() + "/override/chain.itm"));
  EXPECT_EQ(real_game + "/store/new.itm", real_location(game() + "/override/dangling_in.itm"));
  // Neither x nor y exists: missing parts are kept as written and "." is dropped.
  EXPECT_EQ(real_game + "/store/x/y", real_location(game() + "/storelink/x/./y"));
  EXPECT_EQ(std::nullopt, real_location(game() + "/loop_a"));
  EXPECT_EQ("store/kept.itm", relative_inside(real_game, real_game + "/store/kept.itm"));
  EXPECT_EQ(std::nullopt, relative_inside(real_game, real_game));
  // No slash before the x, so this names a sibling folder whose name merely starts like the game
  // folder's.
  EXPECT_EQ(std::nullopt, relative_inside(real_game, real_game + "x/y"));
  EXPECT_EQ(std::nullopt, relative_inside(real_game, real_game + "/../outside/decoy.txt"));
}

}  // namespace
}  // namespace tazel
