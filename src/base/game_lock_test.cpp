#include "base/game_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "base/platform.h"
#include "support/runner.h"

namespace tazel {
namespace {

using testing::TempDir;

// The lock as another process would take it: on a descriptor of its own (flock and
// LockFileEx both refuse a second descriptor of the same process too).
class OtherHolder {
 public:
  explicit OtherHolder(const std::string& dir) {
    EXPECT_EQ(0, open_descriptor(dir + "/" + k_lock_file_name, FileOpen::Lock, fd_));
  }
  ~OtherHolder() { close_descriptor(fd_); }
  bool lock() { return lock_descriptor(fd_) == 0; }
  int error() { return lock_descriptor(fd_); }

 private:
  int fd_ = -1;
};

class GameLockTest : public ::testing::Test {
 protected:
  // The held lock is process-wide state, so a test that left it would affect the next one.
  void TearDown() override { unlock_game_folder(); }
  TempDir dir;
};

TEST_F(GameLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  const std::string game = dir.path().string();
  lock_game_folder(game);
  EXPECT_EQ(dir.path().generic_string(), locked_game_folder());
  lock_game_folder(game);  // held already: nothing changes
  OtherHolder other(game);
  EXPECT_EQ(EWOULDBLOCK, other.error());
  unlock_game_folder();
  EXPECT_EQ(std::nullopt, locked_game_folder());
  EXPECT_TRUE(other.lock());
}

// Two tables of one run in one folder, named two ways (relative, absolute, through a link).
TEST_F(GameLockTest, TheSameFolderByAnotherNameIsHeldAlready) {
  const std::string game = dir.path().string();
  lock_game_folder(game);
  EXPECT_NO_THROW(lock_game_folder(game + "/."));
#ifndef _WIN32
  std::filesystem::create_directory_symlink(".", dir.path() / "self");
  EXPECT_NO_THROW(lock_game_folder(game + "/self"));
#endif
  EXPECT_EQ(dir.path().generic_string(), locked_game_folder());
}

// A run without a game locks the folder of each table it saves.
TEST_F(GameLockTest, SeveralFoldersAreLockedAndLetGoTogether) {
  TempDir other_dir;
  const std::string game = dir.path().string();
  const std::string other = other_dir.path().string();
  lock_game_folder(game);
  lock_game_folder(other);
  EXPECT_EQ(dir.path().generic_string(), locked_game_folder());
  OtherHolder first(game);
  OtherHolder second(other);
  EXPECT_FALSE(first.lock());
  EXPECT_FALSE(second.lock());
  unlock_game_folder();
  EXPECT_TRUE(first.lock());
  EXPECT_TRUE(second.lock());
}

TEST_F(GameLockTest, LockHeldElsewhereFailsNamingTheFolder) {
  const std::string game = dir.path().string();
  OtherHolder other(game);
  ASSERT_TRUE(other.lock());
  try {
    lock_game_folder(game);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("another run of Tazel is changing the game in [" + game +
                  "]: wait for it to end and try again",
              e.message());
  }
  // A failed attempt leaves no hold recorded.
  EXPECT_EQ(std::nullopt, locked_game_folder());
}

}  // namespace
}  // namespace tazel
