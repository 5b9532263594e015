// Bad scripts and dialogues in the later .TP2 form, on the sample game: a .BAF file that
// does not parse or names what the IDS files lack fails its COMPILE or EXTEND, and a
// single step of DECOMPILE_AND_PATCH on a buffer of the wrong kind fails naming the file;
// each fails the component with its message and rolls back what it wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/runner.h"
#include "support/sample_game.h"

namespace tazel::testing {
namespace {

class LaterScriptErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    write_sample_game(dir.path().string(), SampleEdition::Classic);
    write_file(dir.file("mymod/backup/.keep"), "");
    write_file(dir.file("override/old.itm"), "the old file");
    write_file(dir.file("mymod/bad.baf"), "IF True( THEN END\n");
    write_file(dir.file("mymod/unset.baf"),
               "IF True() THEN RESPONSE #100\n  SetGlobal(\"x\",\"GLOBAL\",%unset%)\nEND\n");
    write_file(dir.file("mymod/dance.baf"), "IF True() THEN RESPONSE #100 Dance() END\n");
    write_file(dir.file("mymod/noted.baf"),
               "IF True() THEN RESPONSE #100 DisplayString(Myself,@99) END\n");
  }
  // A component that replaces override/old.itm, then runs `actions`.
  RunResult install(const std::string& actions) {
    write_file(dir.file("mymod/mymod.tp2"),
               "BACKUP ~mymod/backup~ SUPPORT ~me~\nBEGIN ~Broken~\n"
               "COPY_EXISTING ~SW1H01.ITM~ ~override/old.itm~\n" +
                   actions + "\n");
    return run_tazel({"--yes", "mymod/mymod.tp2"}, in_dir(dir));
  }
  TempDir dir;
};

struct ErrorCase {
  std::string actions;
  std::string message;  // a line the run prints
};

TEST_F(LaterScriptErrors, FailTheComponentWithTheirMessage) {
  const ErrorCase cases[] = {
      {"COMPILE ~mymod/bad.baf~",
       "[mymod/bad.baf] PARSE ERROR at line 1 column 10-13\nNear Text: THEN\n"
       "\tsyntax error: expected an argument\n"},
      // A %name% of no variable stays as written, and is no symbol.
      {"COMPILE EVALUATE_BUFFER ~mymod/unset.baf~",
       "ERROR: [mymod/unset.baf] line 2: symbol [%unset%] given for parameter Value, which has "
       "no IDS file\n"},
      {"COMPILE ~mymod/dance.baf~", "ERROR: [mymod/dance.baf] line 1: unknown action [Dance]\n"},
      {"EXTEND_TOP ~SHOPKP.BCS~ ~mymod/noted.baf~", "ERROR: No translation provided for @99\n"},
      {"COPY_EXISTING ~SW1H01.ITM~ ~override~ DECOMPILE_BCS_TO_BAF",
       "ERROR: Failure(\"[mymod/mymod.tp2] line 4, DECOMPILE_BCS_TO_BAF: [SW1H01.ITM] is not a "
       "compiled script (BCS)\")\n"},
      {"COPY_EXISTING ~SHOPKP.BCS~ ~override~ DECOMPILE_DLG_TO_D",
       "ERROR: Failure(\"[mymod/mymod.tp2] line 4, DECOMPILE_DLG_TO_D: [SHOPKP.BCS] is not a "
       "compiled dialogue (DLG)\")\n"},
      {"COPY_EXISTING ~SHOPKP.BCS~ ~override~ COMPILE_BAF_TO_BCS",
       "ERROR: Failure(\"[mymod/mymod.tp2] line 4, COMPILE_BAF_TO_BCS: [SHOPKP.BCS] is a "
       "compiled script already\")\n"},
      {"COPY_EXISTING ~SHOPKP.DLG~ ~override~ COMPILE_D_TO_DLG",
       "ERROR: Failure(\"[mymod/mymod.tp2] line 4, COMPILE_D_TO_DLG: [SHOPKP.DLG] is a "
       "compiled dialogue already\")\n"},
      // Text that is no D source: the parse error of the text the patches made.
      {"COPY_EXISTING ~SHOPKP.DLG~ ~override~ DECOMPILE_DLG_TO_D\n"
       "  REPLACE_TEXTUALLY ~^BEGIN~ ~BEGUN~ COMPILE_D_TO_DLG",
       "[SHOPKP.DLG] PARSE ERROR at line 1 column 0-4\nNear Text: BEGUN\n"},
  };
  for (const ErrorCase& c : cases) {
    const RunResult r = install(c.actions);
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_TRUE(contains(r.out, "\nERROR Installing [Broken], rolling back to previous state\n"))
        << r.out;
    EXPECT_EQ("the old file", read_file(dir.file("override/old.itm"))) << c.actions;
    EXPECT_FALSE(std::filesystem::exists(dir.file("override/SHOPKP.BCS"))) << c.actions;
    EXPECT_FALSE(std::filesystem::exists(dir.file("override/SHOPKP.DLG"))) << c.actions;
  }
}

}  // namespace
}  // namespace tazel::testing
