// The sample mods in the later .TP2 form, one per part of the language, end to end through
// their setup programs: each is installed into the sample game, does what it says, and is
// uninstalled again, leaving every file of the game folder as it was (the new strings stay
// in dialog.tlk, which only grows).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/effect_files.h"
#include "support/expected.h"
#include "support/resource_builder.h"
#include "support/runner.h"
#include "support/sample_game.h"
#include "support/tree.h"

namespace tazel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The sample game with one of the sample mods copied in, as a player would set it up.
struct LaterSample {
  explicit LaterSample(const std::string& name, SampleEdition edition = SampleEdition::Classic)
      : mod(name),
        table(edition == SampleEdition::Classic ? "dialog.tlk" : "lang/en_US/dialog.tlk") {
    write_sample_game(dir.path().string(), edition);
    fs::copy(fs::path(TAZEL_SOURCE_DIR) / "samples" / name, dir.path() / name,
             fs::copy_options::recursive);
    fs::create_directory(dir.path() / name / "backup");
  }

  RunResult setup(const std::vector<std::string>& args, const std::string& input = "\n") const {
    RunOptions options = in_dir(dir);
    options.input = input;
    options.argv0 = "./setup-" + mod;
    return run_tazel(args, options);
  }
  std::string file(const std::string& relative) const { return read_file(dir.file(relative)); }
  bool exists(const std::string& relative) const { return fs::exists(dir.file(relative)); }

  // Every file of the game folder but what a run keeps for itself: the installed-mods log,
  // the run's log, the lock, the mod's backup folder, and the string tables (compared apart).
  std::map<std::string, std::string> files() const {
    auto snapshot = tree_snapshot(dir.path().string(),
                                  {"Tazel.log", "SETUP-", "tazel.lock", mod + "/backup", table});
    // Folders a mod creates stay, as MKDIR's always did; their files must be gone.
    std::erase_if(snapshot, [](const auto& entry) { return entry.first.ends_with("/"); });
    return snapshot;
  }

  TempDir dir;
  std::string mod;
  std::string table;  // the string table that runs add to
};

std::uint32_t field(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

// The string table after an install and uninstall holds every entry it held before, byte
// for byte, and perhaps new ones after them.
void expect_table_only_grew(const std::string& before, const std::string& after) {
  ASSERT_GE(after.size(), before.size());
  const std::uint32_t count = field(before, 10);
  const std::uint32_t texts = field(before, 14);
  EXPECT_EQ(before.substr(18, 26 * count), after.substr(18, 26 * count));
  EXPECT_EQ(before.substr(texts), after.substr(field(after, 14), before.size() - texts));
}

// Installs every component with --yes, checks what `check` checks, removes them all with
// --uninstall and compares the game folder with what it was.
// `answers` is the console input of both runs (the language asked first).
template <typename Check>
void install_check_and_remove(const std::string& name, SampleEdition edition,
                              const std::string& answers, Check&& check) {
  LaterSample sample(name, edition);
  const auto before = sample.files();
  const std::string table_before = sample.file(sample.table);
  const RunResult installed = sample.setup({"--yes"}, answers);
  EXPECT_FALSE(contains(installed.out, "ERROR")) << installed.out;
  check(sample, installed.out);
  const RunResult removed = sample.setup({"--uninstall"}, answers);
  EXPECT_FALSE(contains(removed.out, "ERROR")) << removed.out;
  EXPECT_EQ("", tree_differences(before, sample.files()));
  expect_table_only_grew(table_before, sample.file(sample.table));
  EXPECT_EQ(installed_log_text(""), sample.file("Tazel.log"));
}

template <typename Check>
void install_check_and_remove(const std::string& name, Check&& check) {
  install_check_and_remove(name, SampleEdition::Classic, "\n", std::forward<Check>(check));
}

TEST(LaterSamples, LexicalForms) {
  install_check_and_remove("later-lexical", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(contains(out, "\nwords: r1.2a mel01.cre i-1 _x\n")) << out;
    EXPECT_TRUE(contains(out, "\nnumbers: 31 15 5 10 -3\n")) << out;
    EXPECT_TRUE(contains(out, "\ndown: 2\n")) << out;
    EXPECT_TRUE(contains(out, "\nquotes: say \"hi\" ~there~ now\n")) << out;
    // The end marker's indentation stays in the body.
    EXPECT_EQ("Inline file, line 1\n  indented line\n  ", s.file("override/inline.txt"));
  });
}

TEST(LaterSamples, HeaderAndComponentFlags) {
  install_check_and_remove("later-header", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(contains(out, "\nALWAYS ran 1 time(s)\n")) << out;
    // The first README file that is there is logged, and nothing is asked.
    EXPECT_TRUE(contains(s.file("SETUP-LATER-HEADER.DEBUG"),
                         "Readme of [later-header/setup-later-header.tp2]: "
                         "[later-header/readme.txt]"));
    EXPECT_FALSE(contains(out, "Readme")) << out;
    // AUTO_EVAL_STRINGS expands the literal texts of the older statements too.
    EXPECT_TRUE(contains(out, "\nstring 5 is now Header run 1\n")) << out;
    // The group's first member that may be offered; the fixes file renamed it.
    EXPECT_TRUE(contains(out, "\nInstalling [A mage (corrected)]\n")) << out;
    EXPECT_TRUE(contains(out,
                         "\nSkipping [Needs a missing item]\n"
                         "This needs what the game does not have.\n"))
        << out;
    EXPECT_TRUE(contains(out, "\nSkipping [Forbidden next to the base component]\n")) << out;
    EXPECT_FALSE(contains(out, "[Old]")) << out;
    EXPECT_EQ(installed_log_text("~later-header/setup-later-header.tp2~ #0 #100\n"
                                 "// later-header/setup-later-header.tp2: v2.1\n"
                                 "~later-header/setup-later-header.tp2~ #0 #200\n"
                                 "// later-header/setup-later-header.tp2: v2.1\n"
                                 "~later-header/setup-later-header.tp2~ #0 #303\n"
                                 "// later-header/setup-later-header.tp2: v2.1\n"),
              s.file("Tazel.log"));
    EXPECT_EQ("ITM V1  mage", s.file("override/npc.itm"));
    EXPECT_TRUE(s.exists("override/default.itm"));
    EXPECT_FALSE(s.exists("override/never.itm"));
  });
}

// A choice group is one question, its members that may be offered numbered from 1; an
// answer that names no member asks again; choosing another member replaces the installed
// one; and a member whose requirement no longer holds (the base component is removed
// first) is still removed by --uninstall.
TEST(LaterSamples, ChoiceGroupQuestions) {
  LaterSample sample("later-header");
  const auto before = sample.files();
  const std::string members =
      " 1] A mage (corrected)\n 2] A fighter (needs the base component)\n? ";
  RunResult r = sample.setup({}, "y\n1\n");
  EXPECT_TRUE(contains(
      r.out, "\nInstall Component [The companion's class]\n[N]o, or choose one:\n" + members))
      << r.out;
  EXPECT_EQ("ITM V1  mage", sample.file("override/npc.itm"));

  r = sample.setup({}, "n\nx\n2\nn\n");
  const std::string installed =
      "\n[R]e-Install [The companion's class], [N]o Change, [U]ninstall, or choose one:\n" +
      members;
  EXPECT_TRUE(contains(r.out, installed + installed + "\nRemoving [A mage (corrected)]\n"))
      << r.out;
  EXPECT_EQ("ITM V1  fighter", sample.file("override/npc.itm"));
  const std::string version = "// later-header/setup-later-header.tp2: v2.1\n";
  EXPECT_EQ(installed_log_text("~later-header/setup-later-header.tp2~ #0 #100\n" + version +
                               "~later-header/setup-later-header.tp2~ #0 #202\n" + version +
                               "~later-header/setup-later-header.tp2~ #0 #303\n" + version),
            sample.file("Tazel.log"));

  r = sample.setup({"--uninstall"});
  EXPECT_TRUE(contains(r.out, "\nSUCCESSFULLY REMOVED [A fighter (needs the base component)]\n"))
      << r.out;
  EXPECT_EQ("", tree_differences(before, sample.files()));
  EXPECT_EQ(installed_log_text(""), sample.file("Tazel.log"));
}

TEST(LaterSamples, ValuesAndExpressions) {
  install_check_and_remove("later-values", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(contains(out, "\nsum 5 bits 8 shifted 4 big 1 choice 10\n")) << out;
    EXPECT_TRUE(contains(out, "\nmixed 1 compared 0 matches 0 contains 0\n")) << out;
    EXPECT_TRUE(
        contains(out, "\nlength 12 eval 42 path later-values/lang colours red,light blue\n"))
        << out;
    EXPECT_TRUE(contains(out, "\npos 7 p5 8 unset %nothing% literal 50%\n")) << out;
    EXPECT_TRUE(contains(out, "\npredicates hold\n")) << out;
    EXPECT_TRUE(contains(out, "\nfiles and mods: setup-later-values.tp2 component 0\n")) << out;
    EXPECT_TRUE(contains(out, "\nLong Sword is string 1; the shopkeeper says it in state 1\n"))
        << out;
    EXPECT_TRUE(contains(out, "\nSW1H01.ITM SW1H01 ITM -> override values.itm\n")) << out;
    EXPECT_TRUE(contains(out, "\nthe first component is installed\n")) << out;
    EXPECT_EQ("\xFC\x01\x00\x00"s, s.file("override/values.itm").substr(0x34, 4));
  });
}

TEST(LaterSamples, ControlFlow) {
  install_check_and_remove("later-flow", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(contains(out, "\nmiddle: 7\n")) << out;
    EXPECT_TRUE(contains(out, "\nitem [alpha]\n\nitem [beta gamma]\n\nitem [7]\n")) << out;
    EXPECT_TRUE(contains(out, "\ntotal 48\n")) << out;
    EXPECT_TRUE(contains(out, "\nname: 100\n\nmatched 100\n")) << out;
    EXPECT_TRUE(contains(out, "\na+b+c 121\n")) << out;
    EXPECT_TRUE(contains(out, "\nWARNING: a warning that does not fail\n")) << out;
    EXPECT_TRUE(contains(out, "\nINSTALLED WITH WARNINGS [Nesting]\n")) << out;
    // The copies keep the names the array's keys give them.
    EXPECT_EQ("\x64\x00\x00\x00"s, s.file("override/sw1h01.itm").substr(0x34, 4));
    EXPECT_EQ("\x65\x00\x00\x00"s, s.file("override/inner.itm").substr(0x34, 4));
    EXPECT_EQ("\xC8\x00\x00\x00"s, s.file("override/outer.itm").substr(0x34, 4));
  });
}

TEST(LaterSamples, Patches) {
  install_check_and_remove("later-patches", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(contains(out, "\n8 numbers\n")) << out;
    const std::string item = s.file("override/patched.itm");
    EXPECT_EQ("\x00\x01\x00\x00\x08\x00\x02\x00"s, item.substr(0x34, 8));
    EXPECT_EQ("ITM V1  ", item.substr(0x54, 8));
    EXPECT_EQ("Level[8) and Level[17); <one>, <two>\n", s.file("override/notes.txt"));
    EXPECT_EQ(
        "2DA V1.0\r\n-1\r\n          VALUE\r\nFIGHTER_X 29500000\r\nMAGE_X    2950000\r\n"
        "ADDED     100\r\n",
        s.file("override/XPCAP.2DA"));
    EXPECT_FALSE(s.exists("override/KITLIST.2DA"));
    EXPECT_FALSE(s.exists("override/K_F_H.2DA"));
  });
}

TEST(LaterSamples, Actions) {
  install_check_and_remove("later-actions", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(contains(out, "\nenglish text: @3 says hello\n")) << out;
    EXPECT_TRUE(contains(out, "\nstring 1 is LONG SWORD\n")) << out;
    EXPECT_TRUE(contains(out, "\nstring 4 is now Chapter 4\n")) << out;
    EXPECT_TRUE(contains(out, "\nthe table was extended 2 times\n")) << out;
    EXPECT_TRUE(s.exists("override/gem.itm"));
    EXPECT_TRUE(s.exists("override/ring.itm"));
    EXPECT_FALSE(s.exists("override/later-actions/deep/moved.itm"));
    EXPECT_FALSE(s.exists("override/later-actions/scratch.itm"));
    EXPECT_FALSE(s.exists("override/later-actions/temporary.itm"));
    EXPECT_EQ("first line\r\nsecond line\r\n", s.file("override/later-actions/deep/notes/log.txt"));
    EXPECT_TRUE(contains(s.file("override/LATERACT.DLG"), "Global(\"Chapter\",\"GLOBAL\",4)"));
    const std::string table = s.file("override/XPCAP.2DA");
    EXPECT_TRUE(contains(table, "THIEF    2950000\r\nINCLUDED1 4\r\nINCLUDED2 5\r\n")) << table;
    EXPECT_EQ('\x07', s.file("override/SW1H01.ITM")[0x3b]);
    EXPECT_EQ('\x07', s.file("override/sw1h02.itm")[0x3b]);
  });
}

TEST(LaterSamples, FunctionsAndMacros) {
  install_check_and_remove("later-functions", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(contains(out, "\nsword costs 21; the default costs 30; the rate is still 3\n"))
        << out;
    EXPECT_TRUE(contains(out, "\n10! is 3628800; squares 0:0 1:1 2:4 3:9\n")) << out;
    EXPECT_TRUE(contains(out, "\nthe macro ran 3 times; step is back to 99\n")) << out;
    EXPECT_EQ("\x2C\x0E\x00\x00"s, s.file("override/fnsword.itm").substr(0x34, 4));
    EXPECT_EQ("MACRO\0\0\0"s, s.file("override/macro.itm").substr(8, 8));
  });
}

TEST(LaterSamples, ResourcePatches) {
  using Strings = std::vector<std::string>;
  install_check_and_remove("later-resources", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(contains(out, "\nshopkeeper: 4 items, 1 known and 3 memorized spells, 2 effects\n"))
        << out;
    const CreatureTables cre = read_creature(s.file("override/SHOPKP.CRE"));
    EXPECT_EQ((Strings{"RING03 0 0", "SW1H02 0 1", "RING02 0 3", "POTN08 3 0"}), cre.items);
    Strings slots(38, "-");
    slots[4] = "RING03";
    slots[5] = "RING02";
    slots[9] = "SW1H02";
    slots[18] = "POTN08";
    EXPECT_EQ(slots, cre.slots);
    EXPECT_EQ(0, cre.selected_weapon);
    EXPECT_EQ((Strings{"SPPR103 0 0"}), cre.known_spells);
    EXPECT_EQ((Strings{"0 0 1: SPPR103", "0 1 1: SPWI112", "1 1 1: SPWI201"}), cre.memorization);
    EXPECT_EQ((Strings{"233 3 90", "233 2 89"}), cre.effects);
    EXPECT_EQ((Strings{"SW1H01 0 1 4 0", "POTN08 5 0 10 1", "SW1H02 0 1 3 0",
                       "drinks: ", "cures: SPPR103", "bought: 20"}),
              read_store(s.file("override/SHOP01.STO")));
    EXPECT_EQ((Strings{"1200 800 10 5", "300 400 1 2", "actors:"}),
              read_area(s.file("override/AR0602.ARE")));
  });
}

// The sample's Russian texts, as the mod writes them (CP1251) and in UTF-8.
const std::string k_greetings_cp1251 =
    "\xCF\xF0\xE8\xE2\xE5\xF2 \xE8\xE7 \xF0\xF3\xF1\xF1\xEA\xE8\xF5 \xF2\xE5\xEA\xF1\xF2\xEE\xE2";
const std::string k_greetings_utf8 =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xB8\xD0\xB7 "
    "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD1\x85 "
    "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82\xD0\xBE\xD0\xB2";
const std::string k_extra_utf8 =
    "\xD0\x95\xD1\x89\xD1\x91 \xD0\xBE\xD0\xB4\xD0\xBD\xD0\xB0 "
    "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0";
const std::string k_traveller_cp1251 =
    "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9, \xEF\xF3\xF2\xED\xE8\xEA.";
const std::string k_traveller_utf8 =
    "\xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB9, "
    "\xD0\xBF\xD1\x83\xD1\x82\xD0\xBD\xD0\xB8\xD0\xBA.";

// A classic game reads CP1251 and PCM sounds: the texts stay as written, and the Ogg sound
// is decoded.
TEST(LaterSamples, BuiltinFunctionsOnAClassicGame) {
  if (testing_windows_program())
    GTEST_SKIP() << "the Windows program has no Ogg Vorbis decoder (no mingw-w64 libvorbis)";
  install_check_and_remove("later-builtins", SampleEdition::Classic, "1\n",
                           [](const LaterSample& s, const std::string& out) {
                             EXPECT_TRUE(contains(out, "\n" + k_greetings_cp1251 + "\n")) << out;
                             EXPECT_FALSE(s.exists("tazel-work"));
                             EXPECT_TRUE(contains(s.file(s.table), k_traveller_cp1251));
                             const std::string wav = s.file("override/chime.wav");
                             // Mono, 22050 Hz, 16 bits, every frame of the quarter second.
                             EXPECT_EQ(
                                 "RIFF\x34\x2B\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                                 "\x22\x56\x00\x00\x44\xAC\x00\x00\x02\x00\x10\x00"
                                 "data\x10\x2B\x00\x00"s,
                                 wav.substr(0, 44));
                             EXPECT_EQ(44u + 5512 * 2, wav.size());
                             EXPECT_EQ(s.file("later-builtins/audio/click.wav"),
                                       s.file("override/click.wav"));
                           });
}

// An Enhanced Edition reads UTF-8 and Ogg sounds: every read of the Russian texts (the
// reloaded LANGUAGE file, WITH_TRA, AUTO_TRA) takes the converted copies, byte for byte,
// and the sound goes in as it is.
TEST(LaterSamples, BuiltinFunctionsOnAnEnhancedEdition) {
  install_check_and_remove(
      "later-builtins", SampleEdition::Enhanced, "1\n",
      [](const LaterSample& s, const std::string& out) {
        EXPECT_TRUE(contains(out, "\n" + k_greetings_utf8 + "\n")) << out;
        EXPECT_TRUE(contains(out, "\n" + k_extra_utf8 + "\n")) << out;
        const std::string copies = "tazel-work/lang/later-builtins/";
        EXPECT_EQ("@10 = ~" + k_extra_utf8 + "~\r\n", s.file(copies + "russian/extra.tra"));
        EXPECT_EQ("@1 = ~" + k_traveller_utf8 + "~\r\n", s.file(copies + "russian/greeting.tra"));
        EXPECT_FALSE(s.exists(copies + "russian/notes.tra"));
        // English fills the gaps; its ASCII texts convert to themselves.
        EXPECT_EQ(s.file("later-builtins/lang/english/setup.tra"),
                  s.file(copies + "english/setup.tra"));
        EXPECT_TRUE(contains(s.file(s.table), k_traveller_utf8));
        EXPECT_FALSE(contains(s.file(s.table), k_traveller_cp1251));
        EXPECT_EQ(s.file("later-builtins/audio/chime.ogg"), s.file("override/chime.wav"));
        EXPECT_EQ(s.file("later-builtins/audio/click.wav"), s.file("override/click.wav"));
      });
}

// The game's identity decides, so --game-id makes the classic sample an Enhanced Edition.
TEST(LaterSamples, BuiltinFunctionsFollowTheGivenGameId) {
  LaterSample sample("later-builtins");
  const RunResult run = sample.setup({"--yes", "--game-id", "bg2ee"}, "1\n");
  EXPECT_FALSE(contains(run.out, "ERROR")) << run.out;
  EXPECT_TRUE(contains(run.out, "\n" + k_greetings_utf8 + "\n")) << run.out;
  EXPECT_EQ(sample.file("later-builtins/audio/chime.ogg"), sample.file("override/chime.wav"));
}

// A text that cannot be converted and a damaged sound fail their components, which leave the
// game as it was: the copies written before the failure go again. The charset comes from
// charset_table, whose keys match the language folder in any letter case.
TEST(LaterSamples, BuiltinFunctionsFailOnBadInput) {
  LaterSample sample("later-builtins");
  const std::string mod = sample.dir.file("later-builtins");
  write_file(mod + "/broken.tp2",
             "BACKUP ~later-builtins/backup~ SUPPORT ~nobody~\n"
             "LANGUAGE ~Russian~ ~russian~\n"
             "BEGIN ~Texts~\n"
             "  ACTION_DEFINE_ASSOCIATIVE_ARRAY bad_charsets BEGIN Russian => CP1251 END\n"
             "  LAF HANDLE_CHARSETS INT_VAR from_utf8 = 1\n"
             "    STR_VAR tra_path = ~later-builtins/utf8~ charset_table = bad_charsets END\n"
             "BEGIN ~Sounds~\n"
             "  LAF HANDLE_AUDIO STR_VAR audio_path = ~later-builtins/damaged~ END\n");
  fs::create_directories(mod + "/utf8/russian");
  write_file(mod + "/utf8/russian/a.tra", "@1 = ~" + k_extra_utf8 + "~\r\n");
  write_file(mod + "/utf8/russian/b.tra", "@1 = ~fine~\r\n@2 = ~\xFF~\r\n");
  fs::create_directories(mod + "/damaged");
  const std::string ogg = sample.file("later-builtins/audio/chime.ogg");
  write_file(mod + "/damaged/a.wav", "RIFF");
  write_file(mod + "/damaged/b.ogg", ogg.substr(0, ogg.size() / 2));
  const auto before = sample.files();
  RunOptions options = in_dir(sample.dir);
  const RunResult run = run_tazel({"later-builtins/broken.tp2", "--yes"}, options);
  EXPECT_TRUE(contains(run.out,
                       "HANDLE_CHARSETS: [later-builtins/utf8/russian/b.tra] line 2 "
                       "cannot be converted from UTF-8 to CP1251"))
      << run.out;
  const std::string sound_failure =
      testing_windows_program()
          ? "[later-builtins/damaged/b.ogg] cannot be decoded: this build of Tazel has no Ogg "
            "Vorbis decoder"
          : "HANDLE_AUDIO: [later-builtins/damaged/b.ogg] is truncated";
  EXPECT_TRUE(contains(run.out, sound_failure)) << run.out;
  EXPECT_EQ("", tree_differences(before, sample.files()));
  EXPECT_FALSE(sample.exists("override/a.wav"));
}

TEST(LaterSamples, EffectFunctions) {
  install_check_and_remove("later-effects", [](const LaterSample& s, const std::string& out) {
    EXPECT_TRUE(
        contains(out, "\nthe axe has 3 equipped effects; the thrown ability's begin at 4\n"))
        << out;
    EXPECT_TRUE(contains(out, "\nguard01 has 3 effects\n")) << out;
    EXPECT_TRUE(contains(out, "\nguard02 has 1 effect\n")) << out;
    EXPECT_TRUE(contains(out, "\nthe mod's own ALTER_EFFECT, given 7\n")) << out;
    const std::string log = s.file("SETUP-LATER-EFFECTS.DEBUG");
    EXPECT_TRUE(contains(log, "DELETE_EFFECT: no effect of spwi304.spl matched")) << log;
    EXPECT_FALSE(contains(log, "ALTER_EFFECT: no effect")) << log;
    // Every byte, against files built here with the changes in place.
    const TestEffect armour{0, 1, 0, "", 1, 2}, strength{44, 2, 0, "", 1, 2};
    const TestEffect better_armour{0, 2, 0, "", 1, 2};
    EXPECT_EQ(make_ability_file("ITM V1  ", {armour, strength, better_armour},
                                {{1, {{12, 5}}, "IAX1H01"}, {2, {{12, 5}, {139, 3}}, "IAXE", 60}}),
              s.file("override/ax1h01.itm"));
    const TestEffect flames{215, 0, 0, "SPFLAMS", 2};
    auto fireball = [&](std::vector<TestEffect> first, std::vector<TestEffect> second) {
      std::string bytes = make_ability_file("SPL V1  ", {{141}},
                                            {{2, first, "SPWI304C", 30}, {2, second, "SPWI304C"}});
      bytes.replace(0x72 + 0x10, 2, le16(3));  // the first ability's minimum level
      return bytes;
    };
    EXPECT_EQ(fireball({flames, {12, 6}}, {flames, {12, 10}}), s.file("override/spwi304.spl"));
    EXPECT_EQ(fireball({flames}, {flames}), s.file("override/spwi3x.spl"));
    const TestEffect training{233, 3, 90, "", 1, 9};
    EXPECT_EQ(make_creature({{233, 2, 89}, {1, 2}, training}, CreatureEffects::Blocks),
              s.file("override/guard01.cre"));
    EXPECT_EQ(make_creature({training}, CreatureEffects::Records), s.file("override/guard02.cre"));
    EXPECT_FALSE(s.exists("override/ax1h02.itm"));
    // The effect listing reads the new tables.
    const RunResult listed =
        run_tazel({"override/ax1h01.itm", "override/spwi3x.spl"}, in_dir(s.dir));
    EXPECT_TRUE(contains(listed.out,
                         "[override/ax1h01.itm] has effects:\n\tBonus to AC\n\tStrength bonus\n"
                         "\tBonus to AC\n\tDamage\n\tDamage\n\tDisplay string ~You feel the "
                         "sword hum in your hand.~ [SWHUM01] #3\n"))
        << listed.out;
    EXPECT_TRUE(contains(listed.out,
                         "[override/spwi3x.spl] has effects:\n\tLighting effects\n"
                         "\tPlay 3D Effect\n\tPlay 3D Effect\n"))
        << listed.out;
  });
}

// What each compiled script and dialogue holds, read back through the command line's
// decompiler: the expanded names and numbers, the translations' new strings, the spliced
// and the patched blocks.
TEST(LaterSamples, ScriptsAndDialogues) {
  install_check_and_remove("later-scripts", [](const LaterSample& s, const std::string& out) {
    // The variables are gone, the built-in ones kept; the translations stay (@50 below).
    EXPECT_TRUE(
        contains(out, "\nafter CLEAR_EVERYTHING: %leftover%, component 4 of later-scripts\n"))
        << out;
    const std::vector<std::string> files = {"XYWATCH.BCS", "XYGUARD.BCS", "AR0100.BCS",
                                            "BALDUR.BCS",  "SHOPKP.BCS",  "XYNOTE.BCS",
                                            "XYRALLY.BCS", "XYHELP.BCS",  "SHOPKP.DLG"};
    std::vector<std::string> args = files;
    args.insert(args.end(), {"--out", "decompiled"});
    fs::create_directory(s.dir.file("decompiled"));
    const RunResult r = run_tazel(args, in_dir(s.dir));
    ASSERT_EQ(0, r.status) << r.out;
    auto text = [&](const std::string& name) { return s.file("decompiled/" + name); };
    // The inline file, expanded; @20 of the USING file became the first new string.
    EXPECT_EQ(
        "IF\n  Global(\"xy_chapter\",\"GLOBAL\",4)\nTHEN\n  RESPONSE #100\n"
        "    DisplayStringHead(Myself,10)\n    SetGlobal(\"xy_chapter\",\"GLOBAL\",5)\nEND\n\n",
        text("XYWATCH.BAF"));
    // The folder's script, with its AUTO_TRA text; its dialogue beside it.
    EXPECT_EQ(
        "IF\n  See([PC])\n  !Global(\"xy_chapter\",\"GLOBAL\",5)\nTHEN\n  RESPONSE #100\n"
        "    DisplayStringHead(Myself,11)\n    StartDialogueNoSet(LastSeenBy(Myself))\nEND\n\n",
        text("XYGUARD.BAF"));
    EXPECT_TRUE(contains(s.file("override/XYGUARD.DLG"), "Global(\"xy_chapter\",\"GLOBAL\",4)"));
    EXPECT_TRUE(
        text("AR0100.BAF")
            .starts_with("IF\n  Global(\"xy_extended\",\"MYAREA\",0)\nTHEN\n  RESPONSE #100\n"
                         "    SetGlobal(\"xy_extended\",\"MYAREA\",1)\n    "
                         "DisplayString(Player1,14)\nEND\n\n"
                         "IF\n  Global(\"AR0100_Visited\",\"MYAREA\",0)\n"))
        << text("AR0100.BAF");
    EXPECT_TRUE(
        text("BALDUR.BAF")
            .ends_with("    AddJournalEntry(9,INFO)\nEND\n\n"
                       "IF\n  Global(\"xy_bottom\",\"GLOBAL\",0)\nTHEN\n  RESPONSE #100\n"
                       "    SetGlobal(\"xy_bottom\",\"GLOBAL\",1)\n    Shout(ALERT)\nEND\n\n"))
        << text("BALDUR.BAF");
    // Patched as text: one number changed, every other block as the game had it.
    const std::string shop = text("SHOPKP.BAF");
    EXPECT_TRUE(contains(shop, "    RunAwayFrom(NearestEnemyOf(Myself),180)\n")) << shop;
    EXPECT_TRUE(contains(shop, "    StartDialogueNoSet(LastSeenBy(Myself))\n")) << shop;
    EXPECT_EQ("IF\n  True()\nTHEN\n  RESPONSE #100\n    PlaySound(\"XYNOTE\")\nEND\n\n",
              text("XYNOTE.BAF"));
    // The symbol appended to SHOUTIDS.IDS, before and after the caches were dropped.
    EXPECT_TRUE(contains(text("XYRALLY.BAF"), "Heard([ANYONE],XY_RALLY)\n")) << text("XYRALLY.BAF");
    EXPECT_TRUE(contains(text("XYHELP.BAF"), "    Shout(XY_RALLY)\n    DisplayString(Myself,15)\n"))
        << text("XYHELP.BAF");
    // STATE_WHICH_SAYS found state 1 for the transition and -1 for a text no state says;
    // the dialogue patched as text says the new string, its self-reference kept.
    std::string dialogue = text("SHOPKP.D");
    std::erase(dialogue, '\r');  // written in text mode
    EXPECT_TRUE(contains(dialogue, "REPLY #8 /* ~Nothing, thanks.~ */ GOTO 1\n")) << dialogue;
    EXPECT_TRUE(contains(dialogue,
                         "IF ~~ THEN BEGIN 1 // from: 0.1\n"
                         "  SAY #15 /* ~Mind the step on your way out.~ */\n"
                         "  IF ~~ THEN EXIT\n"
                         "  IF ~Global(\"xy_nobody\",\"GLOBAL\",-1)~ THEN REPLY #8 "
                         "/* ~Nothing, thanks.~ */ EXIT\nEND\n"))
        << dialogue;
    const RunResult strings =
        run_tazel({"--string", "10", "--string", "11", "--string", "14"}, in_dir(s.dir));
    EXPECT_TRUE(contains(strings.out, "String #10 is ~The chapter turns.~\n")) << strings.out;
    EXPECT_TRUE(contains(strings.out, "String #11 is ~Stay out of trouble.~\n")) << strings.out;
    EXPECT_TRUE(contains(strings.out, "String #14 is ~The area remembers you.~\n")) << strings.out;
    fs::remove_all(s.dir.file("decompiled"));
  });
}

TEST(LaterSamples, TheRemainingForms) {
  install_check_and_remove(
      "later-details", SampleEdition::Classic, "Typed WORDS\npatch line\n",
      [](const LaterSample& s, const std::string& out) {
        EXPECT_TRUE(contains(out, "\nbits 39 tests 2\n\na game of the second saga\n")) << out;
        EXPECT_TRUE(contains(out, "\ntyped: typed words\n")) << out;
        EXPECT_TRUE(contains(out, "a command run at once")) << out;
        // A key of one part after one of two leaves no second part behind.
        EXPECT_TRUE(contains(out, "\nkeys: a/b c/%key_1%\n")) << out;
        EXPECT_TRUE(contains(out, "\nthe array is empty\n")) << out;
        EXPECT_FALSE(contains(out, "WARNING: ADD_JOURNAL")) << out;
        EXPECT_TRUE(
            contains(out, "\nshort 65534 -2 sbyte -128 sum 8519546 name [<NO TEXT>] LONG SWORD\n"))
            << out;
        EXPECT_TRUE(contains(out, "\nterminated [ab] last 74\n")) << out;
        EXPECT_TRUE(contains(out, "\nxy one.1=first two.2=second up down 3\n")) << out;
        EXPECT_TRUE(contains(out, "\nWARNING: a patch warning for ITM \n")) << out;
        EXPECT_TRUE(contains(out, "\nline: patch line\n")) << out;
        EXPECT_TRUE(contains(out, "\nmiddle 121 swapped zyz marks 2\n")) << out;
        EXPECT_TRUE(contains(out, "\n9 columns, the first kit is the berserker\n")) << out;
        EXPECT_TRUE(contains(out, "\nthe macro says: inside the macro\n\nlabel is still kept\n"))
            << out;
        EXPECT_TRUE(contains(out, "\nINSTALLED WITH WARNINGS [Patches]\n")) << out;
        EXPECT_FALSE(contains(out, "never chosen")) << out;
        const std::string item = s.file("override/details.itm");
        EXPECT_EQ(
            "\xFE\xFF\x80\x00"
            "ab\0\0\0\0ab"s,
            item.substr(0x40, 12));
        EXPECT_EQ("ITM V1  STAMPED\0"s, s.file("override/forced.itm").substr(0, 16));
        EXPECT_EQ(read_file(std::string(TAZEL_SOURCE_DIR) + "/samples/later-details/lib/mark.tpp"),
                  s.file("override/details.txt"));
        // The copy that changed nothing was neither written nor recorded.
        EXPECT_EQ("override/details.itm\noverride/details.txt\noverride/XPCAP.2DA\n",
                  s.file("later-details/backup/20/UNINSTALL.20"));
        EXPECT_TRUE(contains(s.file("override/XPCAP.2DA"), "\r\nDETAILS 5\r\n"));
        EXPECT_EQ(installed_log_text("~later-details/setup-later-details.tp2~ #0 #10\n"
                                     "~later-details/setup-later-details.tp2~ #0 #20\n"
                                     "~later-details/setup-later-details.tp2~ #0 #30\n"),
                  s.file("Tazel.log"));
      });
}

// --uninstall removes every component, those whose requirement it has just removed too: a
// plain one and a choice group's member that need the first component.
TEST(LaterRequirements, UninstallRemovesWhatNeedsARemovedComponent) {
  TempDir dir;
  write_sample_game(dir.path().string(), SampleEdition::Classic);
  write_file(dir.file("mymod/setup-mymod.tp2"),
             "BACKUP ~mymod/backup~\nSUPPORT ~me~\n"
             "BEGIN ~Core~ DESIGNATED 10\n"
             "  COPY_EXISTING ~SW1H01.ITM~ ~override/core.itm~\n"
             "BEGIN ~Needs core~ DESIGNATED 20 REQUIRE_COMPONENT ~setup-mymod.tp2~ 10 ~core~\n"
             "  COPY_EXISTING ~SW1H01.ITM~ ~override/plain.itm~\n"
             "BEGIN ~Member~ DESIGNATED 30 SUBCOMPONENT ~Choice~\n"
             "  REQUIRE_COMPONENT ~setup-mymod.tp2~ 10 ~core~\n"
             "  COPY_EXISTING ~SW1H01.ITM~ ~override/member.itm~\n");
  fs::create_directory(dir.path() / "mymod" / "backup");
  const auto before =
      tree_snapshot(dir.path().string(), {"Tazel.log", "SETUP-", "tazel.lock", "mymod/backup"});
  RunOptions options = in_dir(dir);
  options.argv0 = "./setup-mymod";
  const RunResult installed = run_tazel({"--yes"}, options);
  ASSERT_TRUE(fs::exists(dir.file("override/member.itm"))) << installed.out;
  ASSERT_TRUE(fs::exists(dir.file("override/plain.itm"))) << installed.out;
  const RunResult removed = run_tazel({"--uninstall"}, options);
  EXPECT_TRUE(contains(removed.out, "SUCCESSFULLY REMOVED [Member]")) << removed.out;
  EXPECT_EQ(installed_log_text(""), read_file(dir.file("Tazel.log"))) << removed.out;
  EXPECT_EQ("", tree_differences(
                    before, tree_snapshot(dir.path().string(),
                                          {"Tazel.log", "SETUP-", "tazel.lock", "mymod/backup"})));
}

TEST(LaterSamples, ActionsOutsideTheLadder) {
  install_check_and_remove("later-more-actions", [](const LaterSample& s, const std::string& out) {
    const std::string item = s.file("override/unpacked.itm");
    EXPECT_EQ(s.file("override/scoped.itm").substr(0, 0x34), item.substr(0, 0x34));
    const std::string size = std::to_string(item.size());
    EXPECT_TRUE(contains(
        out, "\n" + size + " bytes deflated and inflated, and " + size + " in the variable\n"))
        << out;
    // The archive compressed and made plain again is the archive it was.
    EXPECT_TRUE(contains(out, "\nDecompressed [data/Rules.bif]\n")) << out;
    EXPECT_TRUE(s.file("override/unpacked.2da").starts_with("2DA V1.0\r\n-1\r\n")) << out;
    EXPECT_TRUE(contains(out, "\ninside: kept 2, local 3\n\noutside: kept 1, local %local%\n"))
        << out;
    EXPECT_TRUE(contains(out, "\ntwice 42, price 100, scratch %scratch%\n")) << out;
    const std::string scoped = s.file("override/scoped.itm");
    EXPECT_EQ("\x64\x00\x00\x00"s, scoped.substr(0x34, 4));
    EXPECT_EQ('\x07', scoped[0x3b]);
    EXPECT_TRUE(contains(out,
                         "\ngem.itm: gem itm, 15 bytes in later-more-actions/items\n"
                         "Copying 1 file(s) ...\n\n"
                         "ring.itm: ring itm, 16 bytes in later-more-actions/items\n"))
        << out;
    EXPECT_EQ(s.file("later-more-actions/items/gem.itm"), s.file("override/m_gem.itm"));
    EXPECT_TRUE(s.exists("override/m_ring.itm"));
    EXPECT_FALSE(s.exists("override/m_readme.txt"));
    EXPECT_EQ('\x03', s.file("override/counted.itm")[0x3b]);
    // The KEY lists one resource fewer, and only that one is gone.
    EXPECT_TRUE(contains(out, "\nDisabled 1 resource(s) in [chitin.key]\n")) << out;
    EXPECT_FALSE(s.exists("override/humeff.eff"));
    EXPECT_TRUE(s.exists("override/stillkey.itm"));
    EXPECT_TRUE(contains(out, "\nprojectile 4, secondary type 1, spells SPWI101 and SPWI112\n"))
        << out;
    EXPECT_EQ("IDS V1.0\r\n0 None\r\n1 Arrow\r\n2 Bolt\r\n3 mymissl\r\n",
              s.file("override/projectl.ids"));
    EXPECT_TRUE(s.exists("override/mymissl.PRO"));
    EXPECT_EQ("IDS V1.0\r\n1 MYSECT\r\n", s.file("override/SECTYPE.IDS"));
    EXPECT_TRUE(
        s.file("override/SPELL.IDS").ends_with("2211 WIZARD_INVISIBILITY\n2101 WIZARD_MY_SPELL\n"))
        << s.file("override/SPELL.IDS");
    const std::string spell = s.file("override/SPWI101.SPL");
    EXPECT_EQ('\x01', spell[0x27]);
    EXPECT_EQ("\x04\x00"s, spell.substr(0x70, 2));
    EXPECT_EQ(s.file("later-more-actions/spells/myspell.spl"), s.file("override/SPWI112.SPL"));
    const std::string table = s.file("override/XPCAP.2DA");
    EXPECT_TRUE(table.ends_with("MAGE    2950000\r\nTHIEF   1\r\nBARD    2\r\n")) << table;
  });
}

}  // namespace
}  // namespace tazel::testing
