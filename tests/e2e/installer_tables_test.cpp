// The installer's table and string actions end to end: rows and columns added to 2DA
// tables, STRING_SET, kits and songs installed and uninstalled through the built program,
// and the strings a component changed given back by every kind of uninstall, also after a
// run that stopped part way or did not save the string tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/kit_tables.h"
#include "support/runner.h"
#include "support/script_files.h"
#include "support/tree.h"

namespace tazel::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string k_header =
    "BACKUP ~mymod/backup~\n"
    "AUTHOR ~me@example.com~\n";

// A kit named MYKIT with the ability table mymod/clabmy01.2da, added to the class table
// K_F_H; its texts are `texts` (three SAY texts).
std::string add_kit(const std::string& name, const std::string& texts,
                    const std::string& tables = "K_F_H") {
  return "ADD_KIT ~" + name +
         "~\n"
         "  ~" +
         name +
         " 1 1~\n"  // CLASWEAP
         "  ~" +
         name +
         " 2 2 1~\n"  // WEAPPROF: column name, three rows
         "  ~" +
         name +
         " 9 0~\n"  // ABCLASRQ
         "  ~" +
         name +
         " 0 0~\n"  // ABCLSMOD
         "  ~" +
         name +
         " 15 0~\n"  // ABDCDSRQ
         "  ~" +
         name +
         " 17 0~\n"  // ABDCSCRQ
         "  ~" +
         name +
         " 1 0 0~\n"  // ALIGNMNT
         "  ~" +
         name +
         " 0 1~\n"  // DUALCLAS
         "  ~mymod/clabmy01.2da~\n"
         "  ~" +
         tables +
         "~\n"
         "  ~0x00004000 2~\n"  // KITLIST tail
         "  ~Mk~\n"            // LUABBR abbreviation
         "  ~5 $~\n" +         // 25STWEAP: two rows, the second empty
         texts +
         "\n";
}

const std::string k_kit_texts = "SAY ~my kit~ SAY ~My Kit~ SAY ~The kit of the tests.~";

class TablesTest : public ::testing::Test {
 public:
  void SetUp() override {
    game.resources = kit_tables();
    game.resources.push_back(compiled_script("BALDUR"));
    game.write_to(dir.path().string());
    std::filesystem::create_directories(dir.path() / "override");
    std::filesystem::create_directories(dir.path() / "music");
    std::filesystem::create_directories(dir.path() / "mymod/backup");
    write_file(dir.file("mymod/clabmy01.2da"),
               "2DA V1.0\r\n****\r\n  1\r\nABILITY1 AP_SPCL321\r\n");
    write_file(dir.file("override/sw1h01.itm"), std::string(16, '\0'));
  }

  void script(const std::string& body) { write_file(dir.file("mymod/mymod.tp2"), k_header + body); }

  // Runs the script, saving the string tables unless `more` starts with "--notables".
  RunResult run(const std::string& input, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"mymod/mymod.tp2"};
    if (!more.empty() && more.front() == "--notables") {
      more.erase(more.begin());
    } else {
      args.insert(args.end(), {"--tlkout", "dialog.tlk"});
    }
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options = in_dir(dir);
    options.input = input;
    return run_tazel(args, options);
  }

  // "String #N is ~text~" for the first `count` strings of dialog.tlk.
  std::string strings(int count) {
    std::vector<std::string> args;
    // The strings are shown in the reverse of the order given.
    for (int i = count; i-- > 0;) args.insert(args.end(), {"--string", std::to_string(i)});
    std::string out = run_tazel(args, in_dir(dir)).out;
    std::string lines;
    for (std::size_t at = out.find("String #"); at != std::string::npos;
         at = out.find("String #", at + 1))
      lines += out.substr(at, out.find('\n', at) + 1 - at);
    return lines;
  }

  std::string file(const std::string& relative) { return read_file(dir.file(relative)); }
  bool exists(const std::string& relative) {
    return std::filesystem::exists(dir.path() / relative);
  }
  // The game folder; the backups, the installed-mods log and the lock file aside.
  std::map<std::string, std::string> game_state(std::set<std::string> skipped = {}) {
    skipped.insert({"mymod/backup", "Tazel.log", "tazel.lock"});
    return tree_snapshot(dir.path().string(), skipped);
  }

  TempDir dir;
  TestGame game = game_with({{"Zero", ""}, {"Hello", ""}, {"Other", ""}, {"Hello", ""}});
};

TEST_F(TablesTest, AKitIsAddedToEveryTableAndTakenOutAgain) {
  script("BEGIN ~Kit~\n" + add_kit("MYKIT", k_kit_texts) +
         "COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_LONG 4 ~%MYKIT%~\n"
         // The later form's expressions and expansions see the kit's number too.
         "OUTER_SET next = MYKIT + 1\nPRINT ~kit %MYKIT%, then %next%~\n");
  auto before = game_state({"dialog.tlk"});
  RunResult r = run("", {"--yes"});
  EXPECT_TRUE(contains(r.out, "\nkit 3, then 4\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Adding MYKIT Kit ...\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Added MYKIT Kit\n")) << r.out;
  // The kit is number 3, after the two rows of KITLIST; its texts are the new strings 4-6.
  EXPECT_TRUE(file("override/KITLIST.2DA")
                  .ends_with("2   WIZARDSLAYER 13    14    15   CLABFI03  4           0x00008000 "
                             "2\r\n3  MYKIT 4 5 6 CLABMY01 4 0x00004000 2\r\n"))
      << file("override/KITLIST.2DA");
  EXPECT_EQ(
      "2DA V1.0 \r\n0 \r\n             ID NAME_REF FIGHTER BERSERKER MYKIT\r\n"
      "BASTARDSWORD 89 0        2       2 2\r\n"
      "LONGSWORD    90 0        2       2 2\r\n"
      "SHORTSWORD   91 0        2       1 1\r\n",
      file("override/WEAPPROF.2DA"));
  // 25STWEAP gets the kit's column at position 5, after the last word of each row.
  auto padded = [](const std::string& word) { return word + std::string(20 - word.size(), ' '); };
  EXPECT_EQ(padded("2DA") + padded("V1.0") + padded("") + "\r\n" + padded("*") + padded("") +
                "\r\n" + padded("FIGHTER") + padded("BERSERKER") + padded("MYKIT") + "\r\n" +
                padded("SWORD") + padded("1") + padded("2") + padded("5") + "\r\n" + padded("AXE") +
                padded("3") + padded("4") + padded("") + "\r\n",
            file("override/25STWEAP.2DA"));
  EXPECT_TRUE(file("override/LUABBR.2DA").ends_with("FIGHTER Fi\r\nMYKIT     Mk\r\n"));
  EXPECT_TRUE(file("override/K_F_H.2DA").ends_with("1  1\r\n2  3\r\n"));
  EXPECT_TRUE(file("override/DUALCLAS.2DA").ends_with("FIGHTER 0 1\r\nMYKIT 0 1\r\n"));
  EXPECT_EQ(file("mymod/clabmy01.2da"), file("override/CLABMY01.2DA"));
  EXPECT_EQ(std::string(4, '\0') + le32(3) + std::string(8, '\0'), file("override/sw1h01.itm"));
  EXPECT_EQ("String #4 is ~my kit~\nString #5 is ~My Kit~\nString #6 is ~The kit of the tests.~\n",
            strings(7).substr(strings(4).size()));

  RunResult removed = run("", {"--uninstall"});
  EXPECT_TRUE(contains(removed.out, "SUCCESSFULLY REMOVED [Kit]")) << removed.out;
  EXPECT_EQ("", tree_differences(before, game_state({"dialog.tlk"})));
  // The kit's strings stay, as appended strings do.
  EXPECT_EQ("String #6 is ~The kit of the tests.~\n", strings(7).substr(strings(6).size()));
}

TEST_F(TablesTest, TablesSomeGamesLackAreWrittenOrLeftAlone) {
  std::erase_if(game.resources, [](const TestResource& resource) {
    return resource.name == "LUABBR" || resource.name == "25STWEAP";
  });
  game.write_to(dir.path().string());
  script("BEGIN ~Kit~\n" + add_kit("MYKIT", "SAY #1 SAY #2 SAY #3"));
  RunResult r = run("", {"--yes", "--log", "run.log"});
  EXPECT_EQ("\r\nMYKIT     Mk\r\n", file("override/LUABBR.2DA"));
  EXPECT_FALSE(exists("override/25STWEAP.2DA"));
  EXPECT_TRUE(contains(file("run.log"), "[25STWEAP.2DA]: empty or does not exist\r\n"));
  EXPECT_TRUE(file("override/KITLIST.2DA").ends_with("3  MYKIT 1 2 3 CLABMY01 4 0x00004000 2\r\n"));

  // After the kit, the two tables may no longer miss.
  script("BEGIN ~Kit~\n" + add_kit("MYKIT", "SAY #1 SAY #2 SAY #3") +
         "BEGIN ~After~\nAPPEND ~25STWEAP.2DA~ ~row~\n");
  r = run("", {"--yes"});
  EXPECT_TRUE(contains(r.out, "ERROR: Failure(\"resource 25STWEAP.2DA not found\")\n")) << r.out;
}

TEST_F(TablesTest, FailingComponentsLeaveEveryFileAsItWas) {
  struct Case {
    std::string body;     // after a STRING_SET and an APPEND, whose changes must be undone
    std::string message;  // printed before the component is rolled back
    std::string override_file = "";  // a loose table the game has before the run
  };
  const std::string kit = add_kit("MYKIT", "SAY #1 SAY #2 SAY #3");
  const Case cases[] = {
      {"APPEND_COL ~WEAPPROF.2DA~ ~a b c~\n",
       "Cannot append column-wise because there are 6 lines in WEAPPROF.2DA but I was only given "
       "3 things to append\n"},
      {"STRING_SET ~Nobody~ ~x~\n", "ERROR: Cannot find string [Nobody]\n"},
      {"STRING_SET ~1~ #2\n", "ERROR: Failure(\"SET_STRING does not allow #strrefs\")\n"},
      {"STRING_SET ~0x63~ ~x~\n", "SET_STRING 99 out of range 0 -- 4\n"},
      {"STRING_SET ~2~ @7\n", "ERROR: No translation provided for @7\n"},
      {kit, "ERROR: cannot find line numbers in KITLIST.2DA\n",
       "KITLIST.2DA:2DA V1.0\r\n*\r\n  ROWNAME\r\nBERSERKER 10\r\n"},
      {kit, "ERROR: cannot find col numbers in WEAPPROF.2DA\n",
       "WEAPPROF.2DA:2DA V1.0\r\n0\r\n\r\n\r\n   FIGHTER\r\nLONGSWORD 2\r\n\r\nSHORTSWORD 1\r\n"},
      {"ADD_KIT ~X~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ SAY #1 SAY @9 SAY #3\n",
       "ERROR: cannot resolve KIT mixed string\n"},
      {"EXTEND_BOTTOM ~BALDUR.BCS~ ~mymod/plain.txt~\n", "ERROR: not a BCS script\n"},
  };
  write_file(dir.file("mymod/plain.txt"), "no frame");
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path() / "override");
    std::filesystem::create_directories(dir.path() / "override");
    if (!c.override_file.empty()) {
      auto colon = c.override_file.find(':');
      write_file(dir.file("override/" + c.override_file.substr(0, colon)),
                 c.override_file.substr(colon + 1));
    }
    script("BEGIN ~Failing~\nSTRING_SET ~Hello~ ~Changed~\nAPPEND ~CLASWEAP.2DA~ ~MAGE 1 0~\n" +
           c.body);
    auto before = game_state();
    RunResult r = run("", {"--yes"});
    EXPECT_TRUE(contains(r.out, c.message)) << c.message << r.out;
    EXPECT_TRUE(contains(r.out, "\nERROR Installing [Failing], rolling back to previous state\n"));
    EXPECT_EQ("", tree_differences(before, game_state())) << c.message;
    EXPECT_FALSE(exists("mymod/backup/0/STRINGS.0")) << c.message;
  }
}

TEST_F(TablesTest, StringSetChangesOneNumberOrEveryEqualText) {
  script(
      "LANGUAGE ~English~ ~english~ ~mymod/english.tra~\n"
      "BEGIN ~Strings~\n"
      "STRING_SET ~Hello~ ~Bye~\n"
      "STRING_SET ~2~ @1\n"
      // The strings changed above are found under their new text.
      "STRING_SET ~Bye~ ~Again~ [AGAIN01]\n");
  write_file(dir.file("mymod/english.tra"), "@1 = @2\n@2 = ~Translated~\n");
  const std::string original = file("dialog.tlk");
  RunResult r = run("", {"--yes"});
  EXPECT_TRUE(contains(r.out,
                       "Changing string #1\nChanging string #3\nChanging string #2\n"
                       "Changing string #1\nChanging string #3\n"))
      << r.out;
  EXPECT_EQ(
      "String #0 is ~Zero~\nString #1 is ~Again~ [AGAIN01]\nString #2 is ~Translated~\n"
      "String #3 is ~Again~ [AGAIN01]\n",
      strings(4));
  // Each string is recorded once, with the text it had before the component.
  RunResult removed = run("", {"--uninstall"});
  EXPECT_TRUE(contains(removed.out, "SUCCESSFULLY REMOVED [Strings]")) << removed.out;
  EXPECT_EQ(original, file("dialog.tlk"));
  EXPECT_FALSE(exists("mymod/backup/0/STRINGS.0"));
}

TEST_F(TablesTest, ChangedStringsComeBackThroughReinstallsAndTemporaryUninstalls) {
  script(
      "BEGIN ~First~\nSTRING_SET ~1~ ~From first~\nSTRING_SET ~2~ ~Only first~\n"
      "BEGIN ~Second~\nSTRING_SET ~1~ ~From second~\n");
  const std::string original = file("dialog.tlk");
  run("", {"--yes"});
  const std::string installed = strings(4);
  EXPECT_EQ(
      "String #0 is ~Zero~\nString #1 is ~From second~\nString #2 is ~Only first~\n"
      "String #3 is ~Hello~\n",
      installed);
  // Reinstalling the first takes the second out and puts it back: the same texts.
  RunResult r = run("r\nn\n");
  EXPECT_TRUE(contains(r.out, "We must temporarily uninstall [mymod/mymod.tp2] component 1\n"));
  EXPECT_EQ(installed, strings(4));
  // Removing the first takes the second out for good too (it stays installed in the log,
  // so it is put back with the text it sets).
  r = run("u\nn\n");
  EXPECT_EQ(
      "String #0 is ~Zero~\nString #1 is ~From second~\nString #2 is ~Other~\n"
      "String #3 is ~Hello~\n",
      strings(4));
  run("", {"--uninstall"});
  EXPECT_EQ(original, file("dialog.tlk"));
}

// A run killed after its uninstall put the files back, and before or after it saved the
// tables: the record of the old strings is still there, and the next uninstall puts them
// back (again).
// An uninstall that stopped before its commit, with the tables saved or not yet: the log
// still marks the component, its list and string record are there, and the next run puts
// the strings back from the record as it puts back the files.
TEST_F(TablesTest, RecordOfChangedStringsOutlivesAnInterruptedUninstall) {
  script("BEGIN ~Strings~\nSTRING_SET ~Hello~ ~Changed~\nAPPEND ~CLASWEAP.2DA~ ~MAGE 1 0~\n");
  const std::string original = file("dialog.tlk");
  auto before = game_state({"dialog.tlk"});
  run("", {"--yes"});
  const std::string changed = file("dialog.tlk");
  const std::string installed = file("override/CLASWEAP.2DA");
  const auto backup = tree_snapshot(dir.file("mymod/backup"));
  for (const std::string& tables : {changed, original}) {
    run("", {"--uninstall"});
    ASSERT_EQ(original, file("dialog.tlk"));
    write_file(dir.file("dialog.tlk"), tables);
    write_file(dir.file("override/CLASWEAP.2DA"), installed);
    for (const auto& [name, bytes] : backup)
      if (name.back() != '/') write_file(dir.file("mymod/backup/" + name), bytes);
    write_file(dir.file("Tazel.log"), "// Uninstalling: ~mymod/mymod.tp2~ #0 #0\n");
    RunResult r = run("", {"--uninstall"});
    EXPECT_TRUE(contains(r.out, "\nComponent 0 of [mymod/mymod.tp2] was being installed or "
                                "removed when an earlier run stopped: putting back its files\n"))
        << r.out;
    EXPECT_EQ(original, file("dialog.tlk"));
    EXPECT_EQ("", tree_differences(before, game_state({"dialog.tlk"})));
    EXPECT_FALSE(exists("mymod/backup/0/STRINGS.0"));
    EXPECT_FALSE(exists("mymod/backup/0/UNINSTALL.0"));
    run("", {"--yes"});
  }
}

TEST_F(TablesTest, RunThatDoesNotSaveTheTablesKeepsTheRecord) {
  script("BEGIN ~Strings~\nSTRING_SET ~Hello~ ~Changed~\n");
  const std::string original = file("dialog.tlk");
  run("", {"--yes"});
  const std::string changed = file("dialog.tlk");
  // Without a game no string table is the game's: the run saves none.
  RunResult r = run("", {"--notables", "--nogame", "--tlkin", "dialog.tlk", "--uninstall"});
  EXPECT_TRUE(contains(r.out,
                       "The string tables are not saved by this run: [mymod/backup/0/STRINGS.0] "
                       "keeps the old texts for a run that saves them\n"))
      << r.out;
  EXPECT_EQ(changed, file("dialog.tlk"));
  EXPECT_TRUE(exists("mymod/backup/0/STRINGS.0"));

  r = run("n\n");
  EXPECT_TRUE(contains(r.out,
                       "\nThe strings that component 0 of [mymod/mymod.tp2] changed are not back "
                       "in the string tables: putting them back\n"))
      << r.out;
  EXPECT_EQ(original, file("dialog.tlk"));
  EXPECT_FALSE(exists("mymod/backup/0/STRINGS.0"));
}

TEST_F(TablesTest, SongIsListedCopiedAndNumbered) {
  write_file(dir.file("mymod/mysong.mus"), "music");
  script(
      "BEGIN ~Song~\nADD_MUSIC ~mysong~ ~mymod/mysong.mus~\n"
      "COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_BYTE 0 ~%mysong%~\n"
      "OUTER_SET after = mysong + 1\nPRINT ~after %after%~\n");
  auto before = game_state();
  RunResult r = run("", {"--yes"});
  EXPECT_TRUE(contains(r.out, "\nafter 3\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Adding mysong Music ...\n")) << r.out;
  EXPECT_TRUE(
      file("override/SONGLIST.2DA").ends_with("1 Battle1 BATTLE1.MUS\r\n2 mysong mysong.mus\r\n"));
  EXPECT_EQ("music", file("music/mysong.mus"));
  EXPECT_EQ(std::string(1, '\2') + std::string(15, '\0'), file("override/sw1h01.itm"));
  run("", {"--uninstall"});
  EXPECT_EQ("", tree_differences(before, game_state()));
}

// A song's number belongs to the script that added it: a second script of the same run
// substitutes only the variables it defined itself.
TEST_F(TablesTest, EachScriptOfARunHasItsOwnVariables) {
  write_file(dir.file("mymod/mysong.mus"), "music");
  script("BEGIN ~Song~\nADD_MUSIC ~mysong~ ~mymod/mysong.mus~\n"
         "COPY ~mymod/mysong.mus~ ~override/first.txt~ REPLACE_TEXTUALLY ~music~ ~%mysong%~\n");
  std::filesystem::create_directories(dir.path() / "other/backup");
  write_file(dir.file("other/other.tp2"),
             "BACKUP ~other/backup~\nAUTHOR ~me@example.com~\nBEGIN ~Other~\n"
             "COPY ~mymod/mysong.mus~ ~override/second.txt~\n"
             "  REPLACE_TEXTUALLY ~music~ ~%mysong%~\n");
  RunResult r = run("", {"other/other.tp2", "--yes"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("2", file("override/first.txt"));
  EXPECT_EQ("%mysong%", file("override/second.txt"));
}

}  // namespace
}  // namespace tazel::testing
