/*
 * Follows a record of changed strings through its life: entries are recorded as strings change,
 * put back in memory, and the record file is deleted once the tables count as saved. The tests use
 * a three-string game with a female table and compare the texts in memory with what the record
 * should give back. The recorder's state is one static object shared by the whole process, so the
 * fixture clears it before and after each test.
 */
#include "install/changed_strings.h"

#include <filesystem>

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

using fixtures::Printed;

// A game with a female table, and the backup folder of component 0 of a mod.
class ChangedStringsTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    reset_changed_strings();
    testing::TestGame test_game;
    test_game.strings = {{"Zero", ""}, {"One", "ONE"}, {"Two", ""}};
    test_game.female_strings = {{"Zero f", ""}, {"One f", ""}, {"Two f", ""}};
    test_game.with_female = true;
    load(test_game);
    std::filesystem::create_directories(dir.path() / "b/0");
  }
  void TearDown() override {
    reset_changed_strings();
    InstallTest::TearDown();
  }
  // Changes string `strref` as STRING_SET does.
  void change(std::int32_t strref, const std::string& text) {
    // Recording has to come first, since the recorder reads the old entries straight from the
    // game's tables.
    record_string_change(game, strref);
    set_string(game, strref, {7, "", 0, 0, text}, {7, "", 0, 0, text + " f"});
  }
  std::string texts() {
    std::string all;
    for (std::size_t i = 0; i < game.dialog.size(); ++i)
      all += game.dialog[i].text.str() + "/" + game.dialog[i].sound + "/" +
             (*game.dialogf)[i].text.str() + ";";
    return all;
  }
  const std::string record = "b/0/STRINGS.0";
};

TEST_F(ChangedStringsTest, EachStringGetsItsFirstEntriesBack) {
  const std::string original = texts();
  begin_string_record("b", 0);
  change(1, "New");
  change(1, "Newer");
  change(2, "");
  record_string_change(game, 7);  // outside the table: not recorded
  end_string_record();
  EXPECT_EQ("Zero//Zero f;Newer//Newer f;// f;", texts());
  // Two records for three changes inside the table: the second change of string 1 finds its strref
  // already recorded and adds nothing.
  EXPECT_EQ(2u, restore_changed_strings(game, "b", 0));
  EXPECT_EQ(original, texts());
  // Put back again: the same entries.
  EXPECT_EQ(2u, restore_changed_strings(game, "b", 0));
  EXPECT_EQ(original, texts());
  EXPECT_EQ(0u, restore_changed_strings(game, "b", 1));
}

TEST_F(ChangedStringsTest, RecordCutShortKeepsItsWholeStrings) {
  begin_string_record("b", 0);
  change(1, "New");
  change(2, "New two");
  end_string_record();
  const std::string whole = read(record);
  // The second string cut short, then the signature itself.
  write(record, whole.substr(0, whole.size() - 3));
  // The cut takes 3 of the 5 bytes of "Two f", the last text of the last record, so its stated
  // length no longer fits and that record is dropped whole.
  EXPECT_EQ(1u, restore_changed_strings(game, "b", 0));
  EXPECT_EQ("One", game.dialog[1].text);
  EXPECT_EQ("New two", game.dialog[2].text);
  // Continued, the record drops the cut piece and keeps the first entries of string 1.
  begin_string_record("b", 0);
  change(1, "Again");
  change(0, "New zero");
  end_string_record();
  // String 2 lost its record to the cut and keeps "New two"; the two records are the old one of
  // string 1 and the new one of string 0.
  EXPECT_EQ(2u, restore_changed_strings(game, "b", 0));
  EXPECT_EQ("Zero//Zero f;One/ONE/One f;New two//New two f;", texts());
  write(record, "TZS");
  EXPECT_EQ(0u, restore_changed_strings(game, "b", 0));
}

TEST_F(ChangedStringsTest, AFileThatIsNoRecordFails) {
  // Longer than the signature and different from its start, so it cannot pass for a signature cut
  // short.
  write(record, "SC\nSC\n and more");
  const Printed printed = capture([&] { restore_changed_strings(game, "b", 0); });
  EXPECT_EQ("Failure(\"b/0/STRINGS.0 is not a record of changed strings\")", printed.error);
}

TEST_F(ChangedStringsTest, RecordsPutBackGoOnlyOnceTheTablesAreSaved) {
  for (int n : {0, 1}) {
    std::filesystem::create_directories(dir.path() / ("b/" + std::to_string(n)));
    begin_string_record("b", n);
    change(n, "changed");
    end_string_record();
    restore_changed_strings(game, "b", n);
  }
  const Printed printed = capture([] {
    string_tables_not_saved();
    string_tables_not_saved();
  });
  EXPECT_EQ(
      "The string tables are not saved by this run: [b/0/STRINGS.0] keeps the old texts for a "
      "run that saves them\n"
      "The string tables are not saved by this run: [b/1/STRINGS.1] keeps the old texts for a "
      "run that saves them\n",
      printed.console);
  // Component 1 is installed again: its record goes on and stays.
  begin_string_record("b", 1);
  // This first change opens the record and takes it off the list to delete, so the save below
  // removes only component 0's.
  change(2, "changed");
  end_string_record();
  string_tables_saved();
  EXPECT_FALSE(exists(record));
  EXPECT_TRUE(exists("b/1/STRINGS.1"));
  EXPECT_EQ(2u, restore_changed_strings(game, "b", 1));
}

}  // namespace
}  // namespace tazel
