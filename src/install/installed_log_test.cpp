/*
 * Checks the installed-mods log by writing real files and reading them back. The log functions
 * take no folder, so the fixture makes a temporary folder the current one before a test calls
 * them. Tests of writing compare the exact bytes on disk; tests of reading compare entries, their
 * order, and whether an unreadable file was put aside. The random test joins both directions: what
 * is saved must load unchanged, and damaged text must not yield negative numbers. Queries and name
 * checks need no file and work on values alone.
 */
#include "install/installed_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "base/bytes.h"
#include "base/messages.h"
#include "support/expected.h"
#include "support/random.h"
#include "support/runner.h"

namespace tazel {
namespace {

using namespace std::string_literals;

// The order of the members matters: cwd is built from dir.path(), so dir must be declared first,
// and it is destroyed last, after cwd. Messages are process-wide state, so TearDown resets them to
// keep one test from affecting the next.
class InstalledLogTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_messages(); }
  std::string log_file() { return testing::read_file(dir.file(k_installed_log_file)); }

  testing::TempDir dir;
  testing::ScopedCwd cwd{dir.path()};
  // One entry for each status that the end of a run can meet. The two A.TP2 entries differ in
  // language and component, so a mix-up of these fields shows in the output.
  const std::vector<LogEntry> entries = {
      {"A.TP2", 0, 0, LogStatus::Installed},
      {"A.TP2", 1, 2, LogStatus::Temporarily_Uninstalled},
      {"b.tp2", 0, 1, LogStatus::Permanently_Uninstalled},
  };
};

// Written here with plain "\n"; the comparisons pass it through testing::crlf, because the log on
// disk has CRLF line ends.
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
  // Three entries were written but two come back: the "Recently Uninstalled" line is a plain
  // comment to the loader, while the "Temporarily Uninstalled" one is read as an entry.
  ASSERT_EQ(2u, loaded.size());
  EXPECT_EQ("A.TP2", loaded[0].tp2_file);
  EXPECT_EQ(LogStatus::Installed, loaded[0].status);
  EXPECT_EQ(2, loaded[1].component);
  EXPECT_EQ(LogStatus::Temporarily_Uninstalled, loaded[1].status);
}

// What a run leaves marked, it reads back marked, in the order written, after the
// installed entries.
TEST_F(InstalledLogTest, UnfinishedWorkIsReadBackInOrder) {
  // The installed entry is deliberately not first, so the test can tell "installed ones first"
  // from "order of the file".
  const std::vector<LogEntry> unfinished = {
      {"c.tp2", 0, 3, LogStatus::Uninstalling},
      {"A.TP2", 0, 0, LogStatus::Installed},
      {"b.tp2", 1, 1, LogStatus::Temporarily_Uninstalled},
      {"d.tp2", 2, 0, LogStatus::Installing},
  };
  // No log exists yet, and a missing file must count as no unfinished work.
  EXPECT_FALSE(installed_log_names_unfinished_work());
  save_installed_log_progress(unfinished);
  EXPECT_TRUE(installed_log_names_unfinished_work());
  const std::vector<LogEntry> loaded = load_installed_log();
  ASSERT_EQ(4u, loaded.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    // Maps the loaded order to the written one: loaded[0] is the installed A.TP2 from index 1,
    // loaded[1] is c.tp2 from index 0, and indexes 2 and 3 stay where they were.
    const LogEntry& expected = unfinished[i == 0 ? 1 : i == 1 ? 0 : i];
    EXPECT_EQ(expected.tp2_file, loaded[i].tp2_file) << i;
    EXPECT_EQ(expected.language, loaded[i].language) << i;
    EXPECT_EQ(expected.component, loaded[i].component) << i;
    EXPECT_EQ(expected.status, loaded[i].status) << i;
  }
  // Saving replaces the whole file, so the marks of the earlier save must be gone and the query
  // must answer from the new contents.
  save_installed_log_progress({entries[0]});
  EXPECT_FALSE(installed_log_names_unfinished_work());
}

TEST_F(InstalledLogTest, AtTheEndATemporaryEntryIsAnInternalError) {
  ::testing::internal::CaptureStdout();
  // The internal error does not stop the save: the temporary entry is reported with its language
  // and component (1 2) and left out, and the entries on either side of it are still written.
  save_installed_log(entries);
  EXPECT_EQ("Internal Error: saving a log with temporarily uninstalled module [A.TP2] 1 2\n",
            ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(testing::crlf(k_header +
                          "~A.TP2~ #0 #0\n"
                          "// Recently Uninstalled: ~b.tp2~ #0 #1\n"),
            log_file());
}

// The language is not part of a query. B.TP2 component 1 matches by name but is permanently
// uninstalled, so it does not count; A.TP2 has components 0 and 2, so asking for 1 finds nothing.
TEST_F(InstalledLogTest, QueriesIgnoreTheLetterCaseOfScriptNames) {
  EXPECT_TRUE(is_installed(entries, "a.tp2", 0));
  EXPECT_TRUE(is_installed(entries, "a.TP2", 2));
  EXPECT_TRUE(is_temporarily_uninstalled(entries, "A.tp2", 2));
  EXPECT_FALSE(is_installed(entries, "B.TP2", 1));
  EXPECT_FALSE(is_installed(entries, "A.TP2", 1));
}

// What each kind of log text reads as: its entries, or nothing with the file kept aside.
TEST_F(InstalledLogTest, LogTextsReadAsTheirEntriesOrAreKeptAsideAsUnreadable) {
  struct Case {
    std::string text;
    std::vector<std::tuple<std::string, int, int>> entries;
    bool readable;
  };
  // The limits are tried from both sides: 2147483647 is read, 2147483648 is not, and 4294967297
  // must not wrap to 1 in 32 bits. Leading zeros do not count as overflow, but a minus sign is
  // refused even before 0. In the duplicate case ~a~ #1 #0 repeats ~A~ #0 #0, since neither letter
  // case nor language makes a different component; the first line wins.
  const Case cases[] = {
      {"~A.TP2~ #0 #2\n", {{"A.TP2", 0, 2}}, true},
      {"\"a~b.tp2\" #1 #0\n", {{"a~b.tp2", 1, 0}}, true},
      {"~~~~~a~\"b.tp2~~~~~ #0 #3\n", {{"a~\"b.tp2", 0, 3}}, true},
      {"~A~ #2147483647 #2147483647\n", {{"A", 2147483647, 2147483647}}, true},
      {"~A~ #0 #000000000000000000007\n", {{"A", 0, 7}}, true},
      {"// a comment only\n", {}, true},
      {"~A~ #0 #0\n~a~ #1 #0\n~A~ #0 #1\n", {{"A", 0, 0}, {"A", 0, 1}}, true},
      {"~A~ #0 #2147483648\n", {}, false},
      {"~A~ #4294967297 #0\n", {}, false},
      {"~A~ #0 #99999999999999999999999\n", {}, false},
      {"~A~ #-1 #0\n", {}, false},
      {"~A~ #0 #-0\n", {}, false},
      {"~A~ #0\n", {}, false},
      {"~A~ #0 #x\n", {}, false},
      {"~A~ 0 0\n", {}, false},
      {"#0 #0\n", {}, false},
      {"~A~ #0 #0 ~B~\n", {}, false},
      {"~A #0 #0\n", {}, false},
  };
  for (const Case& c : cases) {
    // A file put aside by an earlier case would otherwise make the existence check below pass or
    // fail for the wrong reason.
    std::filesystem::remove(dir.file("Tazel.log.bad"));
    testing::write_file(dir.file(k_installed_log_file), c.text);
    ::testing::internal::CaptureStdout();
    const std::vector<LogEntry> log = load_installed_log();
    ::testing::internal::GetCapturedStdout();
    std::vector<std::tuple<std::string, int, int>> read;
    for (const LogEntry& entry : log)
      read.emplace_back(entry.tp2_file, entry.language, entry.component);
    EXPECT_EQ(c.entries, read) << c.text;
    // The file put aside separates two results that look alike: a log with only comments and an
    // unreadable log both load as no entries.
    EXPECT_EQ(!c.readable, std::filesystem::exists(dir.file("Tazel.log.bad"))) << c.text;
  }
}

// Random names, each one a literal can hold, come back from a saved log as they went in,
// whatever bytes they hold; random damage to a saved log never gives an entry with a number
// no component can have.
TEST_F(InstalledLogTest, SavedLogsReadBackAndDamagedOnesNeverNameImpossibleComponents) {
  // A fixed seed makes a failing round repeatable.
  testing::Random random(20240623);
  // Chosen to collide with the log's syntax: delimiters, number signs, comment marks and blanks,
  // plus a byte above ASCII. The s suffix on "\0" keeps the NUL byte; without it the piece would
  // be an empty string.
  const std::vector<std::string> pieces = {"~",  "\"", "a",  "/",  "\r",    "\xff", " ",
                                           "~~", "#",  "//", "\t", "x.tp2", "\0"s};
  for (int round = 0; round < 200; ++round) {
    std::vector<LogEntry> entries;
    for (int i = static_cast<int>(random.below(5)); i > 0; --i) {
      std::string name;
      for (int k = 1 + static_cast<int>(random.below(6)); k > 0; --k) name += random.pick(pieces);
      if (unloggable_reason(name)) continue;
      // The component is the entry's own index, so two equal random names are still different
      // components and the loader does not drop one as a duplicate.
      entries.push_back({name, static_cast<int>(random.below(3)), static_cast<int>(entries.size()),
                         LogStatus::Installed});
    }
    save_installed_log(entries);
    ::testing::internal::CaptureStdout();
    const std::vector<LogEntry> read = load_installed_log();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(entries.size(), read.size()) << round;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].tp2_file, read[i].tp2_file) << printable(entries[i].tp2_file);
      EXPECT_EQ(entries[i].language, read[i].language);
      EXPECT_EQ(entries[i].component, read[i].component);
    }
    std::string text = testing::read_file(dir.file(k_installed_log_file));
    for (int change = 1 + random.below(3); change > 0; --change) {
      // The + 1 lets a piece also land after the last byte.
      const std::size_t at = random.below(static_cast<std::uint32_t>(text.size() + 1));
      const std::string piece = random.chance(50) ? random.pick(pieces) : "#4294967297";
      text.insert(at, piece);
    }
    testing::write_file(dir.file(k_installed_log_file), text);
    ::testing::internal::CaptureStdout();
    // Damaged text may still parse, with more or fewer entries than were saved, so only the range
    // of the numbers can be checked here.
    for (const LogEntry& entry : load_installed_log()) {
      EXPECT_GE(entry.language, 0);
      EXPECT_GE(entry.component, 0);
    }
    ::testing::internal::GetCapturedStdout();
  }
}

// A name with both delimiters can still be logged between five tildes, as the second case shows.
// The last one also ends in a tilde, which would run into the closing five, so it must be refused.
// A backslash counts as a separator when looking for "..".
TEST_F(InstalledLogTest, NamesTheLogCannotHoldOrThatLeaveTheGameAreSaid) {
  EXPECT_EQ(std::nullopt, unloggable_reason("mymod/setup.tp2"));
  EXPECT_EQ(std::nullopt, unloggable_reason("my~mod\\\"x\".tp2"));
  EXPECT_EQ("holds a line end, which would end its line of the log", unloggable_reason("a\nb.tp2"));
  EXPECT_EQ("is an absolute path", unloggable_reason("/games/mod.tp2"));
  EXPECT_EQ("climbs out with ..", unloggable_reason("..\\mod.tp2"));
  EXPECT_TRUE(unloggable_reason("a~\"b~"));
}

}  // namespace
}  // namespace tazel
