// Compiler faults found by running random .D files through the program, each kept as the
// smallest case that showed it: the dialogues written must load back as they were meant.
#include <gtest/gtest.h>

#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

// FLAGS written in D may carry the presence bits (reply, trigger, action, exit, journal);
// the saved transition must claim only the fields it has, and keep its GOTO target.
TEST(CompilerFuzzFound, FlagsWithPresenceBitsSaveOnlyThePresentFields) {
  TempDir dir;
  game_with({{"Hello", ""}}).write_to(dir.path().string());
  write_file(dir.file("a.d"),
             "BEGIN ~new~\n"
             "IF ~~ THEN BEGIN a SAY #0\n"
             "  IF ~~ THEN FLAGS 0x9F GOTO a\n"
             "  IF ~~ THEN REPLY #0 FLAGS 0x100 EXIT\n"
             "END\n");
  RunResult r = run_tazel({"a.d"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  TestDlg expected;
  expected.states = {{0, 0, 2, -1}};
  expected.transitions = {{0x80, 0, 0, 0, 0, "NEW", 0}, {0x100 | 0x1 | 0x8, 0}};
  EXPECT_EQ(make_dlg(expected), read_file(dir.file("NEW.DLG")));
}

}  // namespace
}  // namespace tazel::testing
