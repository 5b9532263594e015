// The 2DA patches on small tables: which lines count as rows, reading and replacing one
// entry while the rest of the line keeps its bytes, snapshots and queued changes, inserted
// rows, the pretty print, and entries outside the table.
#include "install/table_patches.h"

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

// The blank line aside, these are six lines of 2, 1, 2, 3, 2 and 3 words. Asking for at least 1
// word makes ONE row 3; asking for at least 3 leaves two rows, ONE as row 0 and THREE as row 1.
const std::string k_table =
    "2DA V1.0\r\n"
    "*\r\n"
    "      NAME  VALUE\r\n"
    "\r\n"
    "ONE   1     10\r\n"
    "TWO   2\r\n"
    "THREE 3     30\r\n";

class TablePatchTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    load(testing::game_with({{"Zero", ""}}));
  }
  // Gives back the changed table, or "error: ..." when a patch fails. What the patches set stays
  // in the context, so variable() can read it afterwards.
  std::string patched(const std::string& source, const std::string& table = k_table) {
    return fixtures::run_patch_text(context, source, table);
  }
  std::string variable(const std::string& name) { return fixtures::variable_text(context, name); }
};

TEST_F(TablePatchTest, RowsAreTheLinesWithEnoughWords) {
  patched(
      "COUNT_2DA_ROWS 1 any COUNT_2DA_ROWS 3 three COUNT_2DA_COLS cols "
      "READ_2DA_ENTRY 3 0 1 first READ_2DA_ENTRY 1 2 3 third READ_2DA_ENTRY 0 1 3 name");
  EXPECT_EQ("6 2 3", variable("any") + " " + variable("three") + " " + variable("cols"));
  EXPECT_EQ("ONE", variable("first"));
  EXPECT_EQ("30", variable("third"));
  EXPECT_EQ("1", variable("name"));
}

TEST_F(TablePatchTest, EntriesChangeInPlace) {
  EXPECT_EQ(
      "2DA V1.0\r\n*\r\n      NAME  VALUE\r\n\r\nONE   1     10\r\nTWO   222\r\nTHREE 3     30\r\n",
      patched("SET_2DA_ENTRY 4 1 1 ~222~"));
  // Row 1 among the rows of three words is THREE, so the new line goes right before it, after the
  // two-word TWO.
  EXPECT_EQ(
      "2DA V1.0\r\n*\r\n      NAME  VALUE\r\n\r\nONE   1     10\r\nTWO   2\r\nNEW 4\r\nTHREE 3     "
      "30\r\n",
      patched("INSERT_2DA_ROW 1 3 ~NEW 4~"));
  // Here n is 2, one past the last row. An insertion takes that as the end of the table, while
  // SET_2DA_ENTRY below refuses row 2.
  EXPECT_EQ(k_table + "LAST 9\r\n", patched("COUNT_2DA_ROWS 3 n INSERT_2DA_ROW n 3 ~LAST 9~"));
  EXPECT_EQ("error: READ_2DA_ENTRY: row 4 has no column 2", patched("READ_2DA_ENTRY 4 2 1 x"));
  EXPECT_EQ("error: SET_2DA_ENTRY: row 2 is not in the table's 2 rows",
            patched("SET_2DA_ENTRY 2 0 3 ~x~"));
  EXPECT_EQ("error: INSERT_2DA_ROW: row 3 is not within the table's 2 rows",
            patched("INSERT_2DA_ROW 3 3 ~x~"));
}

TEST_F(TablePatchTest, SnapshotsAndQueuedChanges) {
  // The loop turns 10 into 100 and 30 into 300. Two changes are queued for row 1, column 0, and
  // the later one, 3RD, wins.
  const std::string result = patched(
      "READ_2DA_ENTRIES_NOW rows 3\n"
      "FOR (r = 0; r < rows; ++r) BEGIN\n"
      "  READ_2DA_ENTRY_FORMER rows r 2 value\n"
      "  SET_2DA_ENTRY_LATER rows r 2 ~%value%0~\n"
      "END\n"
      "SET_2DA_ENTRY_LATER rows 1 0 ~FIRST~ SET_2DA_ENTRY_LATER rows 1 0 ~3RD~\n"
      "SET_2DA_ENTRIES_NOW rows 3\n");
  EXPECT_EQ(
      "2DA V1.0\r\n*\r\n      NAME  VALUE\r\n\r\nONE   1     100\r\nTWO   2\r\n3RD 3     300\r\n",
      result);
  EXPECT_EQ("2", variable("rows"));
  EXPECT_EQ("error: READ_2DA_ENTRY_FORMER: rows has no entry at row 2 column 0",
            patched("READ_2DA_ENTRIES_NOW rows 3 READ_2DA_ENTRY_FORMER rows 2 0 x"));
}

TEST_F(TablePatchTest, PrettyPrintPadsTheColumns) {
  // THREE makes the first column 5 wide plus a blank, NAME the second 4 plus a blank. The last
  // entry of a line gets no blanks after it.
  EXPECT_EQ("2DA V1.0\r\n*\r\n      NAME VALUE\r\nONE   1    10\r\nTWO   2\r\nTHREE 3    30\r\n",
            patched("PRETTY_PRINT_2DA"));
}

}  // namespace
}  // namespace tazel
