// The demo's sample games end to end: each is the game its row of the game table describes,
// and every command of the demo does on the Enhanced Edition sample what it does on the
// classic one, its English table ending each step byte for byte as the classic dialog.tlk.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/expected.h"
#include "support/runner.h"
#include "support/sample_game.h"

namespace tazel::testing {
namespace {

namespace fs = std::filesystem;

// The sample game of one edition with the sample mod copied in, as the demo sets it up.
struct Sample {
  explicit Sample(SampleEdition edition)
      : table(edition == SampleEdition::Classic ? "dialog.tlk" : "lang/en_US/dialog.tlk") {
    write_sample_game(dir.path().string(), edition);
    const fs::path samples = fs::path(TAZEL_SOURCE_DIR) / "samples";
    fs::copy(samples / "sample-mod", dir.path() / "sample-mod", fs::copy_options::recursive);
    fs::copy(samples / "sample-mod.tp2", dir.path() / "sample-mod.tp2");
    fs::create_directory(dir.path() / "sample-mod" / "backup");
  }

  RunResult run(const std::vector<std::string>& args, const std::string& input = "") const {
    RunOptions options = in_dir(dir);
    options.input = input;
    return run_tazel(args, options);
  }
  RunResult setup(const std::vector<std::string>& args, const std::string& input) const {
    RunOptions options = in_dir(dir);
    options.input = input;
    options.argv0 = "./setup-sample-mod";
    return run_tazel(args, options);
  }

  TempDir dir;
  std::string table;  // the English string table, relative to the game
};

// What a run printed with the parts that differ by layout made alike: the program path, the
// KEY's size and archive count, the Enhanced Edition's interface archive and its resources in
// the listing of every resource, and the path of the
// string table (which saves name as they were asked for on the classic game).
std::string alike(std::string out) {
  out = std::regex_replace(out, std::regex(R"(\[[^\]\n]*\] Tazel version)"), "[P] Tazel version");
  out = std::regex_replace(out, std::regex(R"(\[\./chitin\.key\] [^\n]*\n)"), "");
  out = std::regex_replace(out, std::regex(R"((\./lang/en_US/|\./)dialog\.tlk)"), "dialog.tlk");
  out = std::regex_replace(out, std::regex(R"([^\n]*Interface\.bif[^\n]*\n|\nUI\.MENU\nBGEE\.LUA)"),
                           "");
  return out;
}

TEST(SampleGames, EachIsTheGameOfItsRow) {
  const std::pair<SampleEdition, std::string> cases[] = {
      {SampleEdition::Classic,
       "Game id: tob (Baldur's Gate II: Throne of Bhaal)\nDetected: tob\nEngine: bg2\n"
       "Includes: soa tob\nMarkers found: AR0602.ARE AR6200.ARE\nLanguage: (none)\n"
       "DIALOG.TLK: ./dialog.tlk\nDIALOGF.TLK: (none)\n"},
      {SampleEdition::Enhanced,
       "Game id: bg2ee (Baldur's Gate II: Enhanced Edition)\nDetected: bg2ee\nEngine: bg2ee\n"
       "Includes: soa tob\nMarkers found: UI.MENU AR0602.ARE AR6200.ARE\nLanguage: en_US\n"
       "DIALOG.TLK: ./lang/en_US/dialog.tlk\nDIALOGF.TLK: (none)\n"},
  };
  for (const auto& [edition, info] : cases) {
    Sample sample(edition);
    RunResult r = sample.run({"--game-info"});
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(contains(r.out, "Game folder: .\n" + info)) << r.out;
  }
  Sample enhanced(SampleEdition::Enhanced);
  RunResult r = enhanced.run({"--lang", "de_DE", "--game-info", "--string", "6"});
  EXPECT_TRUE(contains(r.out,
                       "Language: de_DE\nDIALOG.TLK: ./lang/de_DE/dialog.tlk\n"
                       "DIALOGF.TLK: ./lang/de_DE/dialogF.tlk\n"
                       "String #6 is ~Willkommen, Reisender. Was darf es sein?~ [SHOP01] "
                       "(MALE)\nString #6 is ~Willkommen, Reisende. Was darf es sein?~ "
                       "[SHOP01] (FEMALE)\n"))
      << r.out;
}

TEST(SampleGames, TheDemosCommandsDoTheSameOnBothLayouts) {
  struct Step {
    std::vector<std::string> args;
    std::string input;  // the installer's answers
    bool setup;         // run as the mod's setup program
    int status;
    std::string shows;  // a part of what it prints
  };
  const Step steps[] = {
      {{"--yes"}, "0\n\n", true, 1, "SUCCESSFULLY INSTALLED [Sharper long sword]"},  // one fails
      {{"--list-eff", "override/SW1H01.ITM", "--string", "10", "--string", "11"},
       "",
       false,
       0,
       "String #10 is ~A long sword whose edge never dulls.~\n"},
      {{"--uninstall"}, "0\n\n", true, 0, "SUCCESSFULLY REMOVED [Sharper long sword]"},
      {{}, "0\nn\nn\nn\nn\ny\nn\n\n", true, 0, "Added SMPKIT Kit"},  // the kit component alone
      {{"--string", "1"}, "", false, 0, "String #1 is ~Long Sword of the Swordsman~"},
      {{}, "0\nn\nn\nn\nn\nu\nn\n\n", true, 0, "SUCCESSFULLY REMOVED [The sample kit"},
      {{"sample-mod/english/shopkeeper.tra", "sample-mod/shopkeeper.d", "--out", "override",
        "--tlkout", "dialog.tlk", "--dot", "graphs"},
       "",
       false,
       0,
       "[SHOPKP.DLG] saved"},
      {{"SHOPKP.DLG", "SHOPAPP.DLG", "--noheader"}, "", false, 0, "created from [SHOPKP.DLG]"},
      {{"--list-biffs", "--string", "1", "--strfind", "sword", "--list-eff", "SW1H01.ITM",
        "sw1h02.itm", "--biff", "data/Items.bif"},
       "",
       false,
       0,
       "[data\\Items.bif] contains   SW1H01.ITM at index 0\n"},
      // The other commands on strings and archives.
      {{"--list-files", "--biff-type", "ITM", "--biff-str", "\\(ITM\\|SPL\\) V1", "--biff-name",
        "8"},
       "",
       false,
       0,
       "  SW1H02.ITM in [data\\Items.bif] matches [~<NO TEXT>~]\n"},
      {{"--strapp", "An appended string", "--tlkout", "dialog.tlk"},
       "",
       false,
       0,
       " created, 24 string entries\n"},
      {{"--biff-get", "sw1h0.*", "--out", "out"},
       "",
       false,
       0,
       "[out/SW1H02.ITM] 162 bytes, created from [./data\\Items.bif]\n"},
      // Setup mode under the program's own name.
      {{"--autotp", "--yes"}, "0\n\n", false, 1, "SUCCESSFULLY INSTALLED [Sharper long sword]"},
  };
  Sample classic(SampleEdition::Classic);
  Sample enhanced(SampleEdition::Enhanced);
  for (const Sample* sample : {&classic, &enhanced})
    fs::create_directory(sample->dir.path() / "out");
  const std::string german = read_file(enhanced.dir.file("lang/de_DE/dialog.tlk"));
  for (const Step& step : steps) {
    const std::string what = step.args.empty() ? step.input : step.args[0];
    RunResult a =
        step.setup ? classic.setup(step.args, step.input) : classic.run(step.args, step.input);
    RunResult b =
        step.setup ? enhanced.setup(step.args, step.input) : enhanced.run(step.args, step.input);
    EXPECT_EQ(step.status, a.status) << what << a.out;
    EXPECT_EQ(step.status, b.status) << what << b.out;
    EXPECT_EQ(alike(a.out), alike(b.out)) << what;
    EXPECT_TRUE(contains(b.out, step.shows)) << what << b.out;
    EXPECT_EQ(read_file(classic.dir.file("dialog.tlk")),
              read_file(enhanced.dir.file(enhanced.table)))
        << what;
    EXPECT_FALSE(fs::exists(enhanced.dir.file("dialog.tlk"))) << what;
    EXPECT_EQ(german, read_file(enhanced.dir.file("lang/de_DE/dialog.tlk"))) << what;
  }
  for (const char* file : {"SHOPKP.D", "graphs/SHOPKP.dot", "out/SW1H01.ITM"})
    EXPECT_EQ(read_file(classic.dir.file(file)), read_file(enhanced.dir.file(file))) << file;
  EXPECT_EQ(read_file(classic.dir.file("Tazel.log")), read_file(enhanced.dir.file("Tazel.log")));
}

}  // namespace
}  // namespace tazel::testing
