#include "install/uninstall.h"

#include <filesystem>

#include "base/bytes.h"
#include "install/install_test_fixtures.h"
#include "support/random.h"
#include "support/tree.h"

namespace tazel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A game with component 0 of a mod whose backup folder is "b", installed with a copy in b/0,
// and beside the game a folder of decoys reached by a link and by absolute paths.
// Whether the tests can make symbolic links (the Windows build cannot).
#ifdef _WIN32
constexpr bool k_links = false;
#else
constexpr bool k_links = true;
#endif

class UninstallListTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    load(testing::game_with({{"Zero", ""}}));
    tp.backup = "b";
    tp.components.push_back({TlkString{TlkIndex{0}}, {}});
    write("override/a.itm", "new item");
    write("b/0/a.itm", "old item");
    write("b/0/v.txt", "payload");
    testing::write_file(decoys.file("v.txt"), "decoy");
    if (k_links) fs::create_directory_symlink(decoys.path(), dir.file("lnk"));
    game_before = game_state();
  }
  std::map<std::string, std::string> game_state() const {
    return testing::tree_snapshot(dir.path().string(), {"b"});
  }
  // Uninstalls component 0 with `list` as its list; whether all was undone, and what it
  // printed (a refused list stops the work with its error).
  std::pair<bool, fixtures::Printed> uninstall_with(const std::string& list) {
    write("b/0/UNINSTALL.0", list);
    Undone undone = Undone::Nothing;
    fixtures::Printed printed = capture(
        [&] { undone = uninstall_component(context, tp, "test.tp2", 0, Interaction::Unattended); });
    return {printed.error.empty() && undone == Undone::Everything, printed};
  }

  testing::TempDir decoys;
  std::map<std::string, std::string> game_before;
};

TEST_F(UninstallListTest, AListWithALineOutsideTheGameIsNotUsedAtAll) {
  const std::string absolute = decoys.file("v.txt");
  const std::pair<std::string, std::string> refused[] = {
      {"../v.txt", "climbs out with .."},
      {"override\\..\\..\\v.txt", "climbs out with .."},
      {absolute, "is an absolute path"},
      {"\\v.txt", "is an absolute path"},
      {"C:v.txt", "is an absolute path"},
      {"lnk/v.txt", "leads out through a symbolic link"},
      {"./lnk/./v.txt", "leads out through a symbolic link"},
      {".", "names no file"},
  };
  for (const auto& [line, reason] : refused) {
    if (!k_links && line.find("lnk") != std::string::npos) continue;
    const auto [undone, printed] = uninstall_with("override/a.itm\n" + line + "\n");
    EXPECT_FALSE(undone) << line;
    EXPECT_NE(std::string::npos, printed.error.find("names files outside the game folder"))
        << printed.error;
    EXPECT_EQ("ERROR: line 2 of [b/0/UNINSTALL.0] names [" + line + "], which " + reason +
                  ": an uninstall touches only files inside the game folder\n"
                  "Error Uninstalling [test.tp2] component 0:\nnothing is uninstalled: "
                  "[b/0/UNINSTALL.0] names files outside the game folder\n",
              printed.console)
        << line;
    EXPECT_EQ("", testing::tree_differences(game_before, game_state())) << line;
    EXPECT_EQ("decoy", testing::read_file(absolute)) << line;
  }
  const auto [undone, printed] = uninstall_with("override/a.itm\n");
  EXPECT_TRUE(undone) << printed.console;
  EXPECT_EQ("old item", read("override/a.itm"));
}

TEST_F(UninstallListTest, AListThisRunWroteIsItsOwn) {
  if (!k_links) GTEST_SKIP() << "the Windows build makes no symbolic links";
  ComponentTransaction own;
  own.begin("b", 0);
  RunContext run = context_with(own);
  write("b/0/UNINSTALL.0", "override/a.itm\nlnk/v.txt\n");
  fixtures::Printed printed =
      capture([&] { uninstall_component(run, tp, "test.tp2", 0, Interaction::Unattended); });
  EXPECT_EQ(std::string::npos, printed.console.find("ERROR")) << printed.console;
  EXPECT_EQ("old item", read("override/a.itm"));
  EXPECT_EQ("payload", testing::read_file(decoys.file("v.txt")));
  testing::write_file(decoys.file("v.txt"), "decoy");
}

// Random lists made of pieces that lead everywhere: whatever a list says, nothing outside the
// game changes, and a list that reaches outside changes nothing inside either.
TEST_F(UninstallListTest, RandomListsNeverReachOutsideTheGame) {
  testing::Random random(20240624);
  const std::vector<std::string> pieces = {
      "../",   "..\\",      "/",     "\\",    "lnk/",
      "LNK\\", "override/", "a.itm", "v.txt", ".",
      "./",    "\n",        "\0"s,   "\xff",  decoys.path().string(),
      "b/0/",  "C:"};
  for (int round = 0; round < 300; ++round) {
    std::string list;
    for (int i = 1 + static_cast<int>(random.below(8)); i > 0; --i) list += random.pick(pieces);
    write("override/a.itm", "new item");
    const std::map<std::string, std::string> before = game_state();
    const auto [undone, printed] = uninstall_with(list);
    EXPECT_EQ("decoy", testing::read_file(decoys.file("v.txt"))) << printable(list);
    EXPECT_TRUE(!k_links || fs::exists(dir.file("lnk"))) << printable(list);
    if (printed.console.find("names files outside the game folder") != std::string::npos) {
      EXPECT_EQ("", testing::tree_differences(before, game_state())) << printable(list);
    }
    write("b/0/v.txt", "payload");
    write("b/0/a.itm", "old item");
  }
}

}  // namespace
}  // namespace tazel
