// Bad input in the later .TP2 form: parse errors say where and which word, in the main
// script (the run stops) and in an INCLUDEd one (the component fails); run-time errors fail
// the component with the script, line and statement, and roll back what it wrote; calls
// and INCLUDEs nested deeper than the limit fail instead of crashing.
#include <gtest/gtest.h>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

class LaterErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    TestGame game;
    game.resources = {{"SWORD", 1005, std::string(0x40, '\0')}};
    game.strings = {{"Zero", ""}};
    game.write_to(dir.path().string());
    write_file(dir.file("mymod/backup/.keep"), "");
    write_file(dir.file("override/old.itm"), "the old file");
  }
  // A component that replaces override/old.itm, then runs `actions`.
  RunResult install(const std::string& actions) {
    write_file(dir.file("mymod/mymod.tp2"),
               "BACKUP ~mymod/backup~ SUPPORT ~me~\nBEGIN ~Broken~\n"
               "COPY_EXISTING ~SWORD.ITM~ ~override/old.itm~\n" +
                   actions);
    return run_tazel({"--yes", "mymod/mymod.tp2"}, in_dir(dir));
  }
  TempDir dir;
};

struct ErrorCase {
  std::string actions;
  std::string error;
};

// Each fails its component, which leaves the game as it was.
TEST_F(LaterErrors, RunTimeErrorsNameScriptLineAndStatement) {
  write_file(dir.file("mymod/lib.tpa"), "OUTER_SET fine = 1\nLAF not_there END\n");
  const ErrorCase cases[] = {
      {"LAF nothing END",
       "[mymod/mymod.tp2] line 4, LAUNCH_ACTION_FUNCTION: no action function "
       "named nothing"},
      {"OUTER_SET x = ~abc~ + 1",
       "[mymod/mymod.tp2] line 4, OUTER_SET: cannot convert abc to "
       "an integer"},
      {"COPY_EXISTING ~SWORD.ITM~ ~override~\n  READ_LONG 0x100 x",
       "[mymod/mymod.tp2] line 5, READ_LONG: 4 byte(s) at offset 256 are outside the 64 bytes"},
      {"COPY_EXISTING ~SWORD.ITM~ ~override~\n  LPF missing END",
       "[mymod/mymod.tp2] line 5, LAUNCH_PATCH_FUNCTION: no patch function named missing"},
      {"DEFINE_ACTION_FUNCTION f INT_VAR n = 0 BEGIN END\nLAF f INT_VAR n = ~many~ END",
       "[mymod/mymod.tp2] line 5, LAUNCH_ACTION_FUNCTION: cannot convert many to an integer"},
      {"DEFINE_ACTION_FUNCTION f RET a BEGIN OUTER_SET a = 1 END\nLAF f RET b END",
       "[mymod/mymod.tp2] line 5, LAUNCH_ACTION_FUNCTION: function f returns no variable b"},
      {"INCLUDE ~mymod/none.tpa~",
       "[mymod/mymod.tp2] line 4, INCLUDE: cannot find the included file mymod/none.tpa"},
      {"OUTER_WHILE ~not a number~ BEGIN END",
       "[mymod/mymod.tp2] line 4, OUTER_WHILE: cannot convert not a number to an integer"},
      {"OUTER_SET n = 1 / (n - n)",
       "[mymod/mymod.tp2] line 4, OUTER_SET: cannot convert n to an "
       "integer"},
      {"OUTER_SET n = 4\nOUTER_SET m = 1 / (n - 4)",
       "[mymod/mymod.tp2] line 5, OUTER_SET: division by zero"},
      {"INCLUDE ~mymod/lib.tpa~",
       "[mymod/lib.tpa] line 2, LAUNCH_ACTION_FUNCTION: no action function named not_there"},
      {"COPY_EXISTING ~SWORD.ITM~ ~override~\n  LPF ALTER_EFFECT INT_VAR match_opcode = 12 END",
       "[mymod/mymod.tp2] line 5, LAUNCH_PATCH_FUNCTION: ALTER_EFFECT cannot patch SWORD.ITM: it "
       "is no item, spell or creature file"},
      {"COPY_EXISTING ~SWORD.ITM~ ~override~\n  WRITE_ASCII 0 ~ITM V1  ~\n"
       "  LPF ADD_ITEM_EFFECT INT_VAR opcode = 1 END",
       "[mymod/mymod.tp2] line 6, LAUNCH_PATCH_FUNCTION: ADD_ITEM_EFFECT cannot patch SWORD.ITM: "
       "the file of 64 bytes is too short for its header of 114"},
  };
  for (const ErrorCase& c : cases) {
    const RunResult r = install(c.actions);
    EXPECT_TRUE(contains(r.out, "\nERROR Installing [Broken], rolling back to previous state\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR: Failure(\"" + c.error + "\")\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "PLEASE email the console output to me\n"));
    EXPECT_EQ("the old file", read_file(dir.file("override/old.itm"))) << c.actions;
  }
}

// A parse error in the main script ends the run before any component; one in an included
// file fails the component that includes it.
TEST_F(LaterErrors, ParseErrorsSayWhereAndWhichWord) {
  write_file(dir.file("mymod/mymod.tp2"),
             "BACKUP ~mymod/backup~\nBEGIN ~A~\n  OUTER_SET x = (1 +\n  PRINT ~x~\n");
  RunResult r = run_tazel({"--yes", "mymod/mymod.tp2"}, in_dir(dir));
  EXPECT_TRUE(contains(r.out,
                       "[mymod/mymod.tp2] PARSE ERROR at line 4 column 3-7\n"
                       "Near Text: PRINT\n\tsyntax error\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "Installing"));

  write_file(dir.file("mymod/bad.tpa"), "OUTER_SET y = 2\nOUTER_SPRINT\n");
  r = install("INCLUDE ~mymod/bad.tpa~\n");
  EXPECT_TRUE(contains(r.out, "[mymod/bad.tpa] PARSE ERROR at line 3 column 1-0\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nERROR Installing [Broken], rolling back")) << r.out;
  EXPECT_EQ("the old file", read_file(dir.file("override/old.itm")));
}

// ABORT and PATCH_ABORT fail their component, which is rolled back, and end the run: no
// later component is offered.
TEST_F(LaterErrors, AbortEndsTheRun) {
  for (const std::string abort :
       {"ABORT ~stop here~\n", "COPY_EXISTING ~SWORD.ITM~ ~override~ PATCH_ABORT ~stop here~\n"}) {
    const RunResult r = install(abort + "BEGIN ~After~\nPRINT ~never reached~\n");
    EXPECT_TRUE(contains(r.out, "FAILURE:\nstop here\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\nERROR Installing [Broken], rolling back")) << r.out;
    EXPECT_FALSE(contains(r.out, "never reached")) << r.out;
    EXPECT_FALSE(contains(r.out, "[After]")) << r.out;
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("the old file", read_file(dir.file("override/old.itm"))) << abort;
  }
}

// A thousand nested calls run; the call that would go deeper fails the component, and the
// run goes on.
TEST_F(LaterErrors, RecursionDeeperThanTheLimitFails) {
  const std::string recursive =
      "DEFINE_ACTION_FUNCTION down INT_VAR n = 0 BEGIN\n"
      "  ACTION_IF n > 1 BEGIN LAF down INT_VAR n = n - 1 END END\n"
      "END\n";
  RunResult r = install(recursive + "LAF down INT_VAR n = 1000 END\n");
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [Broken]")) << r.out.substr(0, 2000);
  r = install(recursive + "LAF down INT_VAR n = 1001 END\n");
  EXPECT_TRUE(contains(r.out, "function calls nested deeper than 1000 levels")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nERROR Installing [Broken], rolling back")) << r.out;
  EXPECT_EQ("the old file", read_file(dir.file("override/old.itm")));
  // A file that includes itself stops at the same depth.
  write_file(dir.file("mymod/self.tpa"), "INCLUDE ~mymod/self.tpa~\n");
  r = install("INCLUDE ~mymod/self.tpa~\n");
  EXPECT_TRUE(contains(r.out,
                       "[mymod/self.tpa] line 1, INCLUDE: included files nested deeper "
                       "than 1000 levels"))
      << r.out.substr(0, 2000);
  EXPECT_EQ("the old file", read_file(dir.file("override/old.itm")));
}

}  // namespace
}  // namespace tazel::testing
