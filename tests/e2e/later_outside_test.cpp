// The later actions outside the ladder on bad input and at the edges of the game folder:
// malformed uses are parse errors that say where, or fail their component naming the
// script, line and statement, leaving the game as it was; a rolled-back DISABLE_FROM_KEY
// gives the run its resources back; APPEND_OUTER may write outside the game folder, which
// DELETE and MOVE may not.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

// Shared fixture: the game sits in a subfolder of the temporary folder, so a script path such as
// ../outer.txt lands beside the game but still inside `dir`, where a test can look for it. gtest
// builds a new fixture for each test, while the cases looped over within one test share a single
// game.
class LaterOutside : public ::testing::Test {
 protected:
  void SetUp() override {
    TestGame game;
    // SWORD.ITM is 64 zero bytes: the size sets the bounds quoted in the errors, and the zeros are
    // no zlib stream.
    game.resources = {{"SWORD", 1005, std::string(0x40, '\0')},
                      {"SPELL", 1008, "IDS V1.0\n2101 WIZARD_ONE\n"}};
    game.strings = {{"Zero", ""}};
    game.write_to(dir.file("game"));
    write_file(in_game("mymod/backup/.keep"), "");
    // The text differs from SWORD.ITM's bytes, so a copy that was not rolled back shows.
    write_file(in_game("override/old.itm"), "the old file");
    // The name has 11 characters before its extension, over the projectile limit of 8.
    write_file(in_game("mymod/toolongname.pro"), "PRO V1.0");
    // Just 8 bytes long, so a write at offset 0x100 falls outside it.
    write_file(in_game("mymod/x.spl"), "SPL V1  ");
    // The highest number is already 255, which leaves ADD_SECTYPE none to hand out.
    write_file(in_game("override/SECTYPE.IDS"), "IDS V1.0\n255 FULL\n");
  }
  std::string in_game(const std::string& relative) const { return dir.file("game/" + relative); }
  // Rewrites the script on each call and runs it from the game folder, so paths in the script and
  // in `args` are relative to that folder.
  RunResult run_script(const std::string& script, const std::vector<std::string>& args) {
    write_file(in_game("mymod/mymod.tp2"), script);
    RunOptions options = in_dir(dir);
    // Replaces the folder set by in_dir, which would be the parent of the game.
    options.cwd = dir.file("game");
    std::vector<std::string> argv = {"mymod/mymod.tp2"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tazel(argv, options);
  }
  // A component that replaces override/old.itm, then runs `actions`.
  RunResult install(const std::string& actions) {
    return run_script(
        "BACKUP ~mymod/backup~ SUPPORT ~me~\nBEGIN ~Broken~\n"
        "COPY_EXISTING ~SWORD.ITM~ ~override/old.itm~\n" +
            actions,
        {"--yes"});
  }
  TempDir dir;
};

// `error` is the text right after the script's name in brackets; it may be just the start of the
// message.
struct ErrorCase {
  std::string actions;
  std::string error;
};

TEST_F(LaterOutside, RunTimeErrorsNameScriptLineAndStatement) {
  // The numbers follow from the fixture: DECOMPRESS_REPLACE_FILE at 0x30 for 0x20 bytes would end
  // at 48 + 32 = 80, past the 64 of SWORD.ITM. The ACTION_BASH_FOR case stops after the
  // statement's name, leaving the wording of the pattern error open.
  const ErrorCase cases[] = {
      {"ADD_SPELL ~mymod/x.spl~ 7 1 WIZARD_X",
       "line 4, ADD_SPELL: the type 7 is none of 1 (priest), 2 (wizard), 3 (innate) and 4 "
       "(class)"},
      {"ADD_SPELL ~mymod/x.spl~ 2 10 WIZARD_X", "line 4, ADD_SPELL: the level 10 is not 1-9"},
      {"ADD_SPELL ~mymod/x.spl~ 2 1 WIZARD_X WRITE_LONG 0x100 1",
       "line 4, WRITE_LONG: 4 byte(s) at offset 256 do not fit in 8 bytes"},
      {"ADD_PROJECTILE ~mymod/toolongname.pro~",
       "line 4, ADD_PROJECTILE: [mymod/toolongname.pro] cannot be a projectile: its name is not "
       "1-8 bytes"},
      {"ADD_SECTYPE MORE ~~",
       "line 4, ADD_SECTYPE: no secondary type is free: SECTYPE.IDS reaches 255"},
      {"DISABLE_FROM_KEY ~sword.xyz~",
       "line 4, DISABLE_FROM_KEY: [sword.xyz] has no resource extension the KEY knows"},
      {"ACTION_BASH_FOR ~mymod~ ~\\(~ BEGIN END", "line 4, ACTION_BASH_FOR: "},
      {"COPY_EXISTING ~SWORD.ITM~ ~override~\n  DECOMPRESS_REPLACE_FILE 0x30 0x20 100",
       "line 5, DECOMPRESS_REPLACE_FILE: 32 byte(s) at offset 48 do not fit in 64 bytes"},
      {"COPY_EXISTING ~SWORD.ITM~ ~override~\n  DECOMPRESS_INTO_VAR 0 0x40 100 v",
       "line 5, DECOMPRESS_INTO_VAR: the data is not a valid zlib stream"},
      {"COPY_EXISTING ~SWORD.ITM~ ~override~\n  COMPRESS_REPLACE_FILE 0 0x40 12",
       "line 5, COMPRESS_REPLACE_FILE: the compression level 12 is not 0-9"},
      {"DECOMPRESS_BIFF ~none.bif~",
       "line 4, DECOMPRESS_BIFF: no archive of the KEY is named [none.bif]"},
      {"DELETE ~../outside.txt~",
       "line 4, DELETE: [../outside.txt] climbs out with ..: DELETE changes only files inside "
       "the game folder"},
      {"MOVE ~override/old.itm~ ~../moved.itm~",
       "line 4, MOVE: [../moved.itm] climbs out with ..: MOVE changes only files inside the "
       "game folder"},
  };
  // Taken before the loop, so a change left behind by one case also shows in those after it.
  const std::string key = read_file(in_game("chitin.key"));
  for (const ErrorCase& c : cases) {
    const RunResult r = install(c.actions);
    EXPECT_TRUE(contains(r.out, "\nERROR Installing [Broken], rolling back to previous state\n"))
        << r.out;
    // No closing quote is matched, which is what lets a case give only the beginning of its
    // message.
    EXPECT_TRUE(contains(r.out, "ERROR: Failure(\"[mymod/mymod.tp2] " + c.error)) << r.out;
    EXPECT_EQ("the old file", read_file(in_game("override/old.itm"))) << c.actions;
    EXPECT_EQ(key, read_file(in_game("chitin.key")));
    // This is where ../moved.itm would land, one level above the game.
    EXPECT_FALSE(std::filesystem::exists(dir.file("moved.itm")));
  }
}

TEST_F(LaterOutside, MalformedFormsAreParseErrors) {
  const ErrorCase cases[] = {
      {"WITH_SCOPE PRINT ~x~ END", "PARSE ERROR at line 4 column 12-16\nNear Text: PRINT\n"},
      {"ADD_SPELL ~mymod/x.spl~ 2\nPRINT ~x~",
       "PARSE ERROR at line 5 column 1-5\nNear Text: PRINT\n"},
      {"ACTION_BASH_FOR ~mymod~ BEGIN END", "PARSE ERROR at line 4 column 25-29\n"},
      {"DEFINE_DIMORPHIC_FUNCTION f BEGIN READ_BYTE 0 x END",
       "PARSE ERROR at line 4 column 35-43\nNear Text: READ_BYTE\n"},
  };
  for (const ErrorCase& c : cases) {
    const RunResult r = install(c.actions);
    EXPECT_TRUE(contains(r.out, "[mymod/mymod.tp2] " + c.error)) << r.out;
    // Also rules out the "ERROR Installing" line of a failed component: the script is rejected
    // before one starts.
    EXPECT_FALSE(contains(r.out, "Installing")) << r.out;
  }
}

// The KEY is put back when the component fails, and the run finds its resources again.
TEST_F(LaterOutside, RolledBackKeyListsItsResourcesAgain) {
  const std::string key = read_file(in_game("chitin.key"));
  // FAIL comes after DISABLE_FROM_KEY, so the KEY has changed by the time the rollback starts. The
  // second component, in the same run, can copy the sword only if the run also drops its shortened
  // resource list.
  const RunResult r = run_script(
      "BACKUP ~mymod/backup~ SUPPORT ~me~\n"
      "BEGIN ~Hides the sword~\nDISABLE_FROM_KEY ~sword.itm~\nFAIL ~stop~\n"
      "BEGIN ~Copies the sword~\nCOPY_EXISTING ~sword.itm~ ~override/copy.itm~\n",
      {"--yes"});
  EXPECT_TRUE(contains(r.out, "\nERROR Installing [Hides the sword], rolling back")) << r.out;
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [Copies the sword]")) << r.out;
  EXPECT_EQ(key, read_file(in_game("chitin.key")));
  // The copy holds the resource's own 64 zero bytes, so it was really read from the game.
  EXPECT_EQ(std::string(0x40, '\0'), read_file(in_game("override/copy.itm")));
}

// APPEND_OUTER's file outside the game folder is the mod's: appended to, not recorded, so
// the component still uninstalls; inside the folder it is backed up as any file.
TEST_F(LaterOutside, AppendOuterOutsideTheGameFolderIsNotRecorded) {
  write_file(in_game("mymod/notes.txt"), "old notes\r\n");
  // Kept in a variable because the uninstall run needs the same script again.
  const std::string script =
      "BACKUP ~mymod/backup~ SUPPORT ~me~\nBEGIN ~Notes~\n"
      "APPEND_OUTER ~../outer.txt~ ~a line~\n"
      "APPEND_OUTER ~mymod/notes.txt~ ~new notes~\n";
  RunResult r = run_script(script, {"--yes"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "WARNING: [../outer.txt] climbs out with ..: appended to without a "
                       "backup, as uninstalling the component leaves files outside the game "
                       "folder as they are\n"))
      << r.out;
  // The file did not exist before: APPEND_OUTER creates it and ends the added line with CR LF.
  EXPECT_EQ("a line\r\n", read_file(dir.file("outer.txt")));
  EXPECT_EQ("old notes\r\nnew notes\r\n", read_file(in_game("mymod/notes.txt")));
  r = run_script(script, {"--uninstall"});
  EXPECT_EQ(0, r.status) << r.out;
  // Uninstalling leaves the outside line in place, while notes.txt below returns to its text from
  // before the install.
  EXPECT_EQ("a line\r\n", read_file(dir.file("outer.txt")));
  EXPECT_EQ("old notes\r\n", read_file(in_game("mymod/notes.txt")));
}

}  // namespace
}  // namespace tazel::testing
