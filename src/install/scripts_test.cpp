#include "install/scripts.h"

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

TEST(StripScriptFrame, KeepsTheBodyBetweenTheFirstLineAndTheLastS) {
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
  EXPECT_EQ("Extending game scripts ...\n", top.console);
  EXPECT_TRUE(top.log.ends_with("Extended script [baldur.bcs] with [mymod/top.bcs]\n")) << top.log;
  // The second extension reads the first one's result from the override directory.
  const fixtures::Printed bottom = capture([&] {
    run_extend_bottom(context, {"BALDUR.BCS", "MyMod\\Bottom.BCS", {}});
  });
  EXPECT_EQ("", bottom.error);
  EXPECT_EQ("SC\nIF\nTop\nEND\nIF\nGame\nEND\nIF\nBottom\nEND\nSC\n", read("override/baldur.bcs"));
  EXPECT_EQ((std::set<std::string>{"baldur.bcs", "readme"}), names_in("override"));
}

TEST_F(ExtendTest, AScriptAllowedToMissGetsTheModsBodyAlone) {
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
  const tp::EXTEND_TOP patched{
      "baldur.bcs", "mymod/top.bcs", {tp::REPLACE_TEXTUALLY{"Top", "Patched"}}};
  EXPECT_EQ("", capture([&] { run_extend_top(context, patched); }).error);
  EXPECT_EQ("SC\nIF\nPatched\nEND\nIF\nGame\nEND\nSC\n", read("override/baldur.bcs"));
  const fixtures::Printed failed = capture([&] {
    run_extend_top(context, {"baldur.bcs", "mymod/top.bcs", {tp::WRITE_LONG{"0x100", "0"}}});
  });
  EXPECT_EQ("Failure(\"WRITE_LONG: 4 byte(s) at offset 256 do not fit in 17 bytes\")",
            failed.error);
  EXPECT_EQ(
      "Extending game scripts ...\n"
      "ERROR: [mymod/top.bcs] -> [baldur.bcs] Patching Failed (EXTEND_TOP/BOTTOM)\n",
      failed.console);
  EXPECT_EQ("SC\nIF\nPatched\nEND\nIF\nGame\nEND\nSC\n", read("override/baldur.bcs"));
}

TEST_F(ExtendTest, ScriptsThatAreNotCompiledScriptsWriteNothing) {
  write("mymod/plain.baf", "IF True() THEN END");
  const fixtures::Printed printed = capture([&] {
    run_extend_bottom(context, {"baldur.bcs", "mymod/plain.baf", {}});
  });
  EXPECT_EQ("Failure(\"not a BCS script\")", printed.error);
  EXPECT_FALSE(exists("override/baldur.bcs"));
  const fixtures::Printed missing = capture([&] {
    run_extend_bottom(context, {"nothere.bcs", "mymod/top.bcs", {}});
  });
  EXPECT_EQ("Failure(\"resource NOTHERE.BCS not found\")", missing.error);
}

}  // namespace
}  // namespace tazel
