/*
 * Checks frame stripping on plain strings, then the script actions against a small test game on
 * disk. The fixtures load the game and write the mod's files, and each test runs an action or
 * patch inside a capture that turns a failure into text, so errors, console, log and written files
 * can be compared. The extend tests use short placeholder bodies that are framed but never
 * compiled, whereas the later ones use the sample scripts with their IDS files, which real
 * compiling needs. Several tests depend on the order of their steps, because a later step reads
 * what an earlier one wrote.
 */
#include "install/scripts.h"

#include "install/actions.h"
#include "install/install_test_fixtures.h"
#include "install/patches.h"
#include "support/game_builder.h"
#include "support/script_files.h"

namespace tazel {
namespace {

TEST(StripScriptFrame, KeepsTheBodyBetweenTheFirstLineAndTheLastS) {
  // The last three cases show that the letters SC are not checked: a line feed and a capital S
  // decide. In "\nxxS" the line feed is at 0 and the S at 3, so 3 - 0 - 2 = 1 byte is taken from
  // offset 1, the first x.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"SC\nbody\nSC\n", "body"},
      {"SC\nIF\nSee(x)\nEND\nSC\n", "IF\nSee(x)\nEND"},
      {"SC\n\nSC\n", ""},
      {"SC\nbody\nSC", "body"},
      {"xx\nbody\nSxx\n", "body"},
      {"\nxS", ""},
      {"\nxxS", "x"},
  };
  for (const auto& [script, body] : cases) EXPECT_EQ(body, strip_script_frame(script)) << script;
}

TEST(StripScriptFrame, RefusesTextsWithoutTheFrame) {
  // Each text fails for its own reason: "SC" and "IF A END" have no line feed, the lower-case text
  // has no capital S, and in the other three the last S comes too early. For "\nS" it is at 1,
  // where at least 0 + 2 is needed.
  for (const char* script : {"SC\nSC\n", "SC", "IF A END", "sc\nbody\nsc\n", "S\n", "\nS"}) {
    const fixtures::Printed printed =
        fixtures::capture_console([&] { strip_script_frame(script); });
    EXPECT_EQ("Failure(\"not a BCS script\")", printed.error) << script;
    EXPECT_EQ("ERROR: not a BCS script\n", printed.console) << script;
  }
}

class ExtendTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    testing::TestGame test_game;
    // The game's own script exists as a resource and not in override, so a file found there later
    // was written by the action under test.
    test_game.resources = {{"BALDUR", 1007, "SC\nIF\nGame\nEND\nSC\n"}};
    load(test_game);
    write("override/readme", "keeps the directory");
    write("mymod/top.bcs", "SC\nIF\nTop\nEND\nSC\n");
    write("mymod/bottom.bcs", "SC\nIF\nBottom\nEND\nSC\n");
  }
};

TEST_F(ExtendTest, TopAndBottomFrameBothBodiesOnce) {
  const fixtures::Printed top = capture([&] {
    run_extend_top(context, {"baldur.bcs", "mymod/top.bcs", {}});
  });
  EXPECT_EQ("", top.error);
  EXPECT_EQ("SC\nIF\nTop\nEND\nIF\nGame\nEND\nSC\n", read("override/baldur.bcs"));
  // The opening message reaches the console, while the closing "Extended script" line is looked
  // for in the log, and the exact console text shows that it is not printed.
  EXPECT_EQ("Extending game scripts ...\n", top.console);
  EXPECT_TRUE(top.log.ends_with("Extended script [baldur.bcs] with [mymod/top.bcs]\n")) << top.log;
  // The second extension reads the first one's result from the override directory.
  const fixtures::Printed bottom = capture([&] {
    // Other letter case and a backslash are used on purpose: the names must still lead to the same
    // files, and the listing below shows that no second BALDUR.BCS appeared beside the first.
    run_extend_bottom(context, {"BALDUR.BCS", "MyMod\\Bottom.BCS", {}});
  });
  EXPECT_EQ("", bottom.error);
  EXPECT_EQ("SC\nIF\nTop\nEND\nIF\nGame\nEND\nIF\nBottom\nEND\nSC\n", read("override/baldur.bcs"));
  EXPECT_EQ((std::set<std::string>{"baldur.bcs", "readme"}), names_in("override"));
}

TEST_F(ExtendTest, AScriptAllowedToMissGetsTheModsBodyAlone) {
  // Names on this list may be absent from the game without an error. The game body is then empty,
  // and the frame holds one body and no blank line.
  game.settings.allowed_missing = {"NEW.BCS", "NEW2.BCS"};
  const fixtures::Printed printed = capture([&] {
    run_extend_bottom(context, {"new.bcs", "mymod/bottom.bcs", {}});
    run_extend_top(context, {"new2.bcs", "mymod/top.bcs", {}});
  });
  EXPECT_EQ("", printed.error);
  EXPECT_EQ("SC\nIF\nBottom\nEND\nSC\n", read("override/new.bcs"));
  EXPECT_EQ("SC\nIF\nTop\nEND\nSC\n", read("override/new2.bcs"));
}

TEST_F(ExtendTest, TheModsScriptIsPatchedFirst) {
  // The patch changes the mod's script before the two are joined, so the game's body is out of its
  // reach.
  const tp::EXTEND_TOP patched{
      "baldur.bcs", "mymod/top.bcs", {tp::REPLACE_TEXTUALLY{"Top", "Patched"}}};
  EXPECT_EQ("", capture([&] { run_extend_top(context, patched); }).error);
  EXPECT_EQ("SC\nIF\nPatched\nEND\nIF\nGame\nEND\nSC\n", read("override/baldur.bcs"));
  const fixtures::Printed failed = capture([&] {
    // The script top.bcs has 3 + 3 + 4 + 4 + 3 = 17 bytes, so four bytes at offset 256 cannot fit
    // and the patch fails.
    run_extend_top(context, {"baldur.bcs", "mymod/top.bcs", {tp::WRITE_LONG{"0x100", "0"}}});
  });
  EXPECT_EQ("Failure(\"WRITE_LONG: 4 byte(s) at offset 256 do not fit in 17 bytes\")",
            failed.error);
  EXPECT_EQ(
      "Extending game scripts ...\n"
      "ERROR: [mymod/top.bcs] -> [baldur.bcs] Patching Failed (EXTEND_TOP/BOTTOM)\n",
      failed.console);
  // The failed run got no further than patching, so the file still holds the result of the first,
  // successful extension.
  EXPECT_EQ("SC\nIF\nPatched\nEND\nIF\nGame\nEND\nSC\n", read("override/baldur.bcs"));
}

TEST_F(ExtendTest, ScriptsThatAreNotCompiledScriptsWriteNothing) {
  // The .txt extension means the text is not compiled, and having no line feed it is refused when
  // its frame is stripped, before the write.
  write("mymod/plain.txt", "IF True() THEN END");
  const fixtures::Printed printed = capture([&] {
    run_extend_bottom(context, {"baldur.bcs", "mymod/plain.txt", {}});
  });
  EXPECT_EQ("Failure(\"not a BCS script\")", printed.error);
  EXPECT_FALSE(exists("override/baldur.bcs"));
  const fixtures::Printed missing = capture([&] {
    // Unlike in the test for allowed names, this script is on no such list, so reading it from the
    // game fails before the mod's script is looked at.
    run_extend_bottom(context, {"nothere.bcs", "mymod/top.bcs", {}});
  });
  EXPECT_EQ("Failure(\"resource NOTHERE.BCS not found\")", missing.error);
}

// Two states, the first leading to state 1 of `dialogue` with a trigger and an action.
testing::TestDlg two_states_into(const std::string& dialogue) {
  testing::TestDlg dlg;
  dlg.states = {{0, 0, 2, 0}, {1, 2, 1, -1}};
  dlg.transitions = {{0x1 | 0x4, 1, 0, 0, 0, dialogue, 1},
                     {0x8 | 0x2, 0, 0, 0, 0, "", 0},
                     {0x8, 0, 0, 0, 0, "", 0}};
  dlg.state_triggers = {"NumTimesTalkedTo(0)"};
  dlg.transition_triggers = {"Global(\"X\",\"GLOBAL\",1)"};
  dlg.actions = {"SetGlobal(\"X\",\"GLOBAL\",2)"};
  return dlg;
}

// A game with the sample game's IDS files and scripts.
class ScriptActionsTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    testing::TestGame test_game = testing::game_with({{"Hello", ""}, {"Bye", ""}});
    test_game.resources = testing::script_resources();
    load(test_game);
    write("override/readme", "keeps the directory");
    write("mymod/backup/readme", "keeps the directory");
    // The component's transaction has to be open before an action writes. Its folder and number 0
    // are where the test below finds UNINSTALL.0.
    transaction.begin("mymod/backup", 0);
  }
  const std::string& sample(const std::string& name) {
    for (const auto& [script, bytes] : testing::sample_scripts())
      if (script == name) return bytes;
    // A misspelled sample name throws instead of giving an empty script that comparisons might
    // accept.
    throw NotFound();
  }
  fixtures::Printed compile(std::vector<std::string> files, std::vector<std::string> tra = {}) {
    return capture([&] {
      // Goes through run_action and not compile_script_files, so the handling of the translation
      // files and the message with the number of scripts are tested too.
      run_action(context, TpAction{tp::COMPILE{std::move(files), std::move(tra)}});
    });
  }
};

TEST_F(ScriptActionsTest, CompileWritesEachScriptWithItsTextsAsStrings) {
  // The game starts with Hello as string 0 and Bye as string 1. @1 repeats Bye and so must reuse
  // number 1, while @2 is new text and gets the next free number, 2; the two numbers appear in the
  // compiled actions below.
  write("mymod/x.tra", "@1 = ~Bye~\n@2 = ~Fresh~\n");
  write(
      "mymod/xy_guard.baf",
      "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,@1) DisplayString(Player1,@2) END\n");
  const fixtures::Printed printed = compile({"mymod/xy_guard.baf"}, {"mymod/x.tra"});
  EXPECT_EQ("", printed.error) << printed.console;
  EXPECT_EQ("Compiling 1 script(s) ...\n", printed.console);
  const std::string compiled = read("override/XY_GUARD.BCS");
  EXPECT_NE(std::string::npos, compiled.find("\n1 0 0 0 0\"\" \"\" AC\n")) << compiled;
  EXPECT_NE(std::string::npos, compiled.find("\n2 0 0 0 0\"\" \"\" AC\n")) << compiled;
  // Backed up and listed for uninstall like every write of the component.
  EXPECT_NE(std::string::npos, read("mymod/backup/0/UNINSTALL.0").find("override/XY_GUARD.BCS\n"));
}

TEST_F(ScriptActionsTest, AnIdsFileAComponentChangedIsReadAgain) {
  write("mymod/a.baf", "IF True() THEN RESPONSE #100 Shout(HELP) END\n");
  // This first compile matters for the test, since it makes the run read SHOUTIDS.IDS; the later
  // ones then show whether a kept copy is renewed.
  ASSERT_EQ("", compile({"mymod/a.baf"}).error);
  write("mymod/b.baf", "IF True() THEN RESPONSE #100 Shout(XY_CALL) END\n");
  const fixtures::Printed unknown = compile({"mymod/b.baf"});
  EXPECT_EQ("Failure(\"[XY_CALL] is not in SHOUTIDS.IDS (parameter ID of Shout(I:ID*SHOUTIDS))\")",
            unknown.error);
  EXPECT_FALSE(exists("override/B.BCS"));
  // The append goes through the component like any mod's change. The same source that failed
  // before must now compile, with 77 as the parameter of Shout.
  run_action(context, TpAction{tp::APPEND{"SHOUTIDS.IDS", "77 XY_CALL", {}}});
  ASSERT_EQ("", compile({"mymod/b.baf"}).error);
  EXPECT_NE(std::string::npos, read("override/B.BCS").find("\n77 0 0 0 0\"\" \"\" AC\n"));
}

TEST_F(ScriptActionsTest, ExtendingWithASourceCompilesItsPatchedText) {
  write("mymod/more.baf", "IF Global(\"X\",\"GLOBAL\",0) THEN RESPONSE #100 NoAction() END\n");
  const fixtures::Printed printed = capture([&] {
    // The replacement includes the quotes, so it hits the variable name in the source. GLOBALY in
    // the compiled block proves that the patch ran before the compiler.
    run_extend_bottom(context,
                      {"BALDUR.BCS", "mymod/more.baf", {tp::REPLACE_TEXTUALLY{"\"X\"", "\"Y\""}}});
  });
  EXPECT_EQ("", printed.error) << printed.console;
  const std::string& game_script = sample("BALDUR");
  EXPECT_EQ(
      game_script.substr(0, game_script.size() - 3) +
          "CR\nCO\nTR\n16399 0 0 0 0 \"GLOBALY\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\n"
          "CO\nRS\nRE\n100AC\n0OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nOB\n"
          "0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nOB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"
          "0 0 0 0 0\"\" \"\" AC\nRE\nRS\nCR\nSC\n",
      read("override/BALDUR.BCS"));
  write("mymod/bad.baf", "IF\n  Sea(Myself)\nTHEN END\n");
  const fixtures::Printed bad = capture([&] {
    run_extend_top(context, {"AR0100.BCS", "mymod/bad.baf", {}});
  });
  EXPECT_EQ("Failure(\"unknown trigger [Sea]\")", bad.error);
  EXPECT_EQ(
      "Extending game scripts ...\n"
      "ERROR: [mymod/bad.baf] line 2: unknown trigger [Sea]\n"
      "\tat column 3-5, near [Sea], searched TRIGGER.IDS\n",
      bad.console);
  EXPECT_FALSE(exists("override/AR0100.BCS"));
}

TEST_F(ScriptActionsTest, DecompileAndPatchChangesOnlyWhatThePatchesChange) {
  std::string patched;
  const fixtures::Printed script = capture([&] {
    patched =
        decompile_and_patch(context, sample("SHOPKP"),
                            {tp::REPLACE_TEXTUALLY{"RunAwayFrom(NearestEnemyOf(Myself),90)",
                                                   "RunAwayFrom(NearestEnemyOf(Myself),180)"}});
  });
  EXPECT_EQ("", script.error) << script.console;
  std::string expected = sample("SHOPKP");
  const std::size_t at = expected.find("90 0 0 0 0\"\" \"\" AC");
  ASSERT_NE(std::string::npos, at);
  // Replaces the two characters of 90 with 180 in the original bytes, so the comparison also
  // proves that nothing else moved in the round trip.
  EXPECT_EQ(expected.replace(at, 2, "180"), patched);
  EXPECT_EQ(sample("AR0100"), decompile_and_patch(context, sample("AR0100"), {}));

  testing::TestDlg dialogue = two_states_into("SHOPKP");
  const std::string bytes = testing::make_dlg(dialogue);
  EXPECT_EQ(bytes, decompile_and_patch(context, bytes, {}));
  dialogue.transition_triggers = {"Global(\"X\",\"GLOBAL\",5)"};
  // Of the scripts in this dialogue, just the transition trigger ends in 1), the others ending in
  // 0) and 2), so the replacement changes that one place.
  EXPECT_EQ(testing::make_dlg(dialogue),
            decompile_and_patch(context, bytes, {tp::REPLACE_TEXTUALLY{"1)", "5)"}}));
  EXPECT_EQ("Failure(\"DECOMPILE_AND_PATCH on a file that is no script or dialogue\")",
            capture([&] { decompile_and_patch(context, "ITM V1  ", {}); }).error);
}

// Each single step alone, and each pair giving back the bytes it started from: the script
// as its canonical text, the dialogue as D text under the file's resource name, its
// transitions into itself written GOTO and compiled back to that name.
TEST_F(ScriptActionsTest, TheSingleStepsConvertTheBufferOfTheirFile) {
  auto step = [](tp::ScriptConversion conversion) {
    return TpPatch{tp::SCRIPT_CONVERSION{conversion}};
  };
  const TpPatch to_baf = step(tp::ScriptConversion::DecompileBcsToBaf);
  const TpPatch to_bcs = step(tp::ScriptConversion::CompileBafToBcs);
  const TpPatch to_d = step(tp::ScriptConversion::DecompileDlgToD);
  const TpPatch to_dlg = step(tp::ScriptConversion::CompileDToDlg);
  testing::TestDlg dialogue = two_states_into("XYDLG");
  // The last transition now leads to another dialogue, so the D text has to show both forms, GOTO
  // for XYDLG itself and EXTERN for SHOPKP.
  dialogue.transitions.back() = {0x1, 0, 0, 0, 0, "SHOPKP", 0};
  const std::string dlg = testing::make_dlg(dialogue);
  const fixtures::Printed printed = capture([&] {
    for (const auto& [name, source] : testing::sample_script_sources()) {
      EXPECT_EQ(source + "\n", apply_patches(context, sample(name), {to_baf}, name + ".BCS"));
      // Two steps in one list share the buffer: the second one compiles the text that the first
      // one left there.
      EXPECT_EQ(sample(name), apply_patches(context, sample(name), {to_baf, to_bcs}, "x.bcs"));
      EXPECT_EQ(sample(name), apply_patches(context, source, {to_bcs}, "mymod/x.baf"));
    }
    // The file name supplies the dialogue name, XYDLG, which is the name the first transition
    // points to; that makes it a jump within the dialogue.
    const std::string text = apply_patches(context, dlg, {to_d}, "mymod/xydlg.dlg");
    EXPECT_TRUE(text.starts_with("BEGIN ~XYDLG~\n")) << text;
    EXPECT_NE(std::string::npos, text.find(" GOTO 1\n")) << text;
    EXPECT_NE(std::string::npos, text.find(" EXTERN ~SHOPKP~ 0\n")) << text;
    EXPECT_EQ(dlg, apply_patches(context, text, {to_dlg}, "mymod/xydlg.dlg"));
    // Under another name the dialogue keeps the one it names, and the only dialogue the
    // text builds is the result.
    EXPECT_EQ(dlg, apply_patches(context, dlg, {to_d, to_dlg}, "override/copy.dlg"));
    EXPECT_EQ(dlg, apply_patches(context, text, {to_dlg}, "mymod/other.d"));
  });
  EXPECT_EQ("", printed.error) << printed.console;
  const std::pair<TpPatch, std::string> refused[] = {
      {to_baf, "Failure(\"[x.itm] is not a compiled script (BCS)\")"},
      {to_d, "Failure(\"[x.itm] is not a compiled dialogue (DLG)\")"},
  };
  for (const auto& [patch, error] : refused)
    EXPECT_EQ(error, capture([&] { apply_patches(context, "ITM V1  ", {patch}, "x.itm"); }).error);
  // No file is given here, so the message speaks of the buffer. The bytes are already a dialogue,
  // and the step refuses them before parsing.
  EXPECT_EQ("Failure(\"the buffer is a compiled dialogue already\")",
            capture([&] { apply_patches(context, dlg, {to_dlg}); }).error);
  // The file two.d asks for a dialogue TWO, and with both A and B built there is no single one to
  // fall back on.
  EXPECT_EQ("Failure(\"[two.d] builds 2 dialogues and none named TWO\")",
            capture([&] {
              apply_patches(context,
                            "BEGIN A IF ~~ THEN BEGIN 0 SAY #0 IF ~~ THEN EXIT END\n"
                            "BEGIN B IF ~~ THEN BEGIN 0 SAY #1 IF ~~ THEN EXIT END\n",
                            {to_dlg}, "two.d");
            }).error);
}

// The run's IDS files are taken never to change here, so only dropping them shows a
// symbol appended since they were read.
TEST_F(ScriptActionsTest, ClearIdsMapAndClearEverythingDropTheIdsFiles) {
  write("mymod/call.baf", "IF True() THEN RESPONSE #100 Shout(XY_CALL) END\n");
  const TpAction clears[] = {TpAction{tp::CLEAR_IDS_MAP{}}, TpAction{tp::CLEAR_EVERYTHING{}}};
  for (const TpAction& clear : clears) {
    // Each round starts with a fresh library, and the file below is rewritten without XY_CALL, so
    // the second clearing action is not helped by what the first one did.
    context.script_ids = std::make_shared<IdsLibrary>(game_ids_reader(game));
    write("override/SHOUTIDS.IDS", "IDS V1.0\n1 ALERT\n2 HELP\n");
    EXPECT_NE("", compile({"mymod/call.baf"}).error);
    write("override/SHOUTIDS.IDS", "IDS V1.0\n1 ALERT\n2 HELP\n77 XY_CALL\n");
    // The symbol is on disk by now, yet compiling still fails, which shows that the kept copy is
    // in use. Without this check the success after the clearing action would prove nothing.
    EXPECT_NE("", compile({"mymod/call.baf"}).error);
    run_action(context, clear);
    ASSERT_EQ("", compile({"mymod/call.baf"}).error);
    EXPECT_NE(std::string::npos, read("override/CALL.BCS").find("\n77 0 0 0 0\"\" \"\" AC\n"));
  }
}

TEST_F(ScriptActionsTest, ReplaceBcsBlockTakesSourcesCompiledToTheGamesBytes) {
  // The old source must compile to exactly the bytes of one block in BALDUR, or the replacement
  // would find nothing to match.
  write("mymod/old.baf",
        "IF\n  GlobalTimerExpired(\"SHOP_RESTOCK\",\"GLOBAL\")\nTHEN\n  RESPONSE #100\n"
        "    IncrementGlobal(\"SHOP_STOCK\",\"GLOBAL\",1)\n"
        "    SetGlobalTimer(\"SHOP_RESTOCK\",\"GLOBAL\",ONE_DAY)\nEND\n");
  write("mymod/new.baf",
        "IF GlobalTimerExpired(\"SHOP_RESTOCK\",\"GLOBAL\") THEN RESPONSE #100\n"
        "  IncrementGlobal(\"SHOP_STOCK\",\"GLOBAL\",2) END\n");
  std::string patched;
  const fixtures::Printed printed = capture([&] {
    patched = apply_patch(context, sample("BALDUR"),
                          TpPatch{tp::REPLACE_BCS_BLOCK{"mymod/old.baf", "mymod/new.baf"}});
  });
  EXPECT_EQ("", printed.error) << printed.console;
  // Compiling the two sources inside a patch must not print anything.
  EXPECT_EQ("", printed.console);
  // The expected script is made by editing the sample's bytes: the increment's amount turns from 1
  // to 2, and the second action, which sets the timer, is removed.
  std::string expected = sample("BALDUR");
  const std::size_t increment = expected.find("1 0 0 0 0\"GLOBALSHOP_STOCK\"");
  ASSERT_NE(std::string::npos, increment);
  const std::size_t end = expected.find("RE\n", increment);
  // The text searched for is the end of one action followed by the start of the next; adding 3
  // skips the first "AC\n", so the erased part begins with the second action and stops before the
  // "RE" that closes the response.
  const std::size_t timer = expected.find("AC\nAC\n", increment) + 3;
  ASSERT_LT(timer, end);
  expected.erase(timer, end - timer);
  // The position is still right after the erase, because the removed bytes all lie behind it.
  expected[increment] = '2';
  EXPECT_EQ(expected, patched);
}

}  // namespace
}  // namespace tazel
