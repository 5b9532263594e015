#include "install/installed_log.h"

#include <gtest/gtest.h>

#include "base/messages.h"
#include "support/expected.h"
#include "support/runner.h"

namespace tazel {
namespace {

class InstalledLogTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_messages(); }
  std::string log_file() { return testing::read_file(dir.file(k_installed_log_file)); }

  testing::TempDir dir;
  testing::ScopedCwd cwd{dir.path()};
  const std::vector<LogEntry> entries = {
      {"A.TP2", 0, 0, LogStatus::Installed},
      {"A.TP2", 1, 2, LogStatus::Temporarily_Uninstalled},
      {"b.tp2", 0, 1, LogStatus::Permanently_Uninstalled},
  };
};

const std::string k_header =
    "// Log of Currently Installed Tazel Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number\n";

TEST_F(InstalledLogTest, WhileARunGoesOnComponentsTakenOutAreComments) {
  save_installed_log_progress(entries);
  EXPECT_EQ(testing::crlf(k_header +
                          "~A.TP2~ #0 #0\n"
                          "// Temporarily Uninstalled: ~A.TP2~ #1 #2\n"
                          "// Recently Uninstalled: ~b.tp2~ #0 #1\n"),
            log_file());
  // A component taken out is still to be installed again when the log is read back; one
  // removed for good is gone.
  const std::vector<LogEntry> loaded = load_installed_log();
  ASSERT_EQ(2u, loaded.size());
  EXPECT_EQ("A.TP2", loaded[0].tp2_file);
  EXPECT_EQ(LogStatus::Installed, loaded[0].status);
  EXPECT_EQ(2, loaded[1].component);
  EXPECT_EQ(LogStatus::Temporarily_Uninstalled, loaded[1].status);
}

// What a run leaves marked, it reads back marked, in the order written, after the
// installed entries.
TEST_F(InstalledLogTest, UnfinishedWorkIsReadBackInOrder) {
  const std::vector<LogEntry> unfinished = {
      {"c.tp2", 0, 3, LogStatus::Uninstalling},
      {"A.TP2", 0, 0, LogStatus::Installed},
      {"b.tp2", 1, 1, LogStatus::Temporarily_Uninstalled},
      {"d.tp2", 2, 0, LogStatus::Installing},
  };
  EXPECT_FALSE(installed_log_names_unfinished_work());
  save_installed_log_progress(unfinished);
  EXPECT_TRUE(installed_log_names_unfinished_work());
  const std::vector<LogEntry> loaded = load_installed_log();
  ASSERT_EQ(4u, loaded.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    const LogEntry& expected = unfinished[i == 0 ? 1 : i == 1 ? 0 : i];
    EXPECT_EQ(expected.tp2_file, loaded[i].tp2_file) << i;
    EXPECT_EQ(expected.language, loaded[i].language) << i;
    EXPECT_EQ(expected.component, loaded[i].component) << i;
    EXPECT_EQ(expected.status, loaded[i].status) << i;
  }
  save_installed_log_progress({entries[0]});
  EXPECT_FALSE(installed_log_names_unfinished_work());
}

TEST_F(InstalledLogTest, AtTheEndATemporaryEntryIsAnInternalError) {
  ::testing::internal::CaptureStdout();
  save_installed_log(entries);
  EXPECT_EQ("Internal Error: saving a log with temporarily uninstalled module [A.TP2] 1 2\n",
            ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(testing::crlf(k_header +
                          "~A.TP2~ #0 #0\n"
                          "// Recently Uninstalled: ~b.tp2~ #0 #1\n"),
            log_file());
}

TEST_F(InstalledLogTest, QueriesIgnoreTheLetterCaseOfScriptNames) {
  EXPECT_TRUE(is_installed(entries, "a.tp2", 0));
  EXPECT_TRUE(is_installed(entries, "a.TP2", 2));
  EXPECT_TRUE(is_temporarily_uninstalled(entries, "A.tp2", 2));
  EXPECT_FALSE(is_installed(entries, "B.TP2", 1));
  EXPECT_FALSE(is_installed(entries, "A.TP2", 1));
}

}  // namespace
}  // namespace tazel
