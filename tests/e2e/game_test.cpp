// The game end to end: finding the game directory, the loading lines, letter case on disk,
// the archive listings, searches and extraction, the precedence of loose files over archived
// ones, the effect listings and broken archives.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

// Type codes as the KEY stores them. The program maps them to the extensions ITM, SPL and EFF in
// its listings, and maps a name such as sword.itm back to a code to find the resource.
constexpr std::uint16_t k_itm = 1005;
constexpr std::uint16_t k_spl = 1006;
constexpr std::uint16_t k_eff = 1016;

// The candidates tried after the --game folders, in the order printed. Repeats are not dropped, so
// the working directory appears five times and the text must match it line by line.
const std::string k_candidates_after_game_dirs =
    "\t.\n\t.\n\t.\n\t.\n\t.\n\tC:\\Program Files\\Black Isle\\BGII - SoA\\\n";

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.path().string();
  return run_tazel(args, options);
}

// Rebuilds the archive from the resources assigned to it and measures the result. This gives the
// size on disk, which differs from the size recorded in the KEY that --list-biffs prints.
std::size_t biff_size(const TestGame& game, std::size_t archive) {
  std::vector<std::string> files;
  for (const auto& resource : game.resources) {
    if (resource.biff == archive) files.push_back(resource.bytes);
  }
  return make_biff(files).size();
}

// Counts the resources really stored in the archive. The location count given with an archive is a
// separate number: small_game gives Spells.bif 12 but puts two files in it.
std::size_t file_count(const TestGame& game, std::size_t archive) {
  std::size_t n = 0;
  for (const auto& resource : game.resources) n += resource.biff == archive;
  return n;
}

// The line of opening archive `archive` of a game in ".".
std::string opened_line(const TestGame& game, std::size_t archive) {
  // The archive name keeps the KEY's backslash behind "./", as the program prints it. The line
  // holds for an intact archive; tests that damage one build their own text.
  return "[./" + game.archives[archive].name + "] " + std::to_string(biff_size(game, archive)) +
         " bytes, " + std::to_string(file_count(game, archive)) + " file entries\n";
}

// `base` and `ext` are given in capitals, as printed. `searched` holds the loose paths tried, in
// order. It stays empty for --biff-get, which does not look at loose files.
std::string not_found(const std::string& base, const std::string& ext,
                      const std::vector<std::string>& searched = {}) {
  std::string text = "\nERROR locating resource:\n";
  for (const auto& path : searched) text += "Cannot read [" + path + "]\n";
  return text + "Resource [" + base + "] [" + ext + "] not found in KEY file:\n\t[./chitin.key]\n";
}

// Two archives, items and a spell; strref 1 has a sound.
TestGame small_game() {
  TestGame game;
  game.archives = {{"data\\Default.bif", 2}, {"data\\Spells.bif", 12}};
  // Tests refer to these by index, so the order matters: 0 and 3 are in Default.bif, 1 and 2 in
  // Spells.bif. Each pair is an effect's opcode and its parameter, so {139, 1} displays string 1.
  game.resources = {
      {"SWORD", k_itm, make_item({{12, 0}, {139, 1}}), 0},
      {"BLESS", k_spl, make_item({{22, 0}}, "SPL V1  "), 1},
      {"SWORD2", k_itm, make_item({{0, 0}}), 1},
      {"SHIELD", k_itm, make_item({}), 0},
  };
  game.strings = {{"Zero", ""}, {"Hit!", "HITSND"}};
  return game;
}

TEST(GameDir, NoCandidateWithAKeyListsThemAll) {
  struct Case {
    std::vector<std::string> games;
    std::string listed;
  };
  // Folders given with --game come before the fixed candidates, the last one given first: a then b
  // on the command line is listed as b, a.
  const Case cases[] = {
      {{}, k_candidates_after_game_dirs},
      {{"g"}, "\tg\n" + k_candidates_after_game_dirs},
      {{"a", "b"}, "\tb\n\ta\n" + k_candidates_after_game_dirs},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file("chitin.key"), "");  // an empty KEY does not count
    std::vector<std::string> args;
    for (const auto& g : c.games) {
      args.push_back("--game");
      args.push_back(g);
      // The folder exists but has no KEY, so the case tests a folder without a game and not a
      // wrong path.
      std::filesystem::create_directory(dir.file(g));
    }
    args.push_back("--list-biffs");
    RunResult r = run_in(dir, args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(version_line() + "\nERROR: Unable to find CHITIN.KEY in:\n" + c.listed +
                  final_error("Failure(\"Unable to find CHITIN.KEY: run me in your main BGII "
                              "directory\")"),
              r.out)
        << c.listed;
  }
}

TEST(GameDir, TheLastGameGivenIsTriedFirst) {
  TempDir dir;
  std::map<std::string, TestGame> games;
  for (const std::string name : {".", "a", "b"}) {
    TestGame game;
    // The archive is named after its game, so one line of --list-biffs shows which game was
    // chosen. "." cannot be used in a file name this way and becomes Here.
    game.archives = {{"data\\" + std::string(name == "." ? "Here" : name) + ".bif"}};
    game.strings = {{name, ""}};
    game.write_to(dir.file(name));
    games[name] = game;
  }
  write_file(dir.file("empty/chitin.key"), "");
  // The search runs from the last --game back to the first and ends at the working directory. A
  // folder that does not exist and one with an empty KEY are both passed over, so the last two
  // cases fall back to a.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "."},
      {{"--game", "a"}, "a"},
      {{"--game", "a", "--game", "b"}, "b"},
      {{"--game", "b", "--game", "a"}, "a"},
      {{"--game", "a", "--game", "none"}, "a"},
      {{"--game", "a", "--game", "empty"}, "a"},
  };
  for (const auto& [games_given, chosen] : cases) {
    std::vector<std::string> args = games_given;
    args.push_back("--list-biffs");
    RunResult r = run_in(dir, args);
    const TestGame& game = games[chosen];
    EXPECT_EQ(0, r.status);
    // The size comes from the KEY, where the builder records 1000 for an archive. No archive is
    // opened for this listing, so no opening line is expected.
    EXPECT_EQ(version_line() + loading_lines(game, chosen) + "[" + game.archives[0].name +
                  "]\t     1000 bytes,   1 locations\n",
              r.out)
        << chosen;
  }
}

TEST(GameDir, MissingOrEmptyDialogTlkFails) {
  // A missing table and an empty one must give the same error.
  for (bool empty : {false, true}) {
    TempDir dir;
    TestGame game = small_game();
    game.write_to(dir.file("g"));
    if (empty) {
      write_file(dir.file("g/dialog.tlk"), "");
    } else {
      std::filesystem::remove(dir.file("g/dialog.tlk"));
    }
    RunResult r = run_in(dir, {"--game", "g", "--list-biffs"});
    EXPECT_EQ(1, r.status);
    // The KEY is read and reported before the string table is looked for, so its two lines come
    // before the error. They are built by hand because loading_lines would add lines for tables
    // that never load.
    std::string key = make_key(game.archives, game.resources);
    EXPECT_EQ(version_line() + "[g/chitin.key] loaded, " + std::to_string(key.size()) +
                  " bytes\n[g/chitin.key] 2 BIFFs, 4 resources\n"
                  "\nERROR: Unable to find DIALOG.TLK in:\n\tg/dialog.tlk\n"
                  "\nPlease run this program in your main BGII directory.\n" +
                  final_error("Failure(\"Unable to find DIALOG.TLK\")"),
              r.out)
        << empty;
  }
}

TEST(GameLoad, LoadingLinesGoToTheLogWhenOneIsOpen) {
  TempDir dir;
  TestGame game = small_game();
  game.with_female = true;
  // The female table has three entries against two in the main one, so swapping the two loading
  // lines would show.
  game.female_strings = {{"Zero", ""}, {"Hit", ""}, {"Two", ""}};
  game.write_to(dir.path().string());
  std::filesystem::create_directory(dir.file("out"));
  RunResult r = run_in(dir, {"--log", "run.log", "--biff-get", "SHIELD.ITM", "--out", "out"});
  EXPECT_EQ(0, r.status);
  std::string created = "[out/SHIELD.ITM] " + std::to_string(game.resources[3].bytes.size()) +
                        " bytes, created from [./data\\Default.bif]\n";
  // With a log open, the console keeps the version and the created line. The loading lines and the
  // opening of the archive go to the log alone.
  EXPECT_EQ(version_line() + created, r.out);
  // The log is searched for one unbroken block, which fixes the order of its lines while allowing
  // other text around it. Its line ends are CR LF, hence crlf.
  EXPECT_NE(std::string::npos,
            read_file(dir.file("run.log"))
                .find(crlf(loading_lines(game) + opened_line(game, 0) + created)));
}

TEST(GameLetterCase, LowerCaseFilesServeKeyNamesInAnyCase) {
  TempDir dir;
  TestGame game;
  game.archives = {{"DATA\\DEFAULT.BIF"}, {"Data\\Other.Bif"}};
  game.resources = {{"SWORD", k_itm, make_item({{139, 0}}), 0},
                    {"BLESS", k_spl, make_item({{16, 0}}, "SPL V1  "), 1}};
  game.strings = {{"Zero", ""}};
  // write_to names the files as the KEY spells them. Writing to a scratch folder and copying under
  // lower-case names gives a KEY and a disk that disagree in case, which matters where file names
  // are case-sensitive.
  TempDir scratch;
  game.write_to(scratch.path().string());
  write_file(dir.file("chitin.key"), read_file(scratch.file("chitin.key")));
  write_file(dir.file("dialog.tlk"), read_file(scratch.file("dialog.tlk")));
  write_file(dir.file("data/default.bif"), read_file(scratch.file("DATA/DEFAULT.BIF")));
  write_file(dir.file("data/other.bif"), read_file(scratch.file("Data/Other.Bif")));
  std::string shield = make_item({{20, 0}});
  // This item is not in the KEY, so it can be found just through the override folder, again in
  // another letter case than the lookup uses.
  write_file(dir.file("override/shield.itm"), shield);
  std::filesystem::create_directory(dir.file("out"));

  RunResult r = run_in(
      dir, {"--biff-get", "sword.itm", "--out", "out", "--list-eff", "shield.itm", "bless.spl"});
  EXPECT_EQ(0, r.status);
  // Archive paths are printed in the KEY's spelling and loose files in capitals, while the effect
  // headings repeat the name as typed. The second archive is opened when BLESS is read, not at the
  // start.
  EXPECT_EQ(version_line() + loading_lines(game) + opened_line(game, 0) + "[out/SWORD.ITM] " +
                std::to_string(game.resources[0].bytes.size()) +
                " bytes, created from [./DATA\\DEFAULT.BIF]\n" +
                loaded_line("./override/SHIELD.ITM", shield) +
                "[shield.itm] has effects:\n\tInvisibility\n" + opened_line(game, 1) +
                "[bless.spl] has effects:\n\tHaste\n",
            r.out);
  EXPECT_EQ(game.resources[0].bytes, read_file(dir.file("out/SWORD.ITM")));
}

TEST(ArchiveListing, ListsArchivesResourcesAndArchiveContents) {
  TempDir dir;
  TestGame game;
  // The counts 1, 12 and 1234 test the padding to three columns: the first two are padded and the
  // last simply runs over.
  game.archives = {{"data\\Default.bif", 1}, {"data\\Spells.bif", 12}, {"Movies.bif", 1234}};
  // Types 3 and 0x401 have no known extension and are listed in hexadecimal. An index counts
  // within one archive: LONGNAME, X and TABLE are 0, 1 and 2 in Spells.bif although other
  // resources stand between them.
  game.resources = {
      {"LONGNAME", k_itm, "a", 1}, {"AR0100", 3, "b", 0},   {"X", 0x401, "c", 1},
      {"SCRIPT", 1017, "d", 2},    {"TABLE", 1012, "e", 1}, {"INTRO", 2, "f", 2},
      {"UI", 0x408, "g", 2},       {"BGEE", 0x409, "h", 2},
  };
  game.strings = {{"Zero", ""}};
  game.write_to(dir.path().string());
  // The contents follow the order of resources in the KEY, not the order of the --biff arguments.
  // AR0100 is left out because its archive was not asked for, and the unknown nothing.bif adds no
  // line and no failure. These listings come from the KEY, so no archive is opened.
  const std::string listing =
      "[data\\Default.bif]\t     1000 bytes,   1 locations\n"
      "[data\\Spells.bif]\t     1000 bytes,  12 locations\n"
      "[Movies.bif]\t     1000 bytes, 1234 locations\n"
      "LONGNAME.ITM\nAR0100.0x3\nX.0x401\nSCRIPT.BS\nTABLE.2DA\nINTRO.MVE\nUI.MENU\nBGEE.LUA\n"
      "[data\\Spells.bif] contains LONGNAME.ITM at index 0\n"
      "[data\\Spells.bif] contains        X.0x401 at index 1\n"
      "[Movies.bif] contains   SCRIPT. BS at index 0\n"
      "[data\\Spells.bif] contains    TABLE.2DA at index 2\n"
      "[Movies.bif] contains    INTRO.MVE at index 1\n"
      "[Movies.bif] contains       UI.MENU at index 2\n"
      "[Movies.bif] contains     BGEE.LUA at index 3\n";
  // Either separator names an archive, in any letter case.
  const std::vector<std::string> args = {"--list-biffs", "--list-files", "--biff",
                                         "movies.BIF",   "--biff",       "data/spells.BIF",
                                         "--biff",       "nothing.bif"};
  RunResult r = run_in(dir, args);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) + listing, r.out);

  // The same listing sent to a file must leave just the version and loading lines on the console
  // and get CR LF line ends.
  std::vector<std::string> to_file = args;
  to_file.insert(to_file.begin(), {"--textout", "list.txt"});
  r = run_in(dir, to_file);
  EXPECT_EQ(version_line() + loading_lines(game), r.out);
  EXPECT_EQ(crlf(listing), read_file(dir.file("list.txt")));
}

// Resources of several types whose bytes differ in case and content.
TestGame searched_game() {
  TestGame game;
  game.archives = {{"data\\Default.bif"}, {"data\\Other.bif"}};
  // WORLD holds the text searched for but is a 2DA, so it must stay out of the results as long as
  // its type is not named.
  game.resources = {
      {"HELLO", k_itm, "say Hello World", 0}, {"THERE", k_itm, "HELLO THERE", 1},
      {"QUIET", k_itm, "nothing at all", 0},  {"SPELL", k_spl, "hello worm", 1},
      {"WORLD", 1012, "hello world", 0},
  };
  game.strings = {{"Zero", ""}, {"Hit!", "HITSND"}};
  return game;
}

TEST(ArchiveSearch, ListsResourcesOfTheTypesWhoseBytesMatch) {
  TempDir dir;
  TestGame game = searched_game();
  game.write_to(dir.path().string());
  const std::string hello = "   HELLO.ITM in [data\\Default.bif] matches\n";
  const std::string there = "   THERE.ITM in [data\\Other.bif] matches\n";
  const std::string spell = "   SPELL.SPL in [data\\Other.bif] matches\n";
  // An archive is opened when the first resource of a type asked for is read from it.
  const std::string first = opened_line(game, 0);
  const std::string second = opened_line(game, 1);
  // Matching ignores letter case and works anywhere in the bytes. Groups and alternatives are
  // written with backslashes, while + and brackets work bare. With several types or patterns one
  // of each is enough: "hello worm" is found through wor[m] and "HELLO THERE" through there$. An
  // archive is opened even if nothing in it matches, as the last case shows.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--biff-type", "ITM", "--biff-str", "hello"}, first + hello + second + there},
      {{"--biff-type", "itm", "--biff-str", "WOR\\(LD\\|M\\)"}, first + hello + second},
      {{"--biff-type", "ITM", "--biff-type", "SPL", "--biff-str", "wor[m]", "--biff-str", "there$"},
       first + second + there + spell},
      {{"--biff-type", "SPL", "--biff-str", "^hello wor+m"}, second + spell},
      {{"--biff-type", "ITM", "--biff-str", "absent"}, first + second},
  };
  for (const auto& [args, listed] : cases) {
    RunResult r = run_in(dir, args);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(version_line() + loading_lines(game) + listed, r.out) << args[3];
  }
}

TEST(ArchiveSearch, NameOffsetShowsTheStrrefStoredThere) {
  TempDir dir;
  TestGame game;
  // The strref is the four bytes at offset 4, lowest byte first. Strings 0 and 1 exist, so 7 is
  // invalid, and 0xFFFFFFFE is read as signed and shown as -2. SHORT matches the pattern but has
  // seven bytes where eight are needed, so the expected output has no line for it.
  game.resources = {
      {"NAMED", k_itm, "abcd" + le32(1) + "key", 0},
      {"PLAIN", k_itm, "keyZ" + le32(0), 0},  // ends right after the strref
      {"BAD", k_itm, "key!" + le32(7), 0},
      {"NEGATIVE", k_itm, "key!" + le32(0xFFFFFFFE), 0},
      {"SHORT", k_itm, "key!abc", 0},  // one byte short of a strref
  };
  game.strings = {{"Zero", ""}, {"Hit!", "HITSND"}};
  game.write_to(dir.path().string());
  // The offset may be written in hexadecimal. The pattern matches at offset 8 in NAMED and at 0 in
  // the others, yet the strref is read at 4 in each: the offset counts from the start of the
  // resource, not from the match.
  RunResult r = run_in(dir, {"--biff-type", "ITM", "--biff-str", "KEY", "--biff-name", "0x4"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) + opened_line(game, 0) +
                "   NAMED.ITM in [data\\Default.bif] matches [~Hit!~ [HITSND]]\n"
                "   PLAIN.ITM in [data\\Default.bif] matches [~Zero~]\n"
                "     BAD.ITM in [data\\Default.bif] matches [<Invalid Strref 7>]\n"
                "NEGATIVE.ITM in [data\\Default.bif] matches [<Invalid Strref -2>]\n",
            r.out);
}

TEST(ArchiveSearch, TypeAndPatternAreNeededTogether) {
  TempDir dir;
  TestGame game = searched_game();
  game.write_to(dir.path().string());
  // The first element spells out its type because the loop cannot deduce it from nested braces
  // alone. Each half alone gives a warning with status 0, and no archive is opened.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--biff-type", "ITM"}, {"--biff-str", "hello"}}) {
    RunResult r = run_in(dir, args);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(version_line() + loading_lines(game) +
                  "WARNING: Please specify both --biff-type EXT and --biff-str STRING\n",
              r.out)
        << args[0];
  }
}

TEST(ArchiveSearch, UnknownExtensionFailsTheRun) {
  TempDir dir;
  TestGame game = searched_game();
  game.write_to(dir.path().string());
  // ITM is valid, but the unknown XYZ stops the run before the search begins: the expected output
  // has neither an opened archive nor a match.
  RunResult r = run_in(dir, {"--biff-type", "ITM", "--biff-type", "XYZ", "--biff-str", "hello"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) + "ERROR: unknown resource extension [XYZ]\n" +
                final_error("Not_found"),
            r.out);
}

TEST(ArchiveGet, SavesArchivedResourcesMatchingFromTheStart) {
  TempDir dir;
  TestGame game = small_game();
  game.write_to(dir.path().string());
  // Loose copies are never what --biff-get saves.
  write_file(dir.file("SWORD.ITM"), make_item({{1, 0}}));
  write_file(dir.file("override/sword2.itm"), make_item({{2, 0}}));
  std::filesystem::create_directory(dir.file("out"));
  // A pattern must match from the first character of the name, in any letter case, but need not
  // reach the end. "sword" therefore takes both SWORD.ITM and SWORD2.ITM.
  RunResult r = run_in(dir, {"--biff-get", "sword", "--biff-get", "bl.*\\.spl", "--out", "out"});
  EXPECT_EQ(0, r.status);
  auto created = [&](std::size_t i, const std::string& archive) {
    const TestResource& resource = game.resources[i];
    return "[out/" + resource.name + "." + (resource.type == k_itm ? "ITM" : "SPL") + "] " +
           std::to_string(resource.bytes.size()) + " bytes, created from [./" + archive + "]\n";
  };
  // The last pattern given is served first, and within a pattern the KEY's order holds: BLESS,
  // then SWORD, then SWORD2. Spells.bif stays open after BLESS, so SWORD2 brings no second opening
  // line.
  EXPECT_EQ(version_line() + loading_lines(game) + opened_line(game, 1) +
                created(1, "data\\Spells.bif") + opened_line(game, 0) +
                created(0, "data\\Default.bif") + created(2, "data\\Spells.bif"),
            r.out);
  for (std::size_t i : {0, 1, 2}) {
    const TestResource& resource = game.resources[i];
    EXPECT_EQ(resource.bytes,
              read_file(dir.file("out/" + resource.name + (i == 1 ? ".SPL" : ".ITM"))));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/SHIELD.ITM")));

  // Without --out the file is saved in the working directory, and the created line shows it with
  // "./".
  r = run_in(dir, {"--biff-get", "SHIELD.ITM"});
  EXPECT_EQ(version_line() + loading_lines(game) + opened_line(game, 0) + "[./SHIELD.ITM] " +
                std::to_string(game.resources[3].bytes.size()) +
                " bytes, created from [./data\\Default.bif]\n",
            r.out);
  EXPECT_EQ(game.resources[3].bytes, read_file(dir.file("SHIELD.ITM")));
}

TEST(ArchiveGet, APatternMatchingNoResourceIsLookedUpAsAName) {
  TempDir dir;
  TestGame game = small_game();
  game.write_to(dir.path().string());
  // Loose copies exist in two places where other lookups would find them. The request must fail
  // all the same, since --biff-get falls back to a name in the KEY, not on disk.
  write_file(dir.file("LOOSE.ITM"), make_item({}));
  write_file(dir.file("override/LOOSE.ITM"), make_item({}));
  std::filesystem::create_directory(dir.file("out"));
  // "ord.itm" occurs inside SWORD.ITM, so it would find that resource if patterns could match in
  // the middle of a name.
  RunResult r = run_in(dir, {"--log", "run.log", "--biff-get", "SHIELD.ITM", "--biff-get",
                             "loose.itm", "--biff-get", "ord.itm", "--out", "out"});
  // Two of the resources asked for were not written.
  EXPECT_EQ(1, r.status);
  // SHIELD is asked for first but saved last: names that match nothing are looked up and reported,
  // the last one given first, before the extraction starts. A failed lookup does not stop the
  // files that can be written.
  const std::string created = "[out/SHIELD.ITM] " + std::to_string(game.resources[3].bytes.size()) +
                              " bytes, created from [./data\\Default.bif]\n";
  // The line naming each failure is for the console only.
  EXPECT_EQ(version_line() + not_found("ORD", "ITM") +
                "[ord.itm] Failure(\"resource ORD.ITM not found\")\n" + not_found("LOOSE", "ITM") +
                "[loose.itm] Failure(\"resource LOOSE.ITM not found\")\n" + created,
            r.out);
  EXPECT_NE(std::string::npos,
            read_file(dir.file("run.log"))
                .find(crlf(loading_lines(game) + not_found("ORD", "ITM") +
                           not_found("LOOSE", "ITM") + opened_line(game, 0) + created)));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/ord.itm")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/loose.itm")));
}

TEST(GamePrecedence, LooseFilesThenSearchDirsThenOverrideThenArchives) {
  struct Case {
    std::vector<std::string> present;  // loose copies written
    std::string loaded_from;           // empty: the archive
    std::string effect;
  };
  // Each copy has its own opcode, so the effect listed tells which one was loaded. The file names
  // differ in letter case to show that the lookup ignores it in all three places.
  const std::map<std::string, std::pair<std::string, std::uint16_t>> copies = {
      {"cwd", {"x.itm", 12}},
      {"search", {"extra/X.itm", 16}},
      {"override", {"override/x.ITM", 20}}};
  // From case to case the winning copy is removed, so the next place in the order must take over,
  // down to the archived one with opcode 0, "Bonus to AC".
  const Case cases[] = {
      {{"cwd", "search", "override"}, "./X.ITM", "Damage"},
      {{"search", "override"}, "extra/X.ITM", "Haste"},
      {{"override"}, "./override/X.ITM", "Invisibility"},
      {{}, "", "Bonus to AC"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TestGame game;
    game.resources = {{"X", k_itm, make_item({{0, 0}}), 0}};
    game.strings = {{"Zero", ""}};
    game.write_to(dir.path().string());
    std::filesystem::create_directory(dir.file("extra"));
    std::string loose;
    for (const auto& where : c.present) {
      const auto& [path, opcode] = copies.at(where);
      std::string bytes = make_item({{opcode, 0}});
      // Keeps the bytes of the first copy for the loaded line, so `present` must list the expected
      // winner first.
      if (loose.empty()) loose = bytes;
      write_file(dir.file(path), bytes);
    }
    RunResult r = run_in(dir, {"--search", "extra", "--list-eff", "x.itm"});
    EXPECT_EQ(0, r.status);
    // A loose file is reported as loaded. When there is none, the archive is opened and its line
    // takes that place.
    std::string found =
        c.loaded_from.empty() ? opened_line(game, 0) : loaded_line(c.loaded_from, loose);
    EXPECT_EQ(
        version_line() + loading_lines(game) + found + "[x.itm] has effects:\n\t" + c.effect + "\n",
        r.out)
        << c.effect;
  }
}

TEST(Effect, ListsEffectsWithTheirStrings) {
  TempDir dir;
  TestGame game;
  // Opcode 139 prints the string its parameter names, with the sound if there is one; 2 and -5 lie
  // outside the two strings and are shown as invalid. Unknown opcodes appear in hexadecimal: 320
  // as 140, and 0xFFFF as FFFF. In an EFF the opcode is wider, so -1 becomes FFFFFFFF.
  game.resources = {
      {"SWORD", k_itm,
       make_item({{0, 0}, {139, 1}, {139, 0}, {139, 2}, {139, -5}, {320, 0}, {0xFFFF, 0}}), 0},
      {"BLESS", k_spl, make_item({{22, 0}}, "SPL V1  "), 0},
      {"AURA", k_eff, make_eff(139, 0), 0},
      {"ODD", k_eff, make_eff(-1, 0), 0},
  };
  game.strings = {{"Zero", ""}, {"Hit!", "HITSND"}};
  game.write_to(dir.path().string());
  RunResult r = run_in(dir, {"--textout", "effects.txt", "--list-eff", "sword.itm", "Bless.Spl",
                             "aura.eff", "ODD.EFF"});
  EXPECT_EQ(0, r.status);
  // Four resources are read but the archive is opened once. The effects themselves go to the text
  // file, under the names as typed.
  EXPECT_EQ(version_line() + loading_lines(game) + opened_line(game, 0), r.out);
  EXPECT_EQ(crlf("[sword.itm] has effects:\n\tBonus to AC\n\tDisplay string ~Hit!~ [HITSND] #1\n"
                 "\tDisplay string ~Zero~ #0\n\tDisplay string <Invalid Strref 2> #2\n"
                 "\tDisplay string <Invalid Strref -5> #-5\n\tUnknown (140)\n\tUnknown (FFFF)\n"
                 "[Bless.Spl] has effects:\n\tLuck bonus\n"
                 "[aura.eff] has effects:\n\tDisplay string ~Zero~ #0\n"
                 "[ODD.EFF] has effects:\n\tUnknown (FFFFFFFF)\n"),
            read_file(dir.file("effects.txt")));
}

TEST(Effect, BadSignatures) {
  struct Case {
    std::string file;
    std::string bytes;
    std::string text;     // what the text output holds
    std::string printed;  // on standard output after the loading lines
  };
  const std::string spell = make_item({{22, 0}}, "SPL V1  ");
  const std::string bad_item = make_item({{22, 0}}, "ITM V2  ");
  const std::string bad_eff = "EFF V1.0" + make_eff(0, 0).substr(8);
  // The first case shows that the signature decides and not the extension: a spell named x.itm is
  // listed normally. An item or spell with a wrong or cut signature prints "oops" and the run
  // succeeds, while a wrong EFF signature ends it. The heading is written before the check, so it
  // is present in each case.
  const Case cases[] = {
      {"x.itm", spell, "[x.itm] has effects:\n\tLuck bonus\n", loaded_line("./X.ITM", spell)},
      {"x.itm", bad_item, "[x.itm] has effects:\n", loaded_line("./X.ITM", bad_item) + "oops\n"},
      {"x.spl", "SPL", "[x.spl] has effects:\n", loaded_line("./X.SPL", "SPL") + "oops\n"},
      {"x.eff", bad_eff, "[x.eff] has effects:\n",
       loaded_line("./X.EFF", bad_eff) +
           final_error("Failure(\"not a valid EFF v2.0 file (wrong sig)\")")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TestGame game;
    game.strings = {{"Zero", ""}};
    game.write_to(dir.path().string());
    write_file(dir.file(c.file), c.bytes);
    // The file is named without --list-eff; a bare resource name on the command line asks for the
    // same listing.
    RunResult r = run_in(dir, {"--textout", "effects.txt", c.file});
    // The expected status follows from the expected text: 1 when it holds the final error block,
    // as for the EFF, and 0 otherwise.
    EXPECT_EQ(c.printed.find("\nERROR: ") == std::string::npos ? 0 : 1, r.status) << c.file;
    EXPECT_EQ(version_line() + loading_lines(game) + c.printed, r.out) << c.file;
    EXPECT_EQ(crlf(c.text), read_file(dir.file("effects.txt"))) << c.file;
  }
}

TEST(Effect, MissingResourceFailsAfterSearchingEverywhere) {
  TempDir dir;
  TestGame game = small_game();
  game.write_to(dir.path().string());
  // The folder extra is never created, yet it is still searched and named. The message lists the
  // failed paths in the order of the lookup: working directory, --search folder, override, and
  // last the KEY.
  RunResult r = run_in(dir, {"--search", "extra", "--list-eff", "nope.itm"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) +
                not_found("NOPE", "ITM", {"./NOPE.ITM", "extra/NOPE.ITM", "./override/NOPE.ITM"}) +
                final_error("Failure(\"resource NOPE.ITM not found\")"),
            r.out);
}

// An entry that claims more than the size limit is not extracted, and the run says it did
// not do all it was asked to; the other entries are written.
TEST(ArchiveBad, AnEntryTooBigToExtractFailsTheRun) {
  TempDir dir;
  TestGame game = small_game();
  game.write_to(dir.path().string());
  const std::string path = dir.file("data/Default.bif");
  const std::int64_t limit = std::int64_t{1} << 30;
  // The entry table starts at byte 20, and an entry keeps its size 8 bytes in, so bytes 28 to 31
  // are the size of entry 0, SWORD. It becomes 1073741825, one above the limit.
  write_file(path, read_file(path).replace(20 + 8, 4, le32(static_cast<std::uint32_t>(limit + 1))));
  // Sparse: the claim lies within the file, which takes no room on the disk.
  std::filesystem::resize_file(path, limit * 3 / 2);
  std::filesystem::create_directory(dir.file("out"));
  RunResult r =
      run_in(dir, {"--out", "out", "--biff-get", "sword.itm", "--biff-get", "shield.itm"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
            r.out.find("[SWORD.ITM] Failure(\"BIFF [./data\\Default.bif] file entry 0 has size "
                       "1073741825: TOO BIG FOR TAZEL (max 1073741824)\")\n"))
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/SWORD.ITM")));
  // SHIELD lies in the same archive and is still extracted, so one refused entry does not make the
  // whole archive unusable.
  EXPECT_EQ(game.resources[3].bytes, read_file(dir.file("out/SHIELD.ITM")));
}

TEST(ArchiveBad, TruncatedArchiveCannotBeLoaded) {
  TempDir dir;
  TestGame game = small_game();
  game.write_to(dir.path().string());
  // A 20-byte header and 16 bytes for each entry: with two files the table ends at 52. The file is
  // cut to 51 bytes, so the reason must read "read 51 of 52 bytes".
  const std::size_t table_end = 20 + 16 * file_count(game, 0);
  const std::string path = dir.file("data/Default.bif");
  write_file(path, read_file(path).substr(0, table_end - 1));
  const std::string cannot = "ERROR: BIFF [./data\\Default.bif] cannot be loaded\n";
  const std::string reason = "Failure(\"read " + std::to_string(table_end - 1) + " of " +
                             std::to_string(table_end) + " bytes from [./data\\Default.bif]\")";

  // For an effect listing the broken archive ends the run with the final error block.
  RunResult r = run_in(dir, {"--list-eff", "sword.itm"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) + cannot + final_error(reason), r.out);

  std::filesystem::create_directory(dir.file("out"));
  // Extraction treats the same failure as belonging to one resource: it is reported behind
  // [SWORD.ITM] and the run goes on to BLESS in the other archive. The status is still 1. SWORD
  // comes first because the last pattern given is served first.
  r = run_in(dir, {"--out", "out", "--biff-get", "bless.spl", "--biff-get", "sword.itm"});
  // SWORD.ITM was not written.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) + cannot + "[SWORD.ITM] " + reason + "\n" +
                opened_line(game, 1) + "[out/BLESS.SPL] " +
                std::to_string(game.resources[1].bytes.size()) +
                " bytes, created from [./data\\Spells.bif]\n",
            r.out);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/SWORD.ITM")));
}

}  // namespace
}  // namespace tazel::testing
