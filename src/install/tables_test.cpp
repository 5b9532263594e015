/*
 * Checks the table code at two levels. The first tests feed literal text to the functions that
 * build a table and compare every byte of the result. The others run the actions on a small game
 * whose tables lie in an archive, and look at the console, the log, the error and the files in
 * override. An action's output there hides the archive's table from later reads, so tests that
 * need the original again delete the loose copy and drop the cached directory listings.
 */
#include "install/tables.h"

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

using namespace std::string_literals;
using fixtures::Printed;

TEST(Tables, AppendedRowEndsEveryLineWithOneCrLf) {
  struct Case {
    std::string table;
    std::string expected;
  };
  // The third case shows that breaks before the first line shrink to one blank line instead of
  // vanishing. The last needs the s suffix, since a plain literal would end at its NUL byte; it
  // shows that bytes which are not text pass through.
  const Case cases[] = {
      {"2DA V1.0\r\n0\r\nA B\r\n", "2DA V1.0\r\n0\r\nA B\r\nrow\r\n"},
      // No line end after the last line; blank lines and lone CRs or LFs between lines.
      {"2DA V1.0\n0\r\n\r\n\n\rA B", "2DA V1.0\r\n0\r\nA B\r\nrow\r\n"},
      {"\r\n\r\nx\r\n", "\r\nx\r\nrow\r\n"},
      // A missing table: a blank line, then the row.
      {"", "\r\nrow\r\n"},
      {"a\0\xff b\n"s, "a\0\xff b\r\nrow\r\n"s},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, table_with_row(c.table, "row")) << c.table;
}

TEST(Tables, ColumnsAreAppendedOrSetWordByWord) {
  const std::vector<std::string_view> lines =
      table_lines("2DA V1.0\r\n\r\n0\nA  B\t C\r\nROW1 1 2 3");
  // Stops the test here if the number is wrong, as the builders below index four items by line.
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ("2DA V1.0 \r\n0 \r\nA  B\t C X\r\nROW1 1 2 3 9\r\n",
            table_with_column(lines, {"", "", "X", "9"}));
  // Appending kept the spacing of "A  B" above, while setting a column lays every word out anew.
  // The line "0" has one word, so its item becomes the second, not the third.
  EXPECT_EQ(
      // The 2DA line has two words: its item goes after them.
      "2DA                 V1.0                                    \r\n"
      "0                   s                   \r\n"
      "A                   B                   X                   \r\n"
      "ROW1                1                   9                   3                   \r\n",
      table_with_column_set(lines, {"", "s", "X", "9"}, 2));
}

// A game with the tables the actions below change.
class TableTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    testing::TestGame test_game;
    // KITLIST is 44 bytes long, which the size conditions below rely on. SHORT has five lines, one
    // too few for the column count, and its lone LFs show line ends being rewritten.
    test_game.resources = {
        {"KITLIST", 1012, "2DA V1.0\r\n*\r\nROWNAME LOWER\r\n38 A 1\r\n39 B 2\r\n"},
        {"SHORT", 1012, "2DA V1.0\n0\nA\n1 x\n2 y\n"}};
    test_game.strings = {{"Zero", ""}};
    load(test_game);
    // Also serves as a check: if names_in("override") gives just this file, no action has written
    // there.
    write("override/readme", "keeps the directory");
    load_resource(game, Lookup::ArchivesOnly, "SHORT", "2DA");  // opens the archive, which logs a line
  }
  // A failure comes back as text in `error`, so a test can check it next to what was printed
  // before it.
  template <typename Action>
  Printed run(void (*step)(RunContext&, const Action&), const Action& action) {
    return capture([&] { step(context, action); });
  }
};

TEST_F(TableTest, AppendReadsTheGameTableAndWritesItToOverride) {
  // The name is in lower case, yet the archive's KITLIST is found, and the output keeps the name
  // as written here.
  const Printed printed = run(run_append, tp::APPEND{"kitlist.2da", "40 C 3", {}});
  EXPECT_EQ("", printed.error);
  EXPECT_EQ("Appending game text ...\n", printed.console);
  EXPECT_TRUE(printed.log.ends_with("Appended text to [kitlist.2da]\n")) << printed.log;
  EXPECT_EQ("2DA V1.0\r\n*\r\nROWNAME LOWER\r\n38 A 1\r\n39 B 2\r\n40 C 3\r\n",
            read("override/kitlist.2da"));
  // The next append reads the loose copy.
  EXPECT_EQ("", run(run_append, tp::APPEND{"KITLIST.2DA", "41", {}}).error);
  // Row 41 after row 40 shows that the second append built on the first one's output and not on
  // the archive's table.
  EXPECT_TRUE(read("override/kitlist.2da").ends_with("40 C 3\r\n41\r\n"));
}

TEST_F(TableTest, AppendConditionsAreNotedAndTheFirstFailingOneStops) {
  struct Case {
    std::vector<CopyCondition> conditions;
    std::string notes;
    bool appended;
  };
  // The notes quote only the first ten characters of the appended text, so "ABC" is cut off.
  const std::string subject = " [0123456789...] to [KITLIST.2DA] because it ";
  // The table holds ROWNAME, so UNLESS "rowname" holding shows that case matters. In the last case
  // the wrong size stops the check before IF "A", which would have held, so there is no note at
  // all.
  const Case cases[] = {
      {{tp::IF{"39 B"}}, "May append" + subject + "DOES contain [39 B]\n", true},
      {{tp::IF{"40"}}, "Not appending" + subject + "does NOT contain [40]\n", false},
      {{tp::UNLESS{"ROWNAME"}}, "Not appending" + subject + "DOES contains [ROWNAME]\n", false},
      {{tp::UNLESS{"rowname"}, tp::IF_SIZE_IS{44}},
       "May append" + subject + "does NOT contain [rowname]\n",
       true},
      {{tp::IF_SIZE_IS{43}, tp::IF{"A"}}, "", false},
  };
  for (const Case& c : cases) {
    // Without this the next case would read the row appended by the one before it, and the check
    // for the file's existence would prove nothing.
    std::filesystem::remove(dir.file("override/KITLIST.2DA"));
    forget_directory_listings();
    const Printed printed =
        run(run_append, tp::APPEND{"KITLIST.2DA", "0123456789ABC", c.conditions});
    EXPECT_EQ("", printed.error);
    std::string expected_log = "Appending game text ...\n" + c.notes;
    if (c.appended) expected_log += "Appended text to [KITLIST.2DA]\n";
    // Only the end is compared, since the log may hold earlier lines.
    EXPECT_TRUE(printed.log.ends_with(expected_log)) << printed.log;
    EXPECT_EQ(c.appended, exists("override/KITLIST.2DA")) << c.notes;
  }
}

TEST_F(TableTest, MissingTablesAreChangedOnlyWhenAllowedToMiss) {
  const Printed missing = run(run_append, tp::APPEND{"NONE.2DA", "row", {}});
  EXPECT_EQ("Failure(\"resource NONE.2DA not found\")", missing.error);
  // From here on the missing table reads as empty. The column actions then note it and stop, while
  // APPEND writes a new table that starts with a blank line.
  game.settings.allowed_missing = {"NONE.2DA"};
  const Printed column = run(run_append_col, tp::APPEND_COL{"NONE.2DA", {"a"}, {}});
  EXPECT_EQ("", column.error);
  EXPECT_TRUE(column.log.ends_with("[NONE.2DA]: empty or does not exist\n")) << column.log;
  const Printed set = run(run_set_column, tp::SetColumn{"NONE.2DA", {"a"}, 1});
  EXPECT_TRUE(set.log.ends_with("[NONE.2DA]: empty or does not exist\n")) << set.log;
  EXPECT_EQ((std::set<std::string>{"readme"}), names_in("override"));
  EXPECT_EQ("", run(run_append, tp::APPEND{"none.2da", "row", {}}).error);
  EXPECT_EQ("\r\nrow\r\n", read("override/none.2da"));
}

TEST_F(TableTest, ColumnActionsNeedOneItemPerLine) {
  // Five items for five lines; the empty ones still leave a blank after "2DA V1.0" and "0".
  const Printed appended =
      run(run_append_col, tp::APPEND_COL{"SHORT.2DA", {"", "", "K", "1", "2"}, {}});
  EXPECT_EQ("", appended.error);
  EXPECT_EQ("2DA V1.0 \r\n0 \r\nA K\r\n1 x 1\r\n2 y 2\r\n", read("override/SHORT.2DA"));
  EXPECT_TRUE(appended.log.ends_with("Appended text to [SHORT.2DA] column-wise\n"));
  // Clears the first result, so that the listing below can show that the failing actions wrote
  // nothing.
  std::filesystem::remove(dir.file("override/SHORT.2DA"));
  forget_directory_listings();

  const Printed too_few = run(run_append_col, tp::APPEND_COL{"SHORT.2DA", {"", "", "K", "1"}, {}});
  EXPECT_EQ("Failure(\"cannot append column-wise to SHORT.2DA\")", too_few.error);
  EXPECT_EQ(
      "Appending game text column-wise ...\n"
      "Cannot append column-wise because there are 5 lines in SHORT.2DA but I was only given 4 "
      "things to append\n",
      too_few.console);
  const Printed set = run(run_set_column, tp::SetColumn{"SHORT.2DA", {"a"}, 1});
  EXPECT_EQ("Failure(\"cannot set column-wise to SHORT.2DA\")", set.error);
  EXPECT_EQ(
      "Setting game text column-wise ...\n"
      "Cannot set column-wise because there are 5 lines in SHORT.2DA but I was only given 1 "
      "things to append\n",
      set.console);
  EXPECT_EQ((std::set<std::string>{"readme"}), names_in("override"));

  // One item for five lines would fail, but the condition is checked first and the action is
  // skipped without an error.
  const Printed skipped = run(run_append_col, tp::APPEND_COL{"SHORT.2DA", {"a"}, {tp::IF{"none"}}});
  EXPECT_EQ("", skipped.error);
  EXPECT_TRUE(skipped.log.ends_with(
      "Not appending cols to [SHORT.2DA] because it does NOT contain [none]\n"));
}

TEST_F(TableTest, RowsAndColumnsAreCountedFromTheTable) {
  // The row "end row" starts with a letter and is passed over; 0x1f is 31, so the next label is
  // 32.
  write("override/HEX.2DA", "2DA V1.0\r\n0\r\nA\r\n0x1f x\r\nend row\r\n");
  // The blank line is not counted, which makes the Z row the sixth; its tab and double blank each
  // separate two words.
  write("override/WEAPPROF.2DA", "2DA V1.0\n0\nA B C\n\nX 1 2 3\r\nY 4 5 6\nZ 7\t8 9  10\n");
  // The only line that starts with a digit is the signature at the very start of the text, which
  // is no row.
  write("override/NONUMBER.2DA", "2DA V1.0\r\n*\r\nA B\r\nX 1\r\n");
  // "1z" is picked for its leading digit and then fails as a number; the search does not fall back
  // to the line "0" above it.
  write("override/BADNUMBER.2DA", "2DA V1.0\r\n0\r\nA\r\n1z 2\r\n");
  EXPECT_EQ(40, count_2da_rows(game, "KITLIST.2DA"));
  EXPECT_EQ(32, count_2da_rows(game, "HEX.2DA"));
  EXPECT_EQ(4, count_2da_columns(game, "WEAPPROF.2DA"));
  struct Case {
    // Held as a function so that the count runs, and throws, inside capture.
    std::function<int()> count;
    std::string console;
    std::string error;
  };
  const Case cases[] = {
      {[&] { return count_2da_rows(game, "NONUMBER.2DA"); },
       "ERROR: cannot find line numbers in NONUMBER.2DA\n",
       "Failure(\"cannot find line numbers in NONUMBER.2DA\")"},
      {[&] { return count_2da_rows(game, "BADNUMBER.2DA"); },
       "ERROR: cannot find line numbers in BADNUMBER.2DA\n", "Failure(\"[1z] is not an integer\")"},
      {[&] { return count_2da_columns(game, "SHORT.2DA"); },
       "ERROR: cannot find col numbers in SHORT.2DA\n",
       "Failure(\"cannot find col numbers in SHORT.2DA\")"},
  };
  for (const Case& c : cases) {
    const Printed printed = capture(c.count);
    EXPECT_EQ(c.console, printed.console);
    EXPECT_EQ(c.error, printed.error);
  }
}

}  // namespace
}  // namespace tazel
