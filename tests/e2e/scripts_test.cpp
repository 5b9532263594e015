// AI scripts on the command line: .BCS resources of a game decompiled into .BAF files and
// .BAF files compiled into .BCS files with the game's IDS files (override first), texts
// turned into strings of the table, and bad scripts failing with nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"
#include "support/script_files.h"

namespace tazel::testing {
namespace {

// Gives each test a temporary folder of its own, removing any carry-over between tests. The game
// in it starts with two strings, #0 "Hello" and #1 "Bye", so the first text a test adds becomes
// string 2. Several expected scripts below rely on that number.
class ScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestGame game = game_with({{"Hello", ""}, {"Bye", ""}});
    game.resources = script_resources();
    game.write_to(dir.path().string());
    std::filesystem::create_directories(dir.file("out"));
  }
  // Runs in the game's folder, so relative names in the arguments, in the expected messages and in
  // dir.file() refer to the same files.
  RunResult run(const std::vector<std::string>& args) { return run_tazel(args, in_dir(dir)); }

  TempDir dir;
};

// Goes both ways: the second run takes as input what the first one wrote, so a loss in either
// direction shows up as a byte difference. The names are given in mixed case, while the results
// are looked up under the upper-case names of the samples.
TEST_F(ScriptsTest, TheGamesScriptsDecompileAndCompileBackByteForByte) {
  RunResult text = run({"BALDUR.BCS", "ar0100.bcs", "ShopKp.Bcs", "--out", "out"});
  ASSERT_EQ(0, text.status) << text.out;
  EXPECT_TRUE(contains(text.out, "[BALDUR.BCS] decompiled into [out/BALDUR.BAF], 3 blocks\n"))
      << text.out;
  const auto& sources = sample_script_sources();
  const auto& scripts = sample_scripts();
  std::vector<std::string> baf_files;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // The written source ends with one newline more than the sample text.
    EXPECT_EQ(sources[i].second + "\n", read_file(dir.file("out/" + sources[i].first + ".BAF")));
    baf_files.push_back("out/" + sources[i].first + ".BAF");
  }
  std::filesystem::create_directories(dir.file("bcs"));
  // The list of sources doubles as the argument list of the second run. Compiling goes to a
  // separate folder, so the final comparison reads what that run produced.
  baf_files.insert(baf_files.end(), {"--out", "bcs"});
  RunResult compiled = run(baf_files);
  ASSERT_EQ(0, compiled.status) << compiled.out;
  EXPECT_TRUE(contains(compiled.out, "[out/AR0100.BAF] compiled into [bcs/AR0100.BCS], 2 blocks\n"))
      << compiled.out;
  for (const auto& [name, bytes] : scripts)
    EXPECT_EQ(bytes, read_file(dir.file("bcs/" + name + ".BCS")));
}

TEST_F(ScriptsTest, OverrideIdsFilesWinAndTextsBecomeStrings) {
  // A mod appended a shout to the game's SHOUTIDS.IDS.
  write_file(dir.file("override/SHOUTIDS.IDS"), "IDS V1.0\n1 ALERT\n2 HELP\n77 XY_CALL\n");
  // The four entries take different paths: @1 has the text of string 1 and reuses it, @2 is new
  // and becomes string 2, @3 serves only as a literal text, and @4 names string 1 by its number.
  write_file(dir.file("x.tra"), "@1 = ~Bye~\n@2 = ~Brand new~\n@3 = ~xycut~\n@4 = #1\n");
  write_file(dir.file("x.baf"),
             "IF True() THEN RESPONSE #100\n"
             "  Shout(XY_CALL)\n"
             "  DisplayStringHead(Myself,@1)\n"
             "  DisplayString(Player1,@2)\n"
             "  DisplayString(Player1,~Newer still~)\n"
             "  DisplayString(Player1,#0)\n"
             "  StartCutScene(@3)\n"
             "  StartCutScene(@4)\n"
             "END\n");
  // New strings that the run would not save: nothing goes into the game.
  RunResult unsaved = run({"--transin", "x.tra", "x.baf", "--out", "out"});
  EXPECT_EQ(1, unsaved.status);
  EXPECT_TRUE(contains(unsaved.out,
                       "ERROR: the scripts compiled into [out] refer to 2 new strings that this "
                       "run does not save, so nothing is written"))
      << unsaved.out;
  // The failure concerns the output as a whole, so the script must not be left behind with
  // references to strings 2 and 3, which the table lacks.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/X.BCS")));
  // The same command with --tlkout added is accepted, because the two new strings now have a table
  // to be saved in.
  RunResult r = run({"--transin", "x.tra", "x.baf", "--out", "out", "--tlkout", "new.tlk"});
  ASSERT_EQ(0, r.status) << r.out;
  const std::string compiled = read_file(dir.file("out/X.BCS"));
  // The first number of a line holds the resolved argument: 77 is XY_CALL from the override file,
  // 1 the reused "Bye", 2 and 3 the new texts in script order, and 0 the plain #0. The last two
  // lines have 0 there and carry their text between the quotes.
  for (const char* line :
       {"77 0 0 0 0\"\" \"\" AC\n", "1 0 0 0 0\"\" \"\" AC\n", "2 0 0 0 0\"\" \"\" AC\n",
        "3 0 0 0 0\"\" \"\" AC\n", "0 0 0 0 0\"\" \"\" AC\n",
        // @N in a string position is its text: a literal, or the text of a strref.
        "0 0 0 0 0\"xycut\" \"\" AC\n", "0 0 0 0 0\"Bye\" \"\" AC\n"})
    EXPECT_TRUE(contains(compiled, line)) << line << compiled;
  // Reads the saved table back, to show that the numbers 2 and 3 in the script lead to the right
  // texts. The answers come in the reverse order of the options.
  RunResult strings = run({"--tlkin", "new.tlk", "--string", "2", "--string", "3"});
  EXPECT_TRUE(contains(strings.out, "String #3 is ~Newer still~\nString #2 is ~Brand new~\n"))
      << strings.out;
}

TEST_F(ScriptsTest, WithoutAGameTheIdsFilesOfTheCurrentFolderAreUsed) {
  TempDir bare;
  // Kept on a single line so that the columns of the error can be counted: "IF " fills columns 1
  // to 3 and True stands at 4 to 7.
  write_file(bare.file("x.baf"), "IF True() THEN END\n");
  RunResult missing = run_tazel({"--nogame", "x.baf"}, in_dir(bare));
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ(
      version_line() +
          "ERROR: [x.baf] line 1: TRIGGER.IDS not found for [True]\n"
          "\tat column 4-7, near [True], searched TRIGGER.IDS\n"
          "ERROR: problem compiling [x.baf]: Failure(\"TRIGGER.IDS not found for [True]\")\n" +
          final_error("Failure(\"TRIGGER.IDS not found for [True]\")"),
      missing.out);
  EXPECT_FALSE(std::filesystem::exists(bare.file("X.BCS")));
  // The lower-case name must satisfy the search for TRIGGER.IDS, and the file does without the
  // "IDS V1.0" heading used in the other test.
  write_file(bare.file("trigger.ids"), "0x4023 True()\n");
  RunResult found = run_tazel({"--nogame", "x.baf"}, in_dir(bare));
  EXPECT_EQ(0, found.status) << found.out;
  // The hexadecimal 0x4023 from the IDS file appears in decimal, 16419. With no --out the script
  // lands in the current folder under its upper-case name.
  EXPECT_EQ(
      "SC\nCR\nCO\nTR\n16419 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\n"
      "RS\nRS\nCR\nSC\n",
      read_file(bare.file("X.BCS")));
}

TEST_F(ScriptsTest, BadScriptsFailAndWriteNothing) {
  // An earlier result is put in place first, so the test can tell a failed run that leaves the
  // output alone from one that empties or replaces it.
  write_file(dir.file("out/X.BCS"), "old");
  write_file(dir.file("x.baf"), "IF\n  True()\n  Sea(Myself)\nTHEN END\n");
  RunResult unknown = run({"x.baf", "--out", "out"});
  EXPECT_EQ(1, unknown.status);
  EXPECT_TRUE(contains(unknown.out,
                       "ERROR: [x.baf] line 3: unknown trigger [Sea]\n"
                       "\tat column 3-5, near [Sea], searched TRIGGER.IDS\n"))
      << unknown.out;
  EXPECT_EQ("old", read_file(dir.file("out/X.BCS")));

  // The trigger line has two zeros after its id where a complete one has four. The four heading
  // lines take 12 bytes and "16419 0 0 " another 10, so the quote found instead of a number is at
  // offset 22, as the message below says.
  write_file(dir.file("override/BROKEN.BCS"), "SC\nCR\nCO\nTR\n16419 0 0 \"\" \"\" OB\n");
  write_file(dir.file("override/PLAIN.BCS"), "not a script");
  for (const char* name : {"BROKEN.BCS", "PLAIN.BCS"}) {
    RunResult broken = run({name, "--out", "out"});
    EXPECT_EQ(1, broken.status);
    EXPECT_FALSE(std::filesystem::exists(dir.file(std::string("out/") + name)));
  }
  RunResult broken = run({"BROKEN.BCS", "--out", "out"});
  EXPECT_TRUE(
      contains(broken.out, "ERROR: [BROKEN.BCS] broken BCS at offset 22: expected a number\n"))
      << broken.out;
  RunResult plain = run({"PLAIN.BCS", "--out", "out"});
  EXPECT_TRUE(contains(plain.out, "ERROR: [PLAIN.BCS] not a BCS script\n")) << plain.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/BROKEN.BAF")));
}

TEST_F(ScriptsTest, TheGamesIdentityChoosesTheObjectFormat) {
  write_file(dir.file("x.baf"), "IF See(Myself) THEN END\n");
  struct Case {
    // Arguments placed before the script's name; an empty list tests the default format.
    std::vector<std::string> game_id;
    std::string trigger;
  };
  // The formats differ in where the 1 for Myself stands and in what follows. It is the 8th of 12
  // numbers by default and for bg2ee and how, the 9th of 13 for iwd2 and the 10th of 14 for pst.
  // The last three add a bracketed group, and pst also puts [0,0] into the trigger line.
  const Case cases[] = {
      {{}, "16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n"},
      {{"--game-id", "bg2ee"}, "16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n"},
      {{"--game-id", "how"},
       "16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 0 0 0 0 [-1.-1.-1.-1] \"\"OB\n"},
      {{"--game-id", "iwd2"},
       "16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 1 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n"},
      {{"--game-id", "pst"},
       "16412 0 0 0 0 [0,0] \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 1 0 0 0 0 [-1.-1.-1.-1] \"\"OB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    std::vector<std::string> args = c.game_id;
    args.insert(args.end(), {"x.baf", "--out", "out"});
    RunResult r = run(args);
    ASSERT_EQ(0, r.status) << r.out;
    const std::string compiled = read_file(dir.file("out/X.BCS"));
    EXPECT_EQ("SC\nCR\nCO\nTR\n" + c.trigger + "TR\nCO\nRS\nRS\nCR\nSC\n", compiled);
    std::vector<std::string> back = c.game_id;
    back.insert(back.end(), {"out/X.BCS", "--out", "out"});
    EXPECT_EQ(0, run(back).status);
    EXPECT_EQ("IF\n  See(Myself)\nTHEN\nEND\n\n", read_file(dir.file("out/X.BAF")));
  }
}

// A mod's component compiling a script and extending another from .baf sources; a second
// component whose source names an unknown trigger fails and is rolled back.
TEST_F(ScriptsTest, InstallerComponentsCompileBafSources) {
  std::filesystem::create_directories(dir.file("mymod/backup"));
  std::filesystem::create_directories(dir.file("override"));
  write_file(dir.file("mymod/x.tra"), "@1 = ~Brand new~\n");
  write_file(dir.file("mymod/xy.baf"),
             "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,@1) END\n");
  write_file(dir.file("mymod/top.baf"), "IF See([PC]) THEN RESPONSE #100 Shout(HELP) END\n");
  write_file(dir.file("mymod/bad.baf"), "IF\n  Sea(Myself)\nTHEN END\n");
  write_file(dir.file("mymod/mymod.tp2"),
             "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
             "BEGIN ~Scripts~\n"
             "COMPILE ~mymod/xy.baf~ USING ~mymod/x.tra~\n"
             "EXTEND_TOP ~AR0100.BCS~ ~mymod/top.baf~\n"
             "BEGIN ~Broken~\n"
             "COMPILE ~mymod/bad.baf~\n");
  // Saving to dialog.tlk puts the new string into the game's own table, where the installed XY.BCS
  // expects it.
  RunResult r = run({"mymod/mymod.tp2", "--yes", "--tlkout", "dialog.tlk"});
  // One failed component is enough for status 1, even though the first one stays installed.
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [Scripts]")) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "ERROR: [mymod/bad.baf] line 2: unknown trigger [Sea]\n"
                       "\tat column 3-5, near [Sea], searched TRIGGER.IDS\n"))
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("override/BAD.BCS")));
  // The new text is string 2 of the table.
  EXPECT_TRUE(contains(read_file(dir.file("override/XY.BCS")), "\n2 0 0 0 0\"\" \"\" AC\n"));
  const std::string extended = read_file(dir.file("override/AR0100.BCS"));
  const std::string& game_script = sample_scripts()[1].second;
  // The block from top.baf comes first: 16412 is the trigger See, and the object line starting
  // with 2 stands for [PC].
  EXPECT_EQ(0u, extended.find("SC\nCR\nCO\nTR\n16412 0 0 0 0 \"\" \"\" OB\n2 0 0 0 0 0 0 0 0 0"))
      << extended;
  // The new block sits between the opening "SC\n" and the game's first block, so dropping these 3
  // bytes from the original leaves exactly the tail of the extended script.
  EXPECT_TRUE(extended.ends_with(game_script.substr(3))) << extended;
  // Neither script was in override before the install, so undoing it means deleting both instead
  // of restoring an older copy.
  RunResult removed = run({"mymod/mymod.tp2", "--uninstall", "--tlkout", "dialog.tlk"});
  EXPECT_EQ(0, removed.status) << removed.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("override/XY.BCS")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("override/AR0100.BCS")));
}

// DECOMPILE_AND_PATCH: a game script and a dialogue patched as text, written compiled; a
// patch that breaks the text fails the component.
TEST_F(ScriptsTest, DecompileAndPatchWorksOnScriptsAndDialogues) {
  std::filesystem::create_directories(dir.file("mymod/backup"));
  std::filesystem::create_directories(dir.file("override"));
  TestDlg dialogue;
  dialogue.states = {{0, 0, 1, 0}};
  dialogue.transitions = {{0x2 | 0x8, 0, 0, 0, 0, "", 0}};
  dialogue.state_triggers = {"NumTimesTalkedTo(0)"};
  dialogue.transition_triggers = {"Global(\"X\",\"GLOBAL\",1)"};
  // The dialogue is built from a description so that the expected result can be built the same way
  // below, with just the one trigger changed.
  write_file(dir.file("override/XYDLG.DLG"), make_dlg(dialogue));
  write_file(dir.file("mymod/mymod.tp2"),
             "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
             "BEGIN ~Patched~\n"
             "COPY_EXISTING ~SHOPKP.BCS~ ~override~\n"
             "  DECOMPILE_AND_PATCH BEGIN\n"
             "    REPLACE_TEXTUALLY ~NearestEnemyOf(Myself),90)~ ~NearestEnemyOf(Myself),180)~\n"
             "  END\n"
             "COPY_EXISTING ~XYDLG.DLG~ ~override~\n"
             "  DECOMPILE_AND_PATCH BEGIN REPLACE_TEXTUALLY ~\"GLOBAL\",1~ ~\"GLOBAL\",5~ END\n"
             "BEGIN ~Broken~\n"
             "COPY_EXISTING ~AR0100.BCS~ ~override~\n"
             "  DECOMPILE_AND_PATCH BEGIN REPLACE_TEXTUALLY ~See(~ ~Sea(~ END\n");
  RunResult r = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [Patched]")) << r.out;
  std::string expected = sample_scripts()[2].second;
  // Swaps two characters for three, so the expected script is one byte longer and otherwise
  // identical. The sample has to contain this line: with no match, replace would get npos and
  // throw std::out_of_range.
  expected.replace(expected.find("90 0 0 0 0\"\" \"\" AC"), 2, "180");
  EXPECT_EQ(expected, read_file(dir.file("override/SHOPKP.BCS")));
  dialogue.transition_triggers = {"Global(\"X\",\"GLOBAL\",5)"};
  EXPECT_EQ(make_dlg(dialogue), read_file(dir.file("override/XYDLG.DLG")));
  EXPECT_TRUE(contains(r.out, "unknown trigger [Sea]")) << r.out;
  // The misspelt trigger makes the patched text impossible to compile, and the game's script must
  // then not appear in override, patched or not.
  EXPECT_FALSE(std::filesystem::exists(dir.file("override/AR0100.BCS")));
  EXPECT_EQ(1, r.status);
}

}  // namespace
}  // namespace tazel::testing
