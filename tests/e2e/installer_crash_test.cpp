// The installer killed or failing at every moment: a component of twelve actions that write,
// patch and compile (dialogues and AI scripts), and one in the later .TP2 form (a loop of
// copies with patches, an INNER_ACTION, a function that writes files, a list loop), is made
// to fail at each action, and the process is killed after each of its file writes, renames
// and flushes while installing, and after each write and rename while uninstalling. After the
// rollback, or after the next run with
// --uninstall, the game folder must be exactly as it was (the strings appended to dialog.tlk,
// Tazel.log and the backup folder aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"
#include "support/script_files.h"
#include "support/tree.h"

namespace tazel::testing {
namespace {

using namespace std::string_literals;

constexpr std::uint16_t k_itm = 1005;
constexpr std::uint16_t k_dlg = 1011;

const std::vector<std::string> k_actions = {
    "COPY_EXISTING ~SW1H01.ITM~ ~override~ WRITE_LONG 0x10 5\n",
    "COPY ~override/old.itm~ ~override/old.itm~ WRITE_ASCII 0 ~new~\n",
    "COPY ~mymod/a.2da~ ~override/a.2da~\n",
    "APPEND ~a.2da~ ~row 1~\n",
    "COMPILE ~mymod/x.d~\n",
    "COMPILE ~mymod/x.baf~\n",
    "EXTEND_BOTTOM ~BALDUR.BCS~ ~mymod/y.baf~\n",
    "COPY_EXISTING ~SW1H01.ITM~ ~override/sw2.itm~ SAY DESC ~A new description~\n",
    "STRING_SET ~Hello~ ~Changed hello~\n",
    "COPY ~mymod/b.txt~ ~B.TXT~\n",
    "COPY ~mymod/b.txt~ ~override/B.TXT~\n",
    "COPY_EXISTING ~SW1H01.ITM~ ~override~ WRITE_BYTE 0 1\n",
};

const std::vector<std::string> k_later_actions = {
    "OUTER_FOR (i = 1; i <= 3; ++i) BEGIN\n"
    "  COPY_EXISTING ~SW1H01.ITM~ ~override/loop%i%.itm~\n"
    "    WRITE_LONG 0x10 i * 3\n"
    "    PATCH_IF i = 2 BEGIN SAY 0x8 ~A looped description~ END\n"
    "END\n",
    "COPY_EXISTING ~SW1H01.ITM~ ~override~\n"
    "  INNER_ACTION BEGIN\n"
    "    COPY ~override/old.itm~ ~override/old.itm~ WRITE_ASCII 0 ~inner~\n"
    "  END\n"
    "  WRITE_LONG 0x10 7\n",
    "DEFINE_ACTION_FUNCTION write_table STR_VAR row = ~~ RET rows BEGIN\n"
    "  COPY ~mymod/a.2da~ ~override/a.2da~\n"
    "  APPEND ~a.2da~ ~%row%~\n"
    "  COPY ~mymod/b.txt~ ~B.TXT~\n"
    "  OUTER_SET rows = 2\n"
    "END\n"
    "LAF write_table STR_VAR row = ~row 1~ RET rows END\n",
    "ACTION_FOR_EACH file IN ~b.txt~ ~x.d~ BEGIN\n"
    "  COPY ~mymod/%file%~ ~override/%file%~ EVALUATE_BUFFER\n"
    "END\n",
    "STRING_SET_EVALUATE 0 + 1 ~Changed hello~\n",
    "COMPILE EVALUATE_BUFFER ~mymod/x.d~\n",
    "OUTER_PATCH_SAVE label ~looped~ BEGIN WRITE_BYTE 0 0x4c END\n"
    "COPY_EXISTING ~loop2.itm~ ~override/loop2.itm~ WRITE_ASCIIE 0x20 ~%label%~ #8\n",
};

const std::vector<std::string>& actions_of(const std::string& form) {
  return form == "later" ? k_later_actions : k_actions;
}

// The texts of the entries of a TLK file, read field by field.
std::vector<std::string> tlk_texts(const std::string& bytes) {
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  std::uint32_t count = u32(10);
  std::uint32_t texts = u32(14);
  std::vector<std::string> result;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t entry = 18 + 26 * i;
    result.push_back(bytes.substr(texts + u32(entry + 18), u32(entry + 22)));
  }
  return result;
}

// The parameter is the form of the component's script: "older" or "later".
class CrashTest : public ::testing::TestWithParam<std::string> {
 public:
  // A fresh game in `dir` with the mod whose one component holds `actions`.
  void write_game(const TempDir& dir, const std::vector<std::string>& actions) {
    TestGame game = game_with({{"Zero", ""}, {"Hello", ""}});
    TestDlg foo;
    foo.states.push_back({0, 0, 1, -1});
    foo.transitions.push_back({8});
    game.resources = {{"SW1H01", k_itm, make_item({{1, 2}}), 0}, {"FOO", k_dlg, make_dlg(foo), 0}};
    for (const TestResource& file : script_resources()) game.resources.push_back(file);
    game.write_to(dir.path().string());
    write_file(dir.file("override/old.itm"), "old item bytes");
    write_file(dir.file("B.TXT"), "the game's own text");
    write_file(dir.file("mymod/a.2da"), "2DA V1.0\r\n0\r\n   A\r\nrow0 1\r\n");
    write_file(dir.file("mymod/b.txt"), "the mod's text");
    write_file(dir.file("mymod/x.baf"),
               "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,~A scripted line~) END\n");
    write_file(
        dir.file("mymod/y.baf"),
        "IF Global(\"Y\",\"GLOBAL\",0) THEN RESPONSE #100 SetGlobal(\"Y\",\"GLOBAL\",1) END\n");
    write_file(dir.file("mymod/x.d"),
               "BEGIN NEW IF ~~ THEN BEGIN s SAY ~Brand new~ IF ~~ THEN EXIT END\n"
               "APPEND FOO IF ~~ THEN BEGIN t SAY ~Appended~ IF ~~ THEN EXIT END END\n");
    std::filesystem::create_directories(dir.path() / "mymod/backup");
    std::string tp2 = "BACKUP ~mymod/backup~ AUTHOR ~me~\nBEGIN ~Every action~\n";
    for (const std::string& action : actions) tp2 += action;
    write_file(dir.file("mymod/mymod.tp2"), tp2);
    original_ = state_of(dir);
  }

  std::map<std::string, std::string> state_of(const TempDir& dir) {
    return tree_snapshot(dir.path().string(),
                         {"mymod/backup", "Tazel.log", "tazel.lock", "dialog.tlk"});
  }

  RunResult run(const TempDir& dir, const std::string& answers, const FaultPlan* plan = nullptr) {
    RunOptions options = in_dir(dir);
    options.input = "\n";
    if (plan != nullptr) options = with_faults(options, *plan);
    return run_tazel({"mymod/mymod.tp2", answers, "--tlkout", "dialog.tlk"}, options);
  }

  // The game folder is as it was: its files, and the strings it had (new ones may follow).
  void expect_as_before(const TempDir& dir, const std::string& when) {
    EXPECT_EQ("", tree_differences(original_, state_of(dir))) << when;
    EXPECT_EQ("", files_below(dir.file("mymod/backup"))) << when;
    std::vector<std::string> texts = tlk_texts(read_file(dir.file("dialog.tlk")));
    ASSERT_LE(2u, texts.size()) << when;
    EXPECT_EQ("Zero", texts[0]) << when;
    EXPECT_EQ("Hello", texts[1]) << when;
  }

  int count_of(const std::string& operation, const std::string& answers, bool installed) {
    TempDir dir;
    write_game(dir, actions_of(GetParam()));
    if (installed) run(dir, "--yes");
    FaultPlan plan;
    plan.counts_file = dir.file("counts");
    run(dir, answers, &plan);
    return read_fault_counts(dir.file("counts"))[operation];
  }

  std::map<std::string, std::string> original_;
};

TEST_P(CrashTest, TheComponentInstallsAndUninstallsWhole) {
  TempDir dir;
  write_game(dir, actions_of(GetParam()));
  RunResult r = run(dir, "--yes");
  ASSERT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [Every action]")) << r.out;
  const std::vector<std::string> texts = tlk_texts(read_file(dir.file("dialog.tlk")));
  EXPECT_EQ("Changed hello", texts[1]);
  if (GetParam() == "older") {
    EXPECT_TRUE(contains(read_file(dir.file("override/BALDUR.BCS")), "\"GLOBALY\""));
    const auto line = std::find(texts.begin(), texts.end(), "A scripted line");
    ASSERT_NE(texts.end(), line);
    EXPECT_TRUE(contains(read_file(dir.file("override/X.BCS")),
                         "\n" + std::to_string(line - texts.begin()) + " 0 0 0 0\"\" \"\" AC\n"));
  } else {
    EXPECT_EQ('\x09', read_file(dir.file("override/loop3.itm"))[0x10]);
    EXPECT_EQ("Looped\0\0"s, read_file(dir.file("override/loop2.itm")).substr(0x20, 8));
    EXPECT_EQ("innertem bytes", read_file(dir.file("override/old.itm")));
    EXPECT_EQ("2DA V1.0\r\n0\r\n   A\r\nrow0 1\r\nrow 1\r\n",
              read_file(dir.file("override/a.2da")));
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), "A looped description") != texts.end());
  }
  EXPECT_NE("", tree_differences(original_, state_of(dir)));
  run(dir, "--uninstall");
  expect_as_before(dir, "after --uninstall");
}

TEST_P(CrashTest, FailureAtEachActionRollsBack) {
  const std::vector<std::string>& all = actions_of(GetParam());
  for (std::size_t k = 1; k <= all.size(); ++k) {
    TempDir dir;
    std::vector<std::string> actions(all.begin(), all.begin() + (k - 1));
    actions.push_back("FAIL ~Action " + std::to_string(k) + " fails~\n");
    write_game(dir, actions);
    RunResult r = run(dir, "--yes");
    EXPECT_TRUE(contains(r.out, "rolling back to previous state")) << k;
    EXPECT_EQ(1, r.status) << k;
    expect_as_before(dir, "failing at action " + std::to_string(k));
  }
}

// Killed after the n-th of `operation` while installing: the next run, answering
// --uninstall, brings the game back whatever n was.
void kill_while_installing(CrashTest& test, const std::string& operation, int total) {
  for (int n = 1; n <= total; ++n) {
    TempDir dir;
    test.write_game(dir, actions_of(test.GetParam()));
    FaultPlan plan;
    plan.kill_after = operation;
    plan.kill_at = n;
    RunResult killed = test.run(dir, "--yes", &plan);
    EXPECT_NE(0, killed.status) << operation << " " << n;
    test.run(dir, "--uninstall");
    test.expect_as_before(dir, "killed after " + operation + " " + std::to_string(n));
  }
}

TEST_P(CrashTest, KilledAfterAnyWriteWhileInstalling) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  int writes = count_of("write", "--yes", false);
  ASSERT_LT(20, writes);
  kill_while_installing(*this, "write", writes);
}

TEST_P(CrashTest, KilledAfterAnyRenameWhileInstalling) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  int renames = count_of("rename", "--yes", false);
  ASSERT_LT(10, renames);
  kill_while_installing(*this, "rename", renames);
}

// The component's files go in place as they are written, each after its list line is on
// disk, and are flushed together when it ends, before the log names it: killed after any of
// those flushes, or after any other, the next run still brings the game back.
TEST_P(CrashTest, KilledAfterAnyFlushWhileInstalling) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  int fsyncs = count_of("fsync", "--yes", false);
  ASSERT_LT(20, fsyncs) << fsyncs;
  kill_while_installing(*this, "fsync", fsyncs);
}

// The n-th flush fails (the disk reports an error): the run says so, and the game comes
// back whole, at once or from the next run, whichever flush it was.
TEST_P(CrashTest, FlushFailingAnywhereWhileInstalling) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  const int fsyncs = count_of("fsync", "--yes", false);
  for (int n = 1; n <= fsyncs; ++n) {
    TempDir dir;
    write_game(dir, actions_of(GetParam()));
    FaultPlan plan;
    plan.fail = "fsync";
    plan.fail_at = n;
    RunResult failed = run(dir, "--yes", &plan);
    EXPECT_TRUE(contains(failed.out, "Input/output error")) << n << failed.out;
    run(dir, "--uninstall");
    expect_as_before(dir, "flush " + std::to_string(n) + " failing");
  }
}

// Killed after the n-th write or rename while uninstalling: a second uninstall finishes
// the job and no original is lost.
TEST_P(CrashTest, KilledAnywhereWhileUninstalling) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  for (const std::string operation : {"write", "rename"}) {
    int total = count_of(operation, "--uninstall", true);
    ASSERT_LT(1, total) << operation;
    for (int n = 1; n <= total; ++n) {
      TempDir dir;
      write_game(dir, actions_of(GetParam()));
      run(dir, "--yes");
      FaultPlan plan;
      plan.kill_after = operation;
      plan.kill_at = n;
      run(dir, "--uninstall", &plan);
      run(dir, "--uninstall");
      expect_as_before(dir, "uninstall killed after " + operation + " " + std::to_string(n));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CrashTest, ::testing::Values("older", "later"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tazel::testing
