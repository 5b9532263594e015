#include "app/driver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/exit_commands.h"
#include "base/messages.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

TEST(Driver, ExitCommandsRunNewestFirstAfterAFailure) {
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  queue_exit_command("echo first >> order.txt");
  queue_exit_command("echo second >> order.txt");
  ::testing::internal::CaptureStdout();
  int status = run_program({"tazel", "--game", "nowhere"});
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(1, status);
  EXPECT_EQ(testing::echoed("second") + testing::echoed("first"),
            testing::read_file(dir.file("order.txt")));
  auto error = out.find("\nERROR: Failure(\"Unable to find CHITIN.KEY");
  auto executing = out.find(
      "Executing: [echo second >> order.txt]\nExecuting: [echo first >> "
      "order.txt]\n");
  EXPECT_NE(std::string::npos, error);
  EXPECT_LT(error, executing);
  reset_exit_commands();
  reset_messages();
}

TEST(Driver, TheGameIsUnlockedBeforeThePauseAndTheExitCommands) {
#ifdef _WIN32
  GTEST_SKIP() << "flock(1) is Linux's";
#endif
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  testing::game_with({{"Old", ""}}).write_to(dir.path().string());
  // flock(1) fails at once (-n) while another process holds the lock.
  queue_exit_command("flock -n tazel.lock echo free > lock.txt");
  ::testing::internal::CaptureStdout();
  int status = run_program({"tazel", "--tlkout", "out.tlk"});
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, status);
  EXPECT_EQ("free\n", testing::read_file(dir.file("lock.txt")));
  reset_exit_commands();
  reset_messages();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each run loads a game of its own: a second run in the same process looks in the game's
// override folder once, as the first did, and sees none of the first run's --game folders.
TEST(Driver, EachRunLoadsItsOwnGame) {
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  testing::game_with({{"Old", ""}}).write_to(dir.path().string());
  const std::string looked = "Cannot read [./override/NONE.DLG]\n";
  for (const auto& words : {std::vector<std::string>{"tazel", "--game", "elsewhere", "NONE.DLG"},
                            std::vector<std::string>{"tazel", "NONE.DLG"}}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(1, run_program(words));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, occurrences(out, looked)) << out;
    EXPECT_EQ(0u, occurrences(out, "elsewhere/override")) << out;
  }
  reset_messages();
}

// Each DLG to D job has its own from-index and translation numbering: a second job in the same
// process lists only the transitions it loaded, and gives its texts numbers and translation
// lines of their own.
TEST(Driver, EachDialogueJobHasItsOwnFromIndexAndNumbering) {
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  testing::game_with({{"Hello", ""}, {"Bye", ""}}).write_to(dir.path().string());
  std::filesystem::create_directories(dir.path() / "override");
  testing::TestDlg first;  // leads to SECOND's state 0
  first.states = {{0, 0, 1, -1}};
  first.transitions = {{0, 0, 0, 0, 0, "SECOND", 0}};
  testing::TestDlg second;
  second.states = {{1, 0, 1, -1}};
  second.transitions = {{0x8, 0, 0, 0, 0, "", 0}};
  testing::write_file(dir.file("override/FIRST.DLG"), testing::make_dlg(first));
  testing::write_file(dir.file("override/SECOND.DLG"), testing::make_dlg(second));
  const std::vector<std::string> both{"tazel", "--trans",   "--noheader", "--out",
                                      "both",  "FIRST.DLG", "SECOND.DLG"};
  const std::vector<std::string> alone{"tazel", "--trans", "--noheader",
                                       "--out", "alone",   "SECOND.DLG"};
  for (const std::string folder : {"both", "alone"})
    std::filesystem::create_directories(dir.path() / folder);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(0, run_program(both));
  EXPECT_EQ(0, run_program(alone));
  ::testing::internal::GetCapturedStdout();
  reset_messages();
  EXPECT_EQ(
      "BEGIN ~SECOND~\r\n\r\nIF ~~ THEN BEGIN 0 // from: FIRST:0.0\r\n"
      "  SAY @1 /* ~Bye~ #1 */\r\n  IF ~~ THEN EXIT\r\nEND\r\n",
      testing::read_file(dir.file("both/SECOND.D")));
  EXPECT_EQ(
      "BEGIN ~SECOND~\r\n\r\nIF ~~ THEN BEGIN 0 // from:\r\n"
      "  SAY @1 /* ~Bye~ #1 */\r\n  IF ~~ THEN EXIT\r\nEND\r\n",
      testing::read_file(dir.file("alone/SECOND.D")));
  EXPECT_EQ("// SECOND translation file\r\n@1   = ~Bye~\r\n",
            testing::read_file(dir.file("alone/SECOND.TRA")));
}

}  // namespace
}  // namespace tazel
