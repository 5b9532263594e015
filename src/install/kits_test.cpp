/*
 * Adds kits to a small test game and checks the rows that reach the override folder, the variables
 * set and the messages printed. The fixture loads the tables and strings, and its add() passes the
 * built actions to the real run_action, so table edits and copies truly happen. Failures are
 * compared as text in the captured result.
 */
#include "install/kits.h"

#include "install/actions.h"
#include "install/install_test_fixtures.h"
#include "support/kit_tables.h"

namespace tazel {
namespace {

using fixtures::Printed;

// Texts 1 to 3 are indexes of strings the fixture loads, so they appear unchanged as "1 2 3" in
// the kit's KITLIST row.
KitDefinition kit_named(const std::string& name, const std::string& class_tables) {
  KitDefinition kit;
  kit.kit_name = name;
  kit.clasweap = name + " 1 1";
  kit.weapprof = name + " 2 2 1";
  kit.abclasrq = kit.abclsmod = kit.abdcdsrq = kit.abdcscrq = name + " 0 0";
  kit.alignmnt = name + " 1 1 1";
  kit.dualclas = name + " 0 1";
  kit.ability_file = "mymod/clab.2da";
  kit.class_tables = class_tables;
  kit.lower_name = TlkIndex{1};
  kit.mixed_name = TlkIndex{2};
  kit.help_text = TlkIndex{3};
  kit.kitlist_tail = "0x4000 2";
  kit.stweap_25 = {"1", ""};
  kit.abbreviation = "Ab";
  return kit;
}

class KitTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    testing::TestGame test_game;
    test_game.resources = testing::kit_tables();
    test_game.strings = {{"Zero", ""}, {"One", ""}, {"Two", ""}, {"Three", ""}};
    load(test_game);
    // This file is also the baseline for the test that expects nothing else in override after a
    // failure.
    write("override/readme", "keeps the directory");
    write("mymod/clab.2da", "ability table");
  }
  Printed add(const KitDefinition& kit) {
    return capture([&] {
      run_add_kit(context, tp::ADD_KIT{kit}, [&](const std::vector<TpAction>& actions) {
        for (const TpAction& action : actions) run_action(context, action);
      });
    });
  }
};

// ONE gets number 3 and sees 4 weapon columns, counted before its own is added; TWO gets 4 and
// sees 5. In K_F_H the last number before TWO is 2, twice, so its row is numbered 3.
TEST_F(KitTest, KitsAreNumberedAfterTheRowsBeforeThem) {
  EXPECT_EQ("", add(kit_named("ONE", "K_F_H K_F_H")).error);
  EXPECT_EQ("", add(kit_named("TWO", "K_F_H")).error);
  // The second kit also sees the first one's column of WEAPPROF.
  EXPECT_TRUE(read("override/KITLIST.2DA")
                  .ends_with("3  ONE 1 2 3 CLAB 4 0x4000 2\r\n4  TWO 1 2 3 CLAB 5 0x4000 2\r\n"));
  // A table named twice gets two rows of the number it had before the kit.
  EXPECT_TRUE(read("override/K_F_H.2DA").ends_with("1  1\r\n2  3\r\n2  3\r\n3  4\r\n"));
  EXPECT_EQ("kit 3, kit 4", context.script->substitute_variables("kit %ONE%, kit %TWO%"));
}

// The failure leaves run_add_kit by an exception in the middle of its actions, so the list of
// allowed missing tables must be restored on that path as well as after a success.
TEST_F(KitTest, TablesMayMissOnlyWhileTheKitIsAdded) {
  game.settings.allowed_missing = {"OTHER.2DA"};
  KitDefinition kit = kit_named("BAD", "K_F_H");
  kit.weapprof = "BAD 1";  // one item short of WEAPPROF's rows
  const Printed printed = add(kit);
  EXPECT_EQ("Failure(\"cannot append column-wise to WEAPPROF.2DA\")", printed.error);
  EXPECT_EQ(std::vector<std::string>{"OTHER.2DA"}, game.settings.allowed_missing);
  EXPECT_EQ("", add(kit_named("GOOD", "")).error);
  EXPECT_EQ(std::vector<std::string>{"OTHER.2DA"}, game.settings.allowed_missing);
}

// The lower and mixed names resolve first, so the message must name "help". Texts are resolved
// before any action runs, which is why override is still untouched.
TEST_F(KitTest, AKitTextThatCannotBeResolvedIsNamed) {
  KitDefinition kit = kit_named("X", "");
  kit.help_text = TransString{4};
  const Printed printed = add(kit);
  EXPECT_EQ("Failure(\"resolve\")", printed.error);
  EXPECT_EQ(
      "Adding X Kit ...\nERROR: No translation provided for @4\n"
      "ERROR: cannot resolve KIT help string\n",
      printed.console);
  EXPECT_EQ((std::set<std::string>{"readme"}), names_in("override"));
}

}  // namespace
}  // namespace tazel
