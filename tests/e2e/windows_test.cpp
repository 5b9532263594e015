// What only the Windows build does, run against tazel.exe under Wine (scripts/windows.sh):
// the game folders registered under the App Paths keys, commands through cmd.exe, a copy of
// the program named setup-MOD.exe, paths with drive letters and backslashes, and resource
// names that Windows cannot hold. Skipped for the Linux build.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

constexpr std::uint16_t k_itm = 1005;
constexpr const char* k_app_paths =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Runs a program of the Wine prefix (reg, cmd) with `args`, in `dir`.
RunResult run_windows_program(const std::vector<std::string>& args, const TempDir& dir) {
  RunOptions options = in_dir(dir);
  options.program = windows_program().wrapper;
  return run_tazel(args, options);
}

// The default value of one App Paths key for as long as it lives. The keys are read by every
// run of the program, so the tests of this suite run alone (scripts/windows.sh).
class RegisteredGame {
 public:
  RegisteredGame(std::string executable, const std::string& folder, const TempDir& dir)
      : key_(k_app_paths + std::move(executable)), dir_(dir) {
    EXPECT_EQ(0, run_windows_program({"reg", "add", key_, "/ve", "/d", folder, "/f"}, dir_).status);
  }
  ~RegisteredGame() { run_windows_program({"reg", "delete", key_, "/f"}, dir_); }

 private:
  std::string key_;
  const TempDir& dir_;
};

TEST(RegisteredGames, TheAppPathsKeysNameTheGameFoldersInTheirOrder) {
  if (!testing_windows_program()) GTEST_SKIP() << "the registry is Windows's";
  TempDir elsewhere;
  TempDir game_dir;
  TestGame game = game_with({{"Registered", ""}});
  game.write_to(game_dir.path().string());
  const std::string folder = wine_name(game_dir.path().string());
  {
    // The second key names the game; the first a folder without one, a longer value than
    // the 8192 bytes read counts as no value.
    RegisteredGame bgmain("BGMain.Exe", folder, elsewhere);
    RegisteredGame bg2main("BG2Main.Exe", "Z:\\nowhere", elsewhere);
    RegisteredGame torment("Torment.Exe", std::string(9000, 'x'), elsewhere);
    RunResult found = run_tazel({"--string", "0"}, in_dir(elsewhere));
    EXPECT_EQ(0, found.status) << found.out;
    EXPECT_EQ(version_line() + loading_lines(game, folder) + "String #0 is ~Registered~\n",
              found.out);
    std::filesystem::remove(game_dir.file("chitin.key"));
    RunResult missing = run_tazel({"--string", "0"}, in_dir(elsewhere));
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(contains(missing.out,
                         "\nERROR: Unable to find CHITIN.KEY in:\n\t.\n\tZ:\\nowhere\n\t" + folder +
                             "\n\t.\n\t.\n\tC:\\Program Files\\Black Isle\\BGII - SoA\\\n"))
        << missing.out;
  }
  // The keys are gone again: every candidate but the built-in one is ".".
  RunResult none = run_tazel({"--string", "0"}, in_dir(elsewhere));
  EXPECT_TRUE(contains(none.out, "in:\n\t.\n\t.\n\t.\n\t.\n\t.\n\tC:\\")) << none.out;
}

class WindowsInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_windows_program()) GTEST_SKIP() << "the Windows build's own";
    game_with({{"Zero", ""}}).write_to(dir.path().string());
    std::filesystem::create_directories(dir.path() / "mymod" / "backup");
    std::filesystem::create_directories(dir.path() / "override");
  }
  void script(const std::string& body) {
    write_file(dir.file("mymod/mymod.tp2"), "BACKUP ~mymod/backup~ AUTHOR ~me~\n" + body);
  }
  TempDir dir;
};

// cmd.exe takes "/readme.txt" for a switch: the copy works only with the line converted.
TEST_F(WindowsInstaller, ExitCommandsRunThroughCmdWithSlashesTurnedToBackslashes) {
  script("BEGIN ~A~\nAT_EXIT ~copy mymod/readme.txt copied.txt~\n");
  write_file(dir.file("mymod/readme.txt"), "read me");
  RunOptions options = in_dir(dir);
  RunResult r = run_tazel({"mymod/mymod.tp2", "--yes"}, options);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.out, "Executing: [copy mymod/readme.txt copied.txt]\n")) << r.out;
  EXPECT_EQ("read me", read_file(dir.file("copied.txt")));
}

// A copy of the program named after the mod, started with no arguments, installs its script.
TEST_F(WindowsInstaller, SetupProgramOfTheModInstallsItsScript) {
  write_file(dir.file("mymod.tp2"),
             "BACKUP ~mymod/backup~ AUTHOR ~me~\nBEGIN ~A~\n"
             "COPY ~mymod/a.itm~ ~override~\n");
  write_file(dir.file("mymod/a.itm"), "a");
  std::filesystem::copy_file(windows_program().program, dir.file("setup-mymod.exe"));
  RunOptions options = in_dir(dir);
  options.program = windows_program().wrapper;
  options.input = "y\n\n";
  RunResult r = run_tazel({dir.file("setup-mymod.exe")}, options);
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [A]")) << r.out;
  EXPECT_EQ("a", read_file(dir.file("override/a.itm")));
  EXPECT_TRUE(contains(read_file(dir.file("Tazel.log")), "~MYMOD.TP2~ #0 #0\r\n"));
  EXPECT_TRUE(contains(read_file(dir.file("SETUP-MYMOD.DEBUG")), "setup-mymod.exe"));
}

TEST(WindowsPaths, DriveLettersAndBackslashesNameTheGameAndTheFiles) {
  if (!testing_windows_program()) GTEST_SKIP() << "drive letters are Windows's";
  TempDir dir;
  TestGame game = game_with({{"Old", ""}});
  game.write_to(dir.file("game"));
  write_file(dir.file("mod/a.d"), "BEGIN ~A~ IF ~~ THEN BEGIN s SAY ~Hi~ IF ~~ THEN EXIT END\n");
  std::filesystem::create_directory(dir.file("out"));
  const std::string root = wine_name(dir.path().string());
  RunResult r = run_tazel({"--game", root + "\\game", root + "\\mod\\a.d", "--out", root + "\\OUT",
                           "--tlkout", root + "\\game\\dialog.tlk"},
                          in_dir(dir));
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.out, "[" + root + "\\game/chitin.key] loaded")) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/A.DLG")));
  // A relative path in another letter case finds the table saved through the absolute one.
  RunResult relative = run_tazel({"--game", "GAME", "--string", "1"}, in_dir(dir));
  EXPECT_TRUE(contains(relative.out, "String #1 is ~Hi~\n")) << relative.out;
}

// Names that Windows would not keep as written (a wildcard, a device, a trailing dot) are
// refused, so that no other file is written in their place.
TEST(WindowsNames, ResourceNamesThatWindowsCannotHoldAreRefused) {
  if (!testing_windows_program()) GTEST_SKIP() << "these are file names elsewhere";
  TempDir dir;
  TestGame game;
  game.resources.push_back({"GOOD", k_itm, "good", 0});
  for (const char* name : {"A*B", "WHAT?", "CON", "NUL", "COM1"})
    game.resources.push_back({name, k_itm, "evil", 0});
  game.write_to(dir.path().string());
  std::filesystem::create_directory(dir.file("out"));
  write_file(dir.file("a.d"), "BEGIN ~AUX~ IF ~~ THEN BEGIN s SAY ~Hi~ IF ~~ THEN EXIT END\n");
  RunResult r = run_tazel({"--out", "out", "--biff-get", ".*"}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "[out/GOOD.ITM] 4 bytes, created from [./data\\Default.bif]\n"));
  for (const std::string name : {"A*B", "WHAT?", "CON", "NUL", "COM1"}) {
    EXPECT_TRUE(contains(r.out, "[" + name + ".ITM] Failure(\"resource name [" + name +
                                    ".ITM] is not a plain file name\")\n"))
        << name << "\n"
        << r.out;
  }
  RunResult compiled = run_tazel({"a.d", "--out", "out"}, in_dir(dir));
  EXPECT_EQ(1, compiled.status);
  EXPECT_TRUE(contains(compiled.out,
                       "ERROR: problem saving [out/AUX.DLG]: Failure(\"resource "
                       "name [AUX.DLG] is not a plain file name\")\n"))
      << compiled.out;
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("out")))
    out.insert(entry.path().filename().string());
  EXPECT_EQ(std::set<std::string>{"GOOD.ITM"}, out);
}

}  // namespace
}  // namespace tazel::testing
