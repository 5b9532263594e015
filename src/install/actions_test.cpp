#include "install/actions.h"

#include <filesystem>

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

using fixtures::Printed;

// COMPILE inside a component: a game with one string and a dialogue already in override.
class CompileActionTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    testing::TestGame test_game;
    test_game.strings = {{"Zero", ""}};
    load(test_game);
    std::filesystem::create_directories(dir.path() / "b");
    write("override/X.DLG", "old dialogue");
    write("mymod/x.tra", "@1 = ~From the table~\n");
    tp.backup = "b";
    transaction.begin("b", 0);
  }
  Printed compile(const std::string& d_text) {
    write("mymod/x.d", d_text);
    return capture(
        [&] { run_action(context, {tp::COMPILE{{"mymod/x.d"}, {"mymod/x.tra"}}}); });
  }
};

// The dialogues go through the component's writer: backed up and listed before they change.
TEST_F(CompileActionTest, TheDialoguesAreWrittenThroughTheTransaction) {
  const Printed printed = compile("BEGIN ~x~ IF ~~ a SAY @1 IF ~~ EXIT END");
  EXPECT_EQ("", printed.error);
  EXPECT_EQ("old dialogue", read("b/0/X.DLG"));
  EXPECT_EQ("override/X.DLG\n", read("b/0/UNINSTALL.0"));
  ASSERT_EQ(1u, game.new_strings.queue.size());
  EXPECT_EQ("From the table", game.new_strings.queue[0].male_text());
}

// Its translations are its own, whether it fails or not.
TEST_F(CompileActionTest, ItsTranslationsGoWithItOnEveryPath) {
  for (const char* d_text : {"BEGIN ~x~ IF ~~ a SAY", "BEGIN ~x~ IF ~~ a SAY @1 IF ~~ EXIT END"}) {
    compile(d_text);
    EXPECT_EQ(1u, translations.depth()) << d_text;
    EXPECT_EQ(nullptr, translations.find(1)) << d_text;
  }
}

}  // namespace
}  // namespace tazel
