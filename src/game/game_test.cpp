/*
 * Runs the game loader against small games built on disk: resource lookup in folders and archives,
 * missing resources, search folders, and changes to the string tables. The fixture gives each test
 * its own temporary directory, makes it the working directory and sends the log there. Tests then
 * load a game, change files or strings, and compare the results and often the log text.
 */
#include "game/game.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/messages.h"
#include "game/settings.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

using testing::ScopedCwd;
using testing::TempDir;
using testing::TestGame;
using testing::write_file;

// A game in a fresh working directory, loaded with the log going to a file so that the
// loader's progress lines stay out of the way.
class GameTest : public ::testing::Test {
 protected:
  // The game folder is relative, so loading depends on `cwd` having moved into `dir`; that is why
  // expected paths start with `./`.
  void SetUp() override {
    settings.game_dirs = {"."};
    set_log(dir.file("test.log"));
  }
  void TearDown() override { reset_messages(); }
  Game load(const TestGame& test_game) {
    test_game.write_to(dir.path().string());
    return load_game(settings);
  }
  LoaderSettings settings;
  TempDir dir;
  // Has to be declared after `dir`, whose path it takes; members are destroyed in reverse order,
  // so this one also goes first.
  ScopedCwd cwd{dir.path()};
};

// Type 1005 is ITM in the KEY type table. The single string makes 0 the only valid strref.
TestGame one_item_game() {
  TestGame game;
  game.resources = {{"SWORD", 1005, "archived"}};
  game.strings = {{"zero", ""}};
  return game;
}

// Adds copies step by step: the override file beats the archive, then the file in the game folder
// beats the override one. `ArchivesOnly` still returns the archived bytes with both loose files
// present.
TEST_F(GameTest, LooseFilesWinOverArchivesOnlyWhenSearching) {
  Game game = load(one_item_game());
  write_file(dir.file("override/sword.itm"), "override");
  EXPECT_EQ("./override/SWORD.ITM", load_resource(game, Lookup::SearchFolders, "SWORD", "ITM").path);
  write_file(dir.file("SWORD.ITM"), "loose");
  LoadedResource found = load_resource(game, Lookup::SearchFolders, "SWORD", "ITM");
  EXPECT_EQ("loose", found.bytes);
  EXPECT_EQ("./SWORD.ITM", found.path);
  LoadedResource archived = load_resource(game, Lookup::ArchivesOnly, "SWORD", "ITM");
  EXPECT_EQ("archived", archived.bytes);
  EXPECT_EQ("./data\\Default.bif", archived.path);
  EXPECT_EQ(1u, game.biff_cache.size());
}

// A name with an explicit path bypasses the search, even under `ArchivesOnly`: `./SWORD` fails as
// a file read although the archive holds SWORD.
TEST_F(GameTest, ExplicitPathsAreReadDirectly) {
  Game game = load(one_item_game());
  write_file(dir.file("sub/SWORD.ITM"), "in sub");
  EXPECT_EQ("in sub", load_resource(game, Lookup::SearchFolders, "./sub/SWORD", "ITM").bytes);
  EXPECT_THROW(load_resource(game, Lookup::ArchivesOnly, "./SWORD", "ITM"), SystemError);
  // A leading dot makes a name explicit only when a separator or a second dot with a separator
  // follows, so `.x` stays implicit. A separator further in, as in `sub/X`, does not count.
  const std::pair<const char*, bool> names[] = {
      {"sub/X", true}, {"/abs", false}, {"\\abs", false}, {"C:x", false},
      {".\\x", false}, {"../x", false}, {"..\\x", false}, {".x", true}};
  for (const auto& [name, implicit] : names) EXPECT_EQ(implicit, is_implicit_name(name)) << name;
}

TEST_F(GameTest, MissingResourcesFailUnlessAllowed) {
  Game game = load(one_item_game());
  try {
    load_resource(game, Lookup::SearchFolders, "NOPE", "ITM");
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("resource NOPE.ITM not found", e.message());
  }
  std::string log = testing::read_file(dir.file("test.log"));
  // The log lists the places tried in search order: the game folder, the override folder, then the
  // KEY.
  EXPECT_NE(std::string::npos,
            log.find("\r\nERROR locating resource:\r\nCannot read [./NOPE.ITM]\r\nCannot read "
                     "[./override/NOPE.ITM]\r\nResource [NOPE] [ITM] not found in KEY file:\r\n"
                     "\t[./chitin.key]\r\n"));
  {
    AllowedMissing allowed(game, {"NOPE.ITM"});
    LoadedResource missing = load_resource(game, Lookup::SearchFolders, "NOPE", "ITM");
    EXPECT_EQ("", missing.bytes);
    EXPECT_EQ("(resource not found)", missing.path);
  }
  ::testing::internal::CaptureStdout();
  // The guard's scope has ended, so the lookup that just gave an empty result fails again.
  EXPECT_THROW(load_resource(game, Lookup::SearchFolders, "NOPE", "ITM"), Failure);
  ::testing::internal::GetCapturedStdout();
}

// Each game keeps its own settings: loading again adds its override folder once, and the
// settings given stay as they were.
TEST_F(GameTest, EachLoadedGameHasItsOwnSearchFolders) {
  // Only the side effects matter here: the files are written and `settings` has been through one
  // load, which must not leave an override folder behind in it.
  load(one_item_game());
  const Game again = load_game(settings);
  EXPECT_EQ((std::vector<std::string>{".", "./override"}), again.settings.search_dirs);
  EXPECT_EQ(std::vector<std::string>{"."}, settings.search_dirs);
}

// The exception leaves the guard's scope by unwinding, so the old list must come back on that path
// too.
TEST_F(GameTest, AllowedMissingNamesGoInFrontUntilTheGuardEnds) {
  Game game = load(one_item_game());
  game.settings.allowed_missing = {"OTHER.2DA"};
  try {
    AllowedMissing allowed(game, {"A.2DA", "B.2DA"});
    EXPECT_EQ((std::vector<std::string>{"A.2DA", "B.2DA", "OTHER.2DA"}),
              game.settings.allowed_missing);
    throw Failure("x");
  } catch (const Failure&) {
  }
  EXPECT_EQ(std::vector<std::string>{"OTHER.2DA"}, game.settings.allowed_missing);
}

// The tables start at different lengths, 1000 and 998, and new strrefs count from the main one.
// Queueing the same texts and sound twice returns the first number, 1000, again.
TEST_F(GameTest, AppendedStringsTakeTheNextStrrefsInBothTables) {
  TestGame test_game;
  test_game.strings = std::vector<testing::TestString>(1000, {"old", ""});
  test_game.female_strings = std::vector<testing::TestString>(998, {"vieux", ""});
  test_game.with_female = true;
  Game game = load(test_game);
  EXPECT_EQ(1000, queue_new_string(game, {"a", "", "fa", ""}));
  EXPECT_EQ(1001, queue_new_string(game, {"bb", "S", "fbb", ""}));
  EXPECT_EQ(1000, queue_new_string(game, {"a", "", "fa", ""}));
  // `old` already fills the main table, but matching its text alone is not enough to reuse an
  // entry, so this one gets 1002.
  EXPECT_EQ(1002, queue_new_string(game, {"old", "", "", ""}));
  append_queued_strings(game);
  EXPECT_TRUE(game.new_strings.queue.empty());
  ASSERT_EQ(1003u, game.dialog.size());
  EXPECT_EQ("bb", game.dialog[1001].text);
  EXPECT_EQ("S", game.dialog[1001].sound);
  // Three entries are appended to each table: 1000 + 3 = 1003 in the main one and 998 + 3 = 1001
  // here.
  EXPECT_EQ(1001u, game.dialogf->size());
  EXPECT_EQ("fbb", (*game.dialogf)[999].text);
  EXPECT_TRUE(game.dialog_modified && game.dialogf_modified);
  EXPECT_EQ(1002, find_string({"old", "", "", ""}, game.dialog, nullptr, game.dialog_index));
  // Six is the length of the main texts appended: `a`, `bb` and `old`, 1 + 2 + 3.
  EXPECT_NE(std::string::npos,
            testing::read_file(dir.file("test.log")).find("6 characters added to DIALOG.TLK\r\n"));
  // New strings go on after the ones appended.
  EXPECT_EQ(1003, queue_new_string(game, {"a", "", "fa", ""}));
}

TEST_F(GameTest, SetStringChecksTheRange) {
  Game game = load(one_item_game());
  TlkEntry entry{7, "", 0, 0, "new"};
  set_string(game, 0, entry, entry);
  EXPECT_EQ("new", game.dialog[0].text);
  EXPECT_TRUE(game.dialog_modified);
  // Later lookups find the entry under its new text, not under its old one.
  EXPECT_EQ(0, find_string({"new", "", "", ""}, game.dialog, nullptr, game.dialog_index));
  EXPECT_EQ(std::nullopt,
            find_string({"zero", "", "", ""}, game.dialog, nullptr, game.dialog_index));
  try {
    // Strref 1 equals the table size, the first value past the end; `set_string` replaces entries
    // and does not append.
    set_string(game, 1, entry, entry);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("SET_STRING out of range", e.message());
  }
  EXPECT_NE(std::string::npos,
            testing::read_file(dir.file("test.log")).find("SET_STRING 1 out of range 0 -- 1\r\n"));
}

TEST_F(GameTest, EmptyGameUsesOnlyAGivenTable) {
  Game game = empty_game(settings);
  EXPECT_EQ(" -- NO GAME -- ", game.game_dir);
  EXPECT_EQ(" -- NO DIALOG.TLK -- ", game.dialog_path);
  EXPECT_EQ(" -- NO DIALOGF.TLK -- ", game.dialogf_path);
  EXPECT_TRUE(game.dialog.empty());
  EXPECT_EQ(std::vector<std::string>{"."}, game.settings.search_dirs);
  write_file(dir.file("my.tlk"), testing::make_numbered_tlk(3));
  // The path is relative and resolves in the temporary directory, where the three-entry table was
  // just written.
  settings.tlk_path = "my.tlk";
  EXPECT_EQ(3u, empty_game(settings).dialog.size());
}

}  // namespace
}  // namespace tazel
