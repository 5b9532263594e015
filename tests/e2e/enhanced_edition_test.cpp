// The Enhanced Editions end to end: string tables in language folders with --lang and its
// errors, saving back into the folder read, the size limit on such a table, and the game
// identity table through --game-info and --game-id.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

// These are the type codes stored with a resource in the KEY. game_with_markers derives the code
// from a marker's extension, so AR0602.ARE is stored as 1010.
constexpr std::uint16_t k_ids = 1008, k_are = 1010, k_menu = 0x408;

// The program starts with the game folder as its working directory. This is why the expected
// output can use paths such as ./lang/en_US/dialog.tlk instead of the random name of the temporary
// folder.
RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.path().string();
  return run_tazel(args, options);
}

// A table whose one entry names where it comes from, so a run shows which one it loaded.
std::vector<TestString> named(const std::string& code) {
  return {{"text of " + code, ""}};
}

// Each code becomes a language folder with a main table and no female one. An empty list leaves
// the game without language folders.
TestGame game_with_languages(const std::vector<std::string>& codes) {
  TestGame game;
  for (const std::string& code : codes) game.languages.push_back({code, named(code), {}, false});
  return game;
}

// Joins the low two bytes of the count, which starts at offset 10 with the lowest byte first: 02
// 00 gives 2. The casts keep a byte above 127 from turning negative. The table must be at least 12
// bytes long, and a count of 65536 or more would be cut.
std::int32_t entry_count(const std::string& tlk) {
  return static_cast<unsigned char>(tlk[10]) | static_cast<unsigned char>(tlk[11]) << 8;
}

// One folder is taken without asking, and among several en_US wins in either letter case. --lang
// overrides that and ignores case, yet the path printed keeps the spelling on disk: DE_de loads
// ./lang/de_DE.
TEST(Languages, TheFolderIsAskedForOrTheOnlyOneOrEnUs) {
  struct Case {
    std::vector<std::string> codes;
    std::vector<std::string> args;
    std::string chosen;
  };
  const Case cases[] = {
      {{"fr_FR"}, {}, "fr_FR"},
      {{"de_DE", "en_US", "fr_FR"}, {}, "en_US"},
      {{"de_DE", "en_us"}, {}, "en_us"},
      {{"de_DE", "en_US"}, {"--lang", "de_DE"}, "de_DE"},
      {{"de_DE", "en_US"}, {"--lang", "DE_de"}, "de_DE"},
      {{"fr_FR"}, {"--lang", "fr_FR"}, "fr_FR"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestGame game = game_with_languages(c.codes);
    game.write_to(dir.path().string());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--string", "0"});
    RunResult r = run_in(dir, args);
    EXPECT_EQ(0, r.status) << c.chosen;
    const std::string table = "./lang/" + c.chosen + "/dialog.tlk";
    // The whole output is compared, so loading a second table or the wrong one fails the test,
    // even where the string itself would come out right.
    EXPECT_EQ(version_line() + key_lines(game) + table_lines(table, named(c.chosen)) +
                  "String #0 is ~text of " + c.chosen + "~\n",
              r.out)
        << c.chosen;
  }
}

// A failed choice must end the run with status 1 before a string table is loaded or saved. The
// message lists the folders present, so the player can pick one.
TEST(Languages, AFolderThatCannotBeChosenIsAnError) {
  struct Case {
    std::vector<std::string> codes;  // none: a classic game
    std::vector<std::string> args;
    std::string message;
    std::string failure;
  };
  const Case cases[] = {
      {{"de_DE", "fr_FR"},
       {},
       "\nERROR: Several languages in [./lang]; choose one with --lang:\n\tde_DE\n\tfr_FR\n",
       "Several languages: choose one with --lang"},
      {{"de_DE", "en_US"},
       {"--lang", "it_IT"},
       "\nERROR: No language [it_IT] in [./lang], which holds:\n\tde_DE\n\ten_US\n",
       "Unknown language it_IT"},
      {{},
       {"--lang", "en_US"},
       "\nERROR: --lang en_US was given, but [./lang] holds no language folders\n",
       "No language folders in ./lang"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestGame game = game_with_languages(c.codes);
    game.strings = named("the game folder");
    game.write_to(dir.path().string());
    std::vector<std::string> args = c.args;
    // Asking for an append and a save gives the run something to write, so the check on dialog.tlk
    // below can tell whether it stopped in time.
    args.insert(args.end(), {"--strapp", "new", "--tlkout", "dialog.tlk"});
    RunResult r = run_in(dir, args);
    EXPECT_EQ(1, r.status) << c.failure;
    EXPECT_EQ(version_line() + key_lines(game) + c.message +
                  final_error("Failure(\"" + c.failure + "\")"),
              r.out);
    // The classic game has its dialog.tlk in the game folder from the start. In the other cases
    // the file could come just from the failed run, so it must be absent.
    EXPECT_EQ(c.codes.empty(), std::filesystem::exists(dir.file("dialog.tlk"))) << c.failure;
  }
}

TEST(Languages, AFolderWithoutDialogTlkNamesThePath) {
  TempDir dir;
  TestGame game = game_with_languages({});
  game.write_to(dir.path().string());
  // The folder holds a female table alone. It still counts as the language to use, and the error
  // names the main table expected inside it, not one in the game folder.
  write_file(dir.file("lang/pl_PL/dialogF.tlk"), make_tlk(named("pl_PL")));
  RunResult r = run_in(dir, {"--string", "0"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(version_line() + key_lines(game) +
                "\nERROR: Unable to find DIALOG.TLK in:\n\t./lang/pl_PL/dialog.tlk\n"
                "\nPlease run this program in your main BGII directory.\n" +
                final_error("Failure(\"Unable to find DIALOG.TLK\")"),
            r.out);
}

TEST(Languages, TablesInAnyLetterCaseAreNamedAsOnDiskAndWinOverTheGameFolder) {
  TempDir dir;
  TestGame game;
  // This table competes with the one in the language folder. Its text would show up in the output
  // if it were chosen.
  game.strings = named("the game folder");
  game.write_to(dir.path().string());
  write_file(dir.file("LANG/en_US/DIALOG.TLK"), make_tlk(named("en_US")));
  write_file(dir.file("LANG/en_US/DIALOGF.TLK"), make_tlk(named("en_US, female")));
  write_file(dir.file("LANG/readme.txt"), "not a language");
  // The information is printed before the string, whatever the place of --game-info in the
  // arguments. With a female table loaded, string 0 is shown twice and tagged (MALE) and (FEMALE);
  // the runs with one table print it without a tag.
  RunResult r = run_in(dir, {"--string", "0", "--game-info"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line() + key_lines(game) +
                table_lines("./LANG/en_US/DIALOG.TLK", named("en_US")) +
                table_lines("./LANG/en_US/DIALOGF.TLK", named("en_US, female")) +
                "Game folder: .\nGame id: (unknown)\nDetected: (unknown)\nEngine: (unknown)\n"
                "Includes: (none)\nMarkers found: (none)\nLanguage: en_US\n"
                "DIALOG.TLK: ./LANG/en_US/DIALOG.TLK\nDIALOGF.TLK: ./LANG/en_US/DIALOGF.TLK\n"
                "String #0 is ~text of en_US~ (MALE)\n"
                "String #0 is ~text of en_US, female~ (FEMALE)\n",
            r.out);
}

// Where a run that appends one string saves, by the tables it names.
TEST(Languages, TheGamesOwnTablesAreSavedBackToTheFolderRead) {
  struct Grown {
    std::string file;   // relative to the game
    // A save into the game's own table is reported with a leading "./", while another output path
    // is reported as it was given.
    std::string shown;  // in its created line
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<Grown> grown;
  };
  const std::string main = "lang/de_DE/dialog.tlk";
  const std::string female = "lang/de_DE/dialogF.tlk";
  // The classic names stand for the tables the game loaded, in any letter case and with or without
  // "./", so dialog.tlk lands in lang/de_DE. Other names are plain paths from the working
  // directory.
  const Case cases[] = {
      {{"--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"},
       {{main, "./" + main}, {female, "./" + female}}},
      {{"--tlkout", "./DIALOG.TLK"}, {{main, "./" + main}}},
      {{"--tlkout", "copy.tlk", "--ftlkout", "lang/de_DE/copyf.tlk"},
       {{"copy.tlk", "copy.tlk"}, {"lang/de_DE/copyf.tlk", "lang/de_DE/copyf.tlk"}}},
      // A table given is the table read: saving it under the classic name writes that name.
      {{"--tlkin", main, "--tlkout", "dialog.tlk"}, {{"dialog.tlk", "dialog.tlk"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestGame game;
    game.languages = {{"de_DE", named("de_DE"), named("de_DE, female"), true}};
    game.write_to(dir.path().string());
    // Every table starts with one entry and --strapp adds one. A count of 2 therefore means saved
    // by this run, and 1 means untouched.
    std::vector<std::string> args = {"--strapp", "Neu"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_in(dir, args);
    EXPECT_EQ(0, r.status) << c.args[1];
    std::string created;
    for (const Grown& grown : c.grown) {
      created += "[" + grown.shown + "] created, 2 string entries\n";
      EXPECT_EQ(2, entry_count(read_file(dir.file(grown.file)))) << c.args[1] << " " << grown.file;
    }
    // Just the end of the output is compared, since the created lines come last. The size test
    // must come first: with a shorter output the subtraction would wrap around and compare would
    // throw.
    EXPECT_TRUE(r.out.size() >= created.size() &&
                r.out.compare(r.out.size() - created.size(), created.size(), created) == 0)
        << r.out;
    auto grew = [&](const std::string& file) {
      return std::any_of(c.grown.begin(), c.grown.end(),
                         [&](const Grown& g) { return g.file == file; });
    };
    // A table of the game that the case does not list must keep its single entry, even when its
    // text was read as the source of a copy.
    for (const std::string& file : {main, female}) {
      if (!grew(file)) {
        EXPECT_EQ(1, entry_count(read_file(dir.file(file)))) << c.args[1] << file;
      }
    }
    // No table of the classic layout appears unless it was the one asked for.
    EXPECT_EQ(grew("dialog.tlk"), std::filesystem::exists(dir.file("dialog.tlk"))) << c.args[1];
    // The first case asks for dialogf.tlk by its classic name, and that save must go to the
    // language folder as well.
    EXPECT_FALSE(std::filesystem::exists(dir.file("dialogf.tlk"))) << c.args[1];
  }
}

TEST(Languages, ATableAboveTheSizeLimitIsRefusedAndNothingIsWritten) {
  TempDir dir;
  TestGame game = game_with_languages({"en_US"});
  game.write_to(dir.path().string());
  const std::string table = dir.file("lang/en_US/dialog.tlk");
  // One byte above the limit: 2^30 is 1073741824, so the size is 1073741825, the number the error
  // message must show.
  const off_t size = (off_t{1} << 30) + 1;
  // truncate lengthens the file with a hole that reads as zeros, so the test need not write a
  // gigabyte. If it fails, the rest would prove nothing, hence ASSERT.
  ASSERT_EQ(0, ::truncate(table.c_str(), size));
  RunResult r = run_in(dir, {"--strapp", "new", "--tlkout", "dialog.tlk"});
  EXPECT_EQ(1, r.status);
  const std::string path = "./lang/en_US/dialog.tlk";
  EXPECT_EQ(version_line() + key_lines(game) + "ERROR: [" + path +
                "] has size 1073741825: TOO BIG FOR TAZEL (max 1073741824)\n"
                "ERROR: error loading [" +
                path + "]\n" + final_error("Failure(\"error loading " + path + "\")"),
            r.out);
  EXPECT_EQ(size, static_cast<off_t>(std::filesystem::file_size(table)));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    files.push_back(entry.path().lexically_relative(dir.path()).string());
  // Directory iteration has no fixed order, so the paths are sorted before the comparison. The
  // full list would reveal a backup, a temporary file or a new dialog.tlk in the game folder.
  std::sort(files.begin(), files.end());
  // The lock is taken before the table is read.
  EXPECT_EQ((std::vector<std::string>{"chitin.key", "data", "data/Default.bif", "lang",
                                      "lang/en_US", "lang/en_US/dialog.tlk", "tazel.lock"}),
            files);
}

// A game whose KEY holds the markers `keyed` and whose override folder holds `loose`.
TestGame game_with_markers(const std::string& keyed, const std::string& loose,
                           const std::string& dir) {
  TestGame game;
  game.strings = named("game");
  // Markers are separated by blanks, and an empty string gives none.
  std::istringstream words(keyed);
  for (std::string marker; words >> marker;) {
    const std::string ext = marker.substr(marker.find('.') + 1);
    // Whatever is neither ARE nor IDS is stored as MENU, so a marker with a new extension needs
    // its own branch here.
    const std::uint16_t type = ext == "ARE" ? k_are : ext == "IDS" ? k_ids : k_menu;
    game.resources.push_back({marker.substr(0, marker.find('.')), type, "marker", 0});
  }
  game.write_to(dir);
  std::istringstream files(loose);
  for (std::string marker; files >> marker;) write_file(dir + "/override/" + marker, "marker");
  return game;
}

TEST(GameIdentity, EachGameIsToldApartByItsMarkers) {
  struct Case {
    std::string keyed;  // in the KEY
    std::string loose;  // in override
    std::string id;
  };
  // Games share markers, so a row is told from its neighbours by what is added. AR0602.ARE alone
  // is soa, AR6200.ARE beside it makes tob, and a loose AR7200.ARE makes bgt. The row with an
  // empty KEY shows that a loose file counts as much as an archived one.
  const Case cases[] = {
      {"UI.MENU AR0602.ARE AR6200.ARE BD0103.ARE AR2600.ARE", "", "eet"},
      {"UI.MENU AR0602.ARE AR6200.ARE", "", "bg2ee"},
      {"UI.MENU AR9100.ARE AR9600.ARE ALIGN.IDS", "", "iwdee"},
      {"UI.MENU FACTION.IDS ALIGN.IDS", "", "pstee"},
      {"UI.MENU AR2600.ARE AR1000.ARE BD0103.ARE", "", "sod"},
      {"UI.MENU AR2600.ARE AR1000.ARE", "", "bgee"},
      {"AR0602.ARE AR6200.ARE", "AR7200.ARE", "bgt"},
      {"AR0602.ARE AR6200.ARE", "FW2600.ARE FW1000.ARE", "tutu_totsc"},
      {"AR0602.ARE", "FW2600.ARE", "tutu"},
      {"AR0602.ARE AR6200.ARE", "", "tob"},
      {"AR0602.ARE", "", "soa"},
      {"", "AR0602.ARE", "soa"},
      {"CLASSMSK.IDS", "", "iwd2"},
      {"FACTION.IDS ALIGN.IDS", "", "pst"},
      {"ALIGN.IDS AR9100.ARE AR9600.ARE", "", "totlm"},
      {"ALIGN.IDS AR9100.ARE", "", "how"},
      {"ALIGN.IDS", "", "iwd"},
      {"AR2600.ARE AR1000.ARE", "", "totsc"},
      {"AR2600.ARE", "", "bg1"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    game_with_markers(c.keyed, c.loose, dir.path().string());
    RunResult r = run_in(dir, {"--game-info"});
    EXPECT_EQ(0, r.status) << c.id;
    // The " (" after the id ends the match, so that tutu_totsc cannot pass for tutu. The newline
    // does the same in the next check.
    EXPECT_TRUE(contains(r.out, "\nGame id: " + c.id + " (")) << c.keyed;
    EXPECT_TRUE(contains(r.out, "\nDetected: " + c.id + "\n")) << c.keyed;
  }
}

TEST(GameIdentity, InfoShowsTheMarkersFoundAndAGivenIdWins) {
  TempDir dir;
  TestGame game = game_with_markers("AR0602.ARE", "FW2600.ARE", dir.path().string());
  const std::string tables = "Language: (none)\nDIALOG.TLK: ./dialog.tlk\nDIALOGF.TLK: (none)\n";
  RunResult r = run_in(dir, {"--game-info"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) +
                "Game folder: .\nGame id: tutu (Baldur's Gate on the BG2 engine (Tutu))\n"
                "Detected: tutu\nEngine: bg2\nIncludes: bg1\n"
                "Markers found: AR0602.ARE FW2600.ARE\n" +
                tables,
            r.out);
  // The given id is accepted in any letter case and changes the id and the Includes line.
  // Detection still runs and reports tutu with the same markers.
  r = run_in(dir, {"--game-id", "BG2", "--game-info"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) +
                "Game folder: .\n"
                "Game id: bg2 (Baldur's Gate II: Shadows of Amn), given by --game-id\n"
                "Detected: tutu\nEngine: bg2\nIncludes: soa\n"
                "Markers found: AR0602.ARE FW2600.ARE\n" +
                tables,
            r.out);
}

TEST(GameIdentity, AnUnknownGameIdIsAWrongArgument) {
  // The folder is empty on purpose: the argument is refused before a game is looked for, with
  // status 2 rather than the 1 of a failed run, and the message goes to standard error.
  TempDir dir;
  RunResult r = run_in(dir, {"--game-id", "bg3", "--game-info"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(version_line(), r.out);
  EXPECT_EQ(tazel_path() +
                ": wrong argument `bg3'; option `--game-id' expects one of eet bg2ee iwdee pstee "
                "sod bgee bgt tutu_totsc tutu tob soa bg2 iwd2 pst totlm how iwd totsc bg1.\n"
                "Try 'tazel --help' for the list of options.\n",
            r.err);
}

}  // namespace
}  // namespace tazel::testing
