#include "install/transaction.h"

#include <filesystem>

#include "install/install_test_fixtures.h"
#include "install/installed_log.h"
#include "install/uninstall.h"

namespace tazel {
namespace {

using fixtures::Printed;

// A game with a female table and a mod whose backup folder is "b"; the transaction saves
// the "tables" by counting, and checks each time that the log does not yet name what it
// commits.
class TransactionTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    testing::TestGame test_game;
    test_game.strings = {{"Zero", ""}, {"One", ""}, {"Two", ""}};
    test_game.female_strings = {{"Zero f", ""}, {"One f", ""}, {"Two f", ""}};
    test_game.with_female = true;
    load(test_game);
    std::filesystem::create_directories(dir.path() / "b");
    write("override/old.itm", "old item");
    tp.backup = "b";
    tp.components.push_back({TlkString{TlkIndex{0}}, {}});
    tp.components.push_back({TlkString{TlkIndex{1}}, {}});
  }
  // Changes string `strref` as STRING_SET does.
  void change(ComponentTransaction& t, std::int32_t strref, const std::string& text) {
    t.record_string_change(game, strref);
    set_string(game, strref, {7, "", 0, 0, text}, {7, "", 0, 0, text + " f"});
  }
  std::vector<LogEntry> installed(int component) {
    return {{"test.tp2", 0, component, LogStatus::Installed}};
  }
  bool log_names_component() {
    return exists("Tazel.log") && read("Tazel.log").find("~test.tp2~ #0 #0") != std::string::npos;
  }

  int tables_saved = 0;
  bool log_named_component_at_save = false;
  ComponentTransaction saving{[this] {
    ++tables_saved;
    log_named_component_at_save = log_names_component();
  }};
};

// The files the component wrote are backed up and listed before they change; the commit
// saves the tables before the log names the component, and keeps the list and the copy.
TEST_F(TransactionTest, ACommittedComponentKeepsItsJournal) {
  saving.begin("b", 0);
  saving.writer().write_file("override/old.itm", "new item", WriteMode::Binary);
  saving.writer().write_file("override/new.itm", "created", WriteMode::Binary);
  change(saving, 1, "Changed");
  saving.commit(installed(0));
  EXPECT_EQ(1, tables_saved);
  EXPECT_FALSE(log_named_component_at_save);
  EXPECT_TRUE(log_names_component());
  EXPECT_EQ("override/old.itm\noverride/new.itm\n", read("b/0/UNINSTALL.0"));
  EXPECT_EQ("old item", read("b/0/old.itm"));
  EXPECT_TRUE(exists("b/0/STRINGS.0"));
  // Between components nothing is backed up.
  saving.writer().write_file("override/old.itm", "later", WriteMode::Binary);
  EXPECT_EQ("old item", read("b/0/old.itm"));
}

// A rollback puts back every file and string, and its commit removes the journal once the
// log no longer names the component.
TEST_F(TransactionTest, ARolledBackComponentLeavesTheGameAsItWas) {
  ComponentTransaction& t = transaction;
  t.begin("b", 0);
  t.writer().write_file("override/old.itm", "new item", WriteMode::Binary);
  t.writer().write_file("override/new.itm", "created", WriteMode::Binary);
  change(t, 1, "Changed");
  const Printed printed = capture([&] { t.roll_back(context, tp, 0); });
  EXPECT_EQ("", printed.error);
  EXPECT_EQ("old item", read("override/old.itm"));
  EXPECT_FALSE(exists("override/new.itm"));
  EXPECT_EQ("One", game.dialog[1].text);
  EXPECT_EQ("One f", (*game.dialogf)[1].text);
  // Until the commit, a killed run could do the same again from the journal.
  EXPECT_TRUE(exists("b/0/UNINSTALL.0"));
  EXPECT_TRUE(exists("b/0/old.itm"));
  capture([&] { t.commit({}); });
  EXPECT_FALSE(exists("b/0/UNINSTALL.0"));
  EXPECT_FALSE(exists("b/0/old.itm"));
  // The tables are not saved by this run: the record stays for a run that saves them.
  EXPECT_TRUE(exists("b/0/STRINGS.0"));
  EXPECT_FALSE(log_names_component());
}

TEST_F(TransactionTest, RecordsPutBackGoOnlyOnceTheTablesAreSaved) {
  for (int n : {0, 1}) {
    transaction.begin("b", n);
    change(transaction, n, "changed");
    capture([&] { transaction.roll_back(context, tp, n); });
  }
  const Printed printed = capture([&] {
    transaction.commit({});
    transaction.commit({});
  });
  EXPECT_EQ(
      "The string tables are not saved by this run: [b/0/STRINGS.0] keeps the old texts for a "
      "run that saves them\n"
      "The string tables are not saved by this run: [b/1/STRINGS.1] keeps the old texts for a "
      "run that saves them\n",
      printed.console);
  // In a run that saves them, a record put back goes with the save, unless the component
  // changes strings again meanwhile: its record then goes on and stays.
  ComponentTransaction& t = saving;
  RunContext saving_context = context_with(t);
  for (int n : {0, 1})
    capture([&] { put_back_changed_strings(saving_context, tp, "test.tp2", n); });
  t.begin("b", 1);
  change(t, 2, "changed");
  capture([&] { t.commit({}); });
  EXPECT_FALSE(exists("b/0/STRINGS.0"));
  EXPECT_TRUE(exists("b/1/STRINGS.1"));
  EXPECT_EQ(2u, restore_changed_strings(game, "b", 1));
}

}  // namespace
}  // namespace tazel
