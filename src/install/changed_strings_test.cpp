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
    testing::TestGame test_game;
    test_game.strings = {{"Zero", ""}, {"One", "ONE"}, {"Two", ""}};
    test_game.female_strings = {{"Zero f", ""}, {"One f", ""}, {"Two f", ""}};
    test_game.with_female = true;
    load(test_game);
    std::filesystem::create_directories(dir.path() / "b/0");
  }
  // Changes string `strref` as STRING_SET does.
  void change(StringChangeRecord& record, std::int32_t strref, const std::string& text) {
    record.record(game, strref);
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
  {
    StringChangeRecord changes("b", 0);
    change(changes, 1, "New");
    change(changes, 1, "Newer");
    change(changes, 2, "");
    changes.record(game, 7);  // outside the table: not recorded
    changes.make_durable();
  }
  EXPECT_EQ("Zero//Zero f;Newer//Newer f;// f;", texts());
  EXPECT_EQ(2u, restore_changed_strings(game, "b", 0));
  EXPECT_EQ(original, texts());
  // Put back again: the same entries.
  EXPECT_EQ(2u, restore_changed_strings(game, "b", 0));
  EXPECT_EQ(original, texts());
  EXPECT_EQ(0u, restore_changed_strings(game, "b", 1));
}

TEST_F(ChangedStringsTest, RecordCutShortKeepsItsWholeStrings) {
  {
    StringChangeRecord changes("b", 0);
    change(changes, 1, "New");
    change(changes, 2, "New two");
    changes.make_durable();
  }
  const std::string whole = read(record);
  // The second string cut short, then the signature itself.
  write(record, whole.substr(0, whole.size() - 3));
  EXPECT_EQ(1u, restore_changed_strings(game, "b", 0));
  EXPECT_EQ("One", game.dialog[1].text);
  EXPECT_EQ("New two", game.dialog[2].text);
  // Continued, the record drops the cut piece and keeps the first entries of string 1.
  {
    StringChangeRecord changes("b", 0);
    change(changes, 1, "Again");
    change(changes, 0, "New zero");
    changes.make_durable();
  }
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

}  // namespace
}  // namespace tazel
