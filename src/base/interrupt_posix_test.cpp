#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "base/interrupt.h"
#include "support/runner.h"

namespace tazel {
namespace {

// Runs `body` in a child process and returns how it ended: 128 + the signal that ended it,
// or its exit status.
template <typename Body>
int in_child(Body body) {
  pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(Interrupt, RemovesTheNotedTemporariesAndEndsByTheSignal) {
  testing::TempDir dir;
  const std::string noted = dir.file("noted"), forgotten = dir.file("forgotten");
  for (const auto& file : {noted, forgotten}) testing::write_file(file, "x");
  int status = in_child([&] {
    InterruptHandling handling;
    note_temporary(noted);
    note_temporary(forgotten);
    forget_temporary(forgotten);
    ::raise(SIGTERM);
  });
  EXPECT_EQ(128 + SIGTERM, status);
  EXPECT_FALSE(std::filesystem::exists(noted));
  EXPECT_TRUE(std::filesystem::exists(forgotten));
}

TEST(Interrupt, WaitsWhileDeferredAndActsOnlyWhileHandled) {
  testing::TempDir dir;
  const std::string file = dir.file("temporary");
  testing::write_file(file, "x");
  // Deferred: the signal waits for the end of the step, which still sees the file.
  int status = in_child([&] {
    InterruptHandling handling;
    note_temporary(file);
    {
      InterruptsDeferred deferred;
      ::raise(SIGINT);
      if (!std::filesystem::exists(file)) ::_exit(3);
    }
    ::_exit(4);
  });
  EXPECT_EQ(128 + SIGINT, status);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Once the handling has ended, the signal takes its default action and removes nothing.
  testing::write_file(file, "x");
  status = in_child([&] {
    { InterruptHandling handling; }
    note_temporary(file);
    ::raise(SIGINT);
  });
  EXPECT_EQ(128 + SIGINT, status);
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace tazel
