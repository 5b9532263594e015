// The string-table jobs end to end: --string and --strfind on a loaded game, merging a
// table with --tlkmerge and saving it with --tlkout and --ftlkout, the comparisons
// --tlkcmp-from/-to and --cmp-from/-to (with --textapp), damaged dialog.tlk files, and where
// each line goes when a log is open.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

using namespace std::string_literals;

// Expected output for a table loaded without a game: the line with its size in bytes, then the
// line with its number of entries.
std::string tlk_loaded(const std::string& name, const std::string& bytes, std::size_t entries) {
  return loaded_line(name, bytes.size()) + "[" + name + "] " + std::to_string(entries) +
         " string entries\n";
}

// The log of a run: its header for `args`, then `body`, then the timings.
void expect_log(const std::string& log, const std::vector<std::string>& args,
                const std::string& body) {
  // The header repeats the command line, so `args` must be the very list given to the run, in the
  // same order.
  std::string header = "Tazel v 73 Log\n\n " + tazel_path();
  for (const auto& arg : args) header += " " + arg;
  header += "\n";
  // The line endings of the whole expected text are converted at once, so `body` is passed with
  // plain newlines. Ending at the timings heading proves that nothing else was logged after the
  // body.
  std::string start = crlf(header + body + "\n\t\tTazel Timings\n");
  // Only the beginning is compared, since the timings that follow differ from run to run. A log
  // that is too short fails as well, because substr then returns less than expected.
  EXPECT_EQ(start, log.substr(0, start.size()));
}

// --string

TEST(StringShow, ShowsEachStrrefInReverseOrderOnStandardOutputOnly) {
  TempDir dir;
  // The third text holds a zero byte and two bytes above 0x7F, which must reach the output
  // unchanged. The s suffix is needed: without it the literal would end at the zero byte.
  TestGame game =
      game_with({{"Hello", ""}, {"Farewell", "FAREWELL"}, {"nul\0and\xE9\xFF"s, ""}, {"", ""}});
  game.write_to(dir.path().string());
  // The numbers are deliberately out of order, 0, 1, -1, 4, 2, 3, so that the expected 3, 2, 4,
  // -1, 1, 0 can only come from reversing the options and not from sorting them. The -1 also shows
  // that a value starting with a dash is taken as a number.
  const std::vector<std::string> args = {"--string", "0", "--string", "1", "--string", "-1",
                                         "--string", "4", "--string", "2", "--string", "3"};
  const std::string strings =
      "String #3 is ~~\n"
      "String #2 is ~nul\0and\xE9\xFF~\n"
      "String #4 is <Invalid Strref 4>\n"
      "String #-1 is <Invalid Strref -1>\n"
      "String #1 is ~Farewell~ [FAREWELL]\n"
      "String #0 is ~Hello~\n"s;

  // Strings 4 and -1 lie outside the table: the run says so with its status.
  RunResult plain = run_tazel(args, in_dir(dir));
  EXPECT_EQ(1, plain.status);
  EXPECT_EQ(version_line() + loading_lines(game) + strings, plain.out);

  // With a log and a text output the strings still go to standard output, and only there.
  std::vector<std::string> logged = {"--log", "x.log", "--textout", "t.txt"};
  logged.insert(logged.end(), args.begin(), args.end());
  RunResult r = run_tazel(logged, in_dir(dir));
  EXPECT_EQ(1, r.status);
  // Compared with the plain run, the loading lines have left the console for the log.
  EXPECT_EQ(version_line() + strings, r.out);
  expect_log(read_file(dir.file("x.log")), logged, loading_lines(game));
  // The text output file is created but stays empty, which read_file alone could not tell from the
  // strings having gone there too.
  EXPECT_EQ("", read_file(dir.file("t.txt")));
}

TEST(StringShow, FemaleTableAddsItsLineWhereTheEntryDiffers) {
  TempDir dir;
  // The entries cover the ways the tables can relate: #0 is equal in both, #1 differs in its text,
  // #2 only in its sound, and #3 lies beyond the three entries of the female table.
  TestGame game = game_with({{"Same", ""}, {"He went", ""}, {"Hi", "MSOUND"}, {"Only main", ""}});
  game.with_female = true;
  game.female_strings = {{"Same", ""}, {"She went", ""}, {"Hi", "FSOUND"}};
  game.write_to(dir.path().string());
  RunResult r = run_tazel(
      {"--string", "3", "--string", "2", "--string", "1", "--string", "0", "--string", "7"},
      in_dir(dir));
  // String 7 lies outside the table.
  EXPECT_EQ(1, r.status);
  // Equal entries give one unmarked line. Where text or sound differs there are two, marked MALE
  // and FEMALE, and an entry missing from the female table counts as different. Number 7 is
  // outside both tables and is reported once.
  EXPECT_EQ(version_line() + loading_lines(game) +
                "String #7 is <Invalid Strref 7>\n"
                "String #0 is ~Same~\n"
                "String #1 is ~He went~ (MALE)\nString #1 is ~She went~ (FEMALE)\n"
                "String #2 is ~Hi~ [MSOUND] (MALE)\nString #2 is ~Hi~ [FSOUND] (FEMALE)\n"
                "String #3 is ~Only main~ (MALE)\nString #3 is <Invalid Strref 3> (FEMALE)\n",
            r.out);
}

// --strfind

TEST(StringFind, ListsEveryMatchedEntryOnceInStrrefOrder) {
  TempDir dir;
  // Entries 2 and 5 are near misses that no pattern may find; "swor d" has a space inside the
  // word. Entry 3 is found by both "sword" and the pattern starting with ^s, yet may be listed
  // only once. Entries 4 and 7 check accented letters, one stored as capitals and searched in
  // small letters, the other the reverse.
  TestGame game = game_with({{"Long Sword", ""},
                             {"short bow", "BOW"},
                             {"nothing here", ""},
                             {"SHORT SWORD of Chaos", ""},
                             {"\xC9T\xC9", ""},
                             {"swor d", ""},
                             {"Axe", ""},
                             {"caf\xE9", ""}});
  game.write_to(dir.path().string());
  // Patterns are case-insensitive in both directions, Latin-1 capitals included, and use
  // the Emacs syntax: \( \| \) group and alternate, while a bare | is a literal.
  RunResult r =
      run_tazel({"--strfind", "sword", "--strfind", "^s\\(hort\\|pear\\) ", "--strfind",
                 "\xE9t\xE9", "--strfind", "x|y", "--strfind", "AXE$", "--strfind", "CAF\xC9"},
                in_dir(dir));
  EXPECT_EQ(0, r.status);
  // The order follows the table, unlike --string, which answers in reverse order of the options.
  EXPECT_EQ(version_line() + loading_lines(game) +
                "String #0 is ~Long Sword~\n"
                "String #1 is ~short bow~ [BOW]\n"
                "String #3 is ~SHORT SWORD of Chaos~\n"
                "String #4 is ~\xC9T\xC9~\n"
                "String #6 is ~Axe~\n"
                "String #7 is ~caf\xE9~\n",
            r.out);
}

TEST(StringFind, InvalidPatternFailsTheRun) {
  TempDir dir;
  TestGame game = game_with({{"Long Sword", ""}});
  game.write_to(dir.path().string());
  // The first pattern is valid and would match string 0, so the output also shows that a bad
  // pattern stops the run before any match is printed.
  RunResult r = run_tazel({"--strfind", "sword", "--strfind", "\\(open"}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  // The wording after this point is left open. The test asks only that the message names the
  // pattern and fills a single line.
  const std::string start = version_line() + loading_lines(game) + "\nERROR: Failure(\"";
  EXPECT_EQ(start, r.out.substr(0, start.size()));
  EXPECT_NE(std::string::npos, r.out.find("\\(open", start.size()));
  // The first newline after the start must be the last character of the output, so nothing follows
  // the error.
  EXPECT_EQ(r.out.size() - 1, r.out.find('\n', start.size()));
}

TEST(StringFind, PatternsThatWouldHangOrCrashEndTheRunWithTheirName) {
  TempDir dir;
  // A long run of one letter gives the second pattern below a great many ways to split it, and the
  // text has no b, so no attempt can succeed early.
  TestGame game = game_with({{std::string(200, 'a'), ""}});
  game.write_to(dir.path().string());
  // A Windows command line holds at most 32767 characters.
  const int levels = testing_windows_program() ? 2100 : 20000;
  std::string nested;
  // Each level adds 4 characters. 2100 levels make 8400, above the limit of 8192 bytes and still
  // short enough for a Windows command line; 20000 levels make 80000.
  for (int i = 0; i < levels; ++i) nested = "\\(" + nested + "\\)";
  RunResult r = run_tazel({"--strfind", nested}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  // Only the end of the message is checked, where the pattern is cut short with dots instead of
  // being printed whole.
  EXPECT_NE(std::string::npos, r.out.find("...] is longer than 8192 bytes\")\n"));
  // Back-references in repeated groups: the matcher's work grows exponentially.
  r = run_tazel({"--strfind", "\\(a*\\)*\\1b"}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  // Here the pattern is accepted and the time limit ends the search, so the output has the normal
  // loading lines followed by one error naming the pattern.
  EXPECT_EQ(version_line() + loading_lines(game) +
                "\nERROR: regular expression [\\(a*\\)*\\1b] needs more than 2 seconds for one "
                "search\n",
            r.out);
}

// --tlkmerge and --tlkout

std::vector<TestString> numbered(int count, const std::string& prefix) {
  // Numbered texts such as "Old 0" and "Old 1" make an entry that was moved or replaced by mistake
  // visible in the comparison.
  std::vector<TestString> entries;
  for (int i = 0; i < count; ++i) entries.push_back({prefix + std::to_string(i), ""});
  return entries;
}

// One merge: the game's table, the table merged into it, and the table that must be saved. The
// label names the case when a check fails.
struct MergeCase {
  std::string label;
  std::vector<TestString> loaded;
  std::vector<TestString> merged;
  std::vector<TestString> expected;
};

// Merging goes by position: entry i of the merged table replaces entry i of the game's, and
// entries past its end are kept.
TEST(TlkMerge, ReplacesTheLeadingEntriesAndSavesTheTable) {
  // The last entry has values in its remaining fields too, to check that an entry is carried over
  // complete and not just with its text and sound.
  const std::vector<TestString> four = {
      {"zero", ""}, {"one", "ONE"}, {"two", ""}, {"three", "", 1, 2, 3}};
  // The empty second entry must replace "one" like any other, so an empty text in the merged table
  // does not mean that the old one is kept.
  const std::vector<TestString> two = {{"new zero", "SND0", 5, 10, -20}, {"", ""}};
  std::vector<TestString> big = numbered(1000, "Old ");
  std::vector<TestString> big_merged = big;
  for (int i = 0; i < 10; ++i) big_merged[i] = {"New " + std::to_string(i), "N"};
  // The shorter merge replaces entries 0 and 1 and keeps 2 and 3. The longer one grows the table
  // from 2 to 4 entries. Merging equal texts still saves the table, so the merge itself counts as
  // a change.
  const MergeCase cases[] = {
      {"shorter merge", four, two, {two[0], two[1], four[2], four[3]}},
      {"longer merge", two, four, {four[0], four[1]}},
      {"same texts", four, four, four},
      {"10 into 1000", big, {big_merged.begin(), big_merged.begin() + 10}, big_merged},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TestGame game = game_with(c.loaded);
    game.write_to(dir.path().string());
    const std::string merge_file = make_tlk(c.merged, 3);
    write_file(dir.file("merge.tlk"), merge_file);
    RunResult r = run_tazel({"--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"}, in_dir(dir));
    EXPECT_EQ(0, r.status) << c.label;
    // The two counts differ in purpose: the first is the size of the merged file, the second that
    // of the result. In the last case they are 10 and 1000.
    EXPECT_EQ(version_line() + loading_lines(game) + loaded_line("./MERGE.TLK", merge_file.size()) +
                  "[merge.tlk] " + std::to_string(c.merged.size()) + " string entries\n" +
                  "[out.tlk] created, " + std::to_string(c.expected.size()) + " string entries\n",
              r.out)
        << c.label;
    EXPECT_EQ(make_tlk(c.expected), read_file(dir.file("out.tlk"))) << c.label;
  }
}

// --strapp: from the list's front, equal entries reused, each new text appended once.
TEST(StringAppend, NewTextsAreAppendedOnceAndSavedWithTlkout) {
  TempDir dir;
  // String 1 has a sound, so the plain text "Bye" is not equal to it and needs an entry of its
  // own.
  TestGame game = game_with({{"Hello", ""}, {"Bye", "BYE"}});
  game.write_to(dir.path().string());
  RunResult r = run_tazel({"--strapp", "Hello", "--strapp", "Bye", "--strapp", "New \xE9"s,
                           "--strapp", "Bye", "--tlkout", "out.tlk"},
                          in_dir(dir));
  EXPECT_EQ(0, r.status);
  // The count covers the two appended texts: 3 characters for "Bye" and 5 for "New" with its space
  // and accented letter.
  EXPECT_EQ(version_line() + loading_lines(game) + "8 characters added to DIALOG.TLK\n" +
                "[out.tlk] created, 4 string entries\n",
            r.out);
  // The options are worked through from the last to the first. "Bye" becomes string 2, the new
  // text string 3, the earlier "Bye" finds string 2 again, and "Hello" reuses string 0. Appended
  // entries have 7 as their third value.
  EXPECT_EQ(make_tlk({{"Hello", ""}, {"Bye", "BYE"}, {"Bye", "", 7}, {"New \xE9", "", 7}}),
            read_file(dir.file("out.tlk")));
}

TEST(StringAppend, TheFemaleTableTakesTheTextsTooAndIsSavedWithFtlkout) {
  TempDir dir;
  TestGame game = game_with({{"He", ""}});
  game.with_female = true;
  // The female table starts with a different text and sound, so a mix-up of the two tables would
  // show in either saved file.
  game.female_strings = {{"She", "SND"}};
  game.write_to(dir.path().string());
  RunResult r =
      run_tazel({"--strapp", "New", "--tlkout", "m.tlk", "--ftlkout", "f.tlk"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("[f.tlk] created, 2 string entries\n")) << r.out;
  // The new text has number 1 in both tables, so one number serves for either of them.
  EXPECT_EQ(make_tlk({{"He", ""}, {"New", "", 7}}), read_file(dir.file("m.tlk")));
  EXPECT_EQ(make_tlk({{"She", "SND"}, {"New", "", 7}}), read_file(dir.file("f.tlk")));
  // Without a female table --ftlkout writes nothing.
  std::filesystem::remove(dir.file("dialogf.tlk"));
  // The file left by the first run has to go, or the last check would find it and say nothing
  // about the second run.
  std::filesystem::remove(dir.file("f.tlk"));
  run_tazel({"--strapp", "New", "--ftlkout", "f.tlk"}, in_dir(dir));
  EXPECT_FALSE(std::filesystem::exists(dir.file("f.tlk")));
}

TEST(StringAppend, TextsAlreadyInTheTableChangeNothing) {
  TempDir dir;
  TestGame game = game_with({{"Hello", ""}});
  game.write_to(dir.path().string());
  RunResult r = run_tazel({"--strapp", "Hello", "--tlkout", "out.tlk"}, in_dir(dir));
  // Neither the line about added characters nor the one about a created file appears: --strapp
  // with a known text leaves the table unchanged, and --tlkout then has nothing to save.
  EXPECT_EQ(version_line() + loading_lines(game), r.out);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.tlk")));
}

// The same request for merge.tlk is answered from three places. The message shows the path that
// was used, with the file's name in capitals whatever its case on disk.
TEST(TlkMerge, FindsTheFileInTheSearchDirectoriesAndOverride) {
  struct Place {
    std::string file;                 // where the merged table is written
    std::vector<std::string> search;  // extra arguments
    std::string shown;                // the path of its loaded line
  };
  // The first place is the game's folder itself, with a mixed-case name. The second is reached
  // only through --search, and the third needs no extra option.
  const Place places[] = {
      {"Merge.Tlk", {}, "./MERGE.TLK"},
      {"mods/merge.tlk", {"--search", "mods"}, "mods/MERGE.TLK"},
      {"override/MERGE.TLK", {}, "./override/MERGE.TLK"},
  };
  const std::vector<TestString> merged = {{"merged", ""}};
  for (const auto& place : places) {
    TempDir dir;
    TestGame game = game_with({{"old", ""}, {"kept", ""}});
    game.write_to(dir.path().string());
    write_file(dir.file(place.file), make_tlk(merged));
    // The search option comes before the arguments shared by the three places.
    std::vector<std::string> args = place.search;
    for (std::string arg : {"--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"}) args.push_back(arg);
    RunResult r = run_tazel(args, in_dir(dir));
    EXPECT_EQ(version_line() + loading_lines(game) + loaded_line(place.shown, make_tlk(merged).size()) +
                  "[merge.tlk] 1 string entries\n[out.tlk] created, 2 string entries\n",
              r.out)
        << place.file;
    // The one merged entry replaces "old" and leaves "kept", so the content confirms that the
    // table was really merged and not just found.
    EXPECT_EQ(make_tlk({{"merged", ""}, {"kept", ""}}), read_file(dir.file("out.tlk")))
        << place.file;
  }
}

TEST(TlkMerge, MissingFileFailsTheRunWithoutSaving) {
  TempDir dir;
  TestGame game = game_with({{"old", ""}});
  game.write_to(dir.path().string());
  RunResult r = run_tazel({"--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"}, in_dir(dir));
  // TLK is no resource type of the KEY, so looking it up there reports that first.
  EXPECT_EQ(version_line() + loading_lines(game) + "ERROR: unknown resource extension [TLK]\n" +
                "\nERROR locating resource:\nCannot read [./MERGE.TLK]\n"
                "Cannot read [./override/MERGE.TLK]\n"
                "Resource [MERGE] [TLK] not found in KEY file:\n\t[./chitin.key]\n" +
                final_error("Failure(\"resource MERGE.TLK not found\")"),
            r.out);
  // The failed merge must also stop the save, or the unmerged table would be written as if the
  // request had succeeded.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.tlk")));
}

// --tlkout by itself is no reason to write. The string is still shown, but there is no line about
// a created file.
TEST(TlkOut, UnchangedTableIsNotSaved) {
  TempDir dir;
  TestGame game = game_with({{"old", ""}});
  game.write_to(dir.path().string());
  RunResult r = run_tazel({"--tlkout", "out.tlk", "--string", "0"}, in_dir(dir));
  EXPECT_EQ(version_line() + loading_lines(game) + "String #0 is ~old~\n", r.out);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.tlk")));
}

TEST(TlkOut, ExistingFileIsCheckedBeforeTheMergeAndOverwritten) {
  TempDir dir;
  TestGame game = game_with({{"old", ""}});
  game.write_to(dir.path().string());
  const std::string merge_file = make_tlk({{"new", "S"}});
  write_file(dir.file("merge.tlk"), merge_file);
  // Much longer than the new table, which takes 18 + 26 + 3 = 47 bytes. Had the old content not
  // been cut off, the remaining x characters would show up in the comparison.
  write_file(dir.file("out.tlk"), std::string(5000, 'x'));
  const std::string merge_lines =
      loaded_line("./MERGE.TLK", merge_file.size()) + "[merge.tlk] 1 string entries\n";
  // These lines appear only when the target already exists; the merge tests above, which start
  // without out.tlk, do not expect them.
  const std::string checks =
      "[out.tlk] claims to be writeable.\n[out.tlk] claims to be a regular file.\n";

  RunResult r = run_tazel({"--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"}, in_dir(dir));
  // The checks come before the merge lines, so a target that cannot be written is found out before
  // the work is done.
  EXPECT_EQ(version_line() + loading_lines(game) + checks + merge_lines +
                "[out.tlk] created, 1 string entries\n",
            r.out);
  EXPECT_EQ(make_tlk({{"new", "S"}}), read_file(dir.file("out.tlk")));

  // With a log, the checks go to the log only and the created line to both.
  const std::vector<std::string> args = {"--log",     "x.log",    "--tlkmerge",
                                         "merge.tlk", "--tlkout", "out.tlk"};
  // The target exists again, now from the first run, so the checks are repeated and can be looked
  // for in the log.
  r = run_tazel(args, in_dir(dir));
  EXPECT_EQ(version_line() + "[out.tlk] created, 1 string entries\n", r.out);
  expect_log(read_file(dir.file("x.log")), args,
             loading_lines(game) + checks + merge_lines + "[out.tlk] created, 1 string entries\n");
}

// What a failed write test of --tlkout prints before the final error line.
std::string cannot_write(const std::string& path) {
  // The path is the only part that varies. Callers add the final error line themselves, because
  // the cause differs: not a regular file in one test, permission denied in the other.
  return "\nERROR: The file [" + path +
         "] cannot be written to.\nPerhaps it is in use by another process (close ShadowKeeper, "
         "all Infinity\nEngine games and editors, etc.). It may also be naturally read-only: "
         "use\nWindows Explorer and right-click on the file to pull up its properties.\nMake "
         "sure that the \"read-only\" box is NOT checked. Please fix this\nproblem and try "
         "again.\n";
}

TEST(TlkOut, DirectoryFailsTheWriteTestBeforeTheMerge) {
  TempDir dir;
  TestGame game = game_with({{"old", ""}});
  game.write_to(dir.path().string());
  write_file(dir.file("merge.tlk"), make_tlk({{"new", ""}}));
  // A folder takes the target's name. It passes the first check and fails the second, so only the
  // line about being writeable is expected before the error.
  std::filesystem::create_directory(dir.file("out.tlk"));
  RunResult r = run_tazel({"--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  // No line about merge.tlk appears between the check and the error, which shows that the merge
  // was never started.
  EXPECT_EQ(version_line() + loading_lines(game) + "[out.tlk] claims to be writeable.\n" +
                cannot_write("out.tlk") +
                final_error("Failure(\"out.tlk is a not a regular file\")"),
            r.out);
}

TEST(TlkOut, ReadOnlyFileStopsTheRunBeforeTheMerge) {
  TempDir dir;
  TestGame game = game_with({{"old", ""}});
  game.write_to(dir.path().string());
  write_file(dir.file("merge.tlk"), make_tlk({{"new", ""}}));
  write_file(dir.file("out.tlk"), "locked");
  std::filesystem::permissions(dir.file("out.tlk"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
  RunOptions options = in_dir(dir);
  // On POSIX systems the superuser may write to a file whatever its permission bits, so the run
  // has to give up such rights for the read-only file to be refused.
  options.unprivileged = true;
  RunResult r = run_tazel({"--tlkmerge", "merge.tlk", "--tlkout", "out.tlk"}, options);
  // Here even the first check fails, so neither of the lines about the target is expected, in
  // contrast to the folder above.
  EXPECT_EQ(version_line() + loading_lines(game) + cannot_write("out.tlk") +
                final_error("Sys_error(EACCES, \"out.tlk: Permission denied\")"),
            r.out);
  // The old content is still there, so the write test did not touch the file it was refused.
  EXPECT_EQ("locked", read_file(dir.file("out.tlk")));
}

// --tlkcmp-from and --tlkcmp-to

TEST(TlkCompare, ChangedTextsBecomeStringSetsAndTranslations) {
  // The older table. Against the newer one, entry 1 changes in text and sound, entry 3 gets a zero
  // byte and a tilde, and entry 4 differs only in the case of its first letter, which counts as a
  // change.
  const std::string from =
      make_tlk({{"One", ""}, {"Two", "TWO"}, {"Three", ""}, {"Four", ""}, {"Five", ""}});
  // Entry 0 changes only its sound, which is not compared; entry 5 is beyond the older table.
  // A text holding a tilde is written between double quotes so that it reads back.
  const std::string to = make_tlk({{"One", "ONESND"},
                                   {"Deux", "DEUX"},
                                   {"Three", ""},
                                   {"Quatre\0~"s, ""},
                                   {"five", ""},
                                   {"Six", ""}},
                                  2);
  // The translation number is 1000000 plus the string's number, so string 3 becomes @1000003 and
  // the two sections can be matched by eye. A text without a sound gets empty brackets. The s
  // suffix keeps the part after the zero byte.
  const std::string text =
      "// TP2 File\n"
      "\tSTRING_SET 1 @1000001\n\tSTRING_SET 3 @1000003\n\tSTRING_SET 4 @1000004\n"
      "\n// TRA File\n"
      "@1000001 = ~Deux~ [DEUX]\n@1000003 = \"Quatre\0~\" []\n@1000004 = ~five~ []\n"s;
  const std::string console = version_line() + tlk_loaded("a.tlk", from, 5) +
                              tlk_loaded("b.tlk", to, 6) +
                              "WARNING: a.tlk has 5 entries, b.tlk has 6 entries\n";
  TempDir dir;
  write_file(dir.file("a.tlk"), from);
  write_file(dir.file("b.tlk"), to);

  RunResult r =
      run_tazel({"--nogame", "--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  // Without a log or a text output, loading lines, warning and result share the console in this
  // order.
  EXPECT_EQ(console + text, r.out);

  // The warning is for the console only; the loaded lines go to the log.
  const std::vector<std::string> args = {"--nogame",  "--log",       "x.log",
                                         "--textout", "t.txt",       "--tlkcmp-from",
                                         "a.tlk",     "--tlkcmp-to", "b.tlk"};
  r = run_tazel(args, in_dir(dir));
  EXPECT_EQ(version_line() + "WARNING: a.tlk has 5 entries, b.tlk has 6 entries\n", r.out);
  // The result in the text file has converted line endings, while the same text on the console has
  // plain ones.
  EXPECT_EQ(crlf(text), read_file(dir.file("t.txt")));
  expect_log(read_file(dir.file("x.log")), args,
             tlk_loaded("a.tlk", from, 5) + tlk_loaded("b.tlk", to, 6));
}

TEST(TlkCompare, EqualTextsGiveOnlyTheHeadings) {
  TempDir dir;
  // Only the sounds of entry 0 differ, and sounds alone do not make a change. The tables are
  // equally long, so no warning is expected either.
  const std::string from = make_tlk({{"One", "A"}, {"Two", ""}});
  const std::string to = make_tlk({{"One", "B"}, {"Two", ""}});
  write_file(dir.file("a.tlk"), from);
  write_file(dir.file("b.tlk"), to);
  RunResult r =
      run_tazel({"--nogame", "--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk"}, in_dir(dir));
  // Both headings are printed even when there is nothing to list under them.
  EXPECT_EQ(version_line() + tlk_loaded("a.tlk", from, 2) + tlk_loaded("b.tlk", to, 2) +
                "// TP2 File\n\n// TRA File\n",
            r.out);
}

TEST(TlkCompare, EitherTableMissingFailsTheRun) {
  TempDir dir;
  const std::string table = make_tlk({{"One", ""}});
  write_file(dir.file("a.tlk"), table);
  RunResult r =
      run_tazel({"--nogame", "--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk"}, in_dir(dir));
  // The first table is loaded and reported before the second is tried, so its two lines precede
  // the error, and no heading of the result follows.
  EXPECT_EQ(version_line() + tlk_loaded("a.tlk", table, 1) + "ERROR: error loading [b.tlk]\n" +
                final_error("Sys_error(ENOENT, \"b.tlk: No such file or directory\")"),
            r.out);
}

// --cmp-from and --cmp-to

TEST(CompareBytes, EveryDifferingByteBecomesAWriteByte) {
  TempDir dir;
  // Starting from 20 equal bytes, exactly four are changed, including the first and the last, so a
  // comparison that skips either end is noticed.
  const std::string from(20, 'A');
  std::string to = from;
  to[0] = '\0';
  to[5] = '\x7F';
  to[16] = 'B';
  to[19] = '\xE9';
  write_file(dir.file("a.bin"), from);
  write_file(dir.file("b.bin"), to);
  // The offset and the value are decimal, the comment repeats the value in hexadecimal without
  // leading zeros, and the byte itself stands between the quotes even when it is not printable.
  // For example, 'B' at offset 16 gives 66 and 0x42.
  const std::string text =
      "\t// patches to turn [a.bin] into [b.bin]\n"
      "\tWRITE_BYTE 0 0 // 0x0 == '\0'\n"
      "\tWRITE_BYTE 5 127 // 0x7f == '\x7F'\n"
      "\tWRITE_BYTE 16 66 // 0x42 == 'B'\n"
      "\tWRITE_BYTE 19 233 // 0xe9 == '\xE9'\n"s;
  const std::string console = version_line() + loaded_line("a.bin", 20) + loaded_line("b.bin", 20);

  RunResult r = run_tazel({"--nogame", "--cmp-from", "a.bin", "--cmp-to", "b.bin"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(console + text, r.out);

  r = run_tazel({"--nogame", "--textout", "t.txt", "--cmp-from", "a.bin", "--cmp-to", "b.bin"},
                in_dir(dir));
  // With a text output the patches leave the console, but the loading lines stay because no log
  // was asked for.
  EXPECT_EQ(console, r.out);
  EXPECT_EQ(crlf(text), read_file(dir.file("t.txt")));

  // Comparing a file with itself loads it twice and leaves just the heading.
  r = run_tazel({"--nogame", "--cmp-from", "a.bin", "--cmp-to", "a.bin"}, in_dir(dir));
  EXPECT_EQ(version_line() + loaded_line("a.bin", 20) + loaded_line("a.bin", 20) +
                "\t// patches to turn [a.bin] into [a.bin]\n",
            r.out);
}

// --textapp keeps what the file held and what each run added; a later text output option
// replaces an earlier one.
TEST(CompareBytes, TextAppAddsToTheEndOfTheFile) {
  TempDir dir;
  write_file(dir.file("a.bin"), "ab");
  write_file(dir.file("b.bin"), "aB");
  // The file has content before the first run, so an option that truncated it would lose the first
  // line.
  write_file(dir.file("t.txt"), "kept\n");
  const std::string text =
      crlf("\t// patches to turn [a.bin] into [b.bin]\n\tWRITE_BYTE 1 66 // 0x42 == 'B'\n");
  // Two identical runs are needed to show that the second one adds its result after that of the
  // first.
  for (int run = 0; run < 2; ++run)
    run_tazel({"--nogame", "--textout", "other.txt", "--textapp", "t.txt", "--cmp-from", "a.bin",
               "--cmp-to", "b.bin"},
              in_dir(dir));
  EXPECT_EQ("kept\n" + text + text, read_file(dir.file("t.txt")));
  // The earlier --textout still has its file created, but nothing is written to it once --textapp
  // has taken over.
  EXPECT_EQ("", read_file(dir.file("other.txt")));
}

// Files of unequal length are not compared byte by byte. The run reports both sizes and still ends
// with status 0, as this is a result and not an error.
TEST(CompareBytes, DifferentSizesAreReportedWithoutPatches) {
  TempDir dir;
  write_file(dir.file("a.bin"), "abc");
  write_file(dir.file("b.bin"), "abcd");
  const std::vector<std::string> args = {"--nogame",   "--log", "x.log",    "--textout", "t.txt",
                                         "--cmp-from", "a.bin", "--cmp-to", "b.bin"};
  RunResult r = run_tazel(args, in_dir(dir));
  EXPECT_EQ(0, r.status);
  const std::string sizes = "[a.bin] is 3 bytes while [b.bin] is 4 bytes\n";
  EXPECT_EQ(version_line() + sizes, r.out);
  // The line with the sizes goes to the log as well as to the console, whereas the loading lines
  // are in the log alone.
  expect_log(read_file(dir.file("x.log")), args, loaded_line("a.bin", 3) + loaded_line("b.bin", 4) + sizes);
  // Not even the heading of the patches is written, so the text file stays empty.
  EXPECT_EQ("", read_file(dir.file("t.txt")));
}

TEST(CompareBytes, MissingFileFailsTheRun) {
  TempDir dir;
  write_file(dir.file("a.bin"), "abc");
  struct Case {
    std::string from, to;
    // What the run prints before the error: nothing if the first file is missing, the loading line
    // of the first if the second is missing.
    std::string out;
  };
  const Case cases[] = {
      {"missing.bin", "a.bin", ""},
      {"a.bin", "missing.bin", loaded_line("a.bin", 3)},
  };
  for (const auto& c : cases) {
    RunResult r = run_tazel({"--nogame", "--cmp-from", c.from, "--cmp-to", c.to}, in_dir(dir));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(version_line() + c.out + "ERROR: error loading [missing.bin]\n" +
                  final_error("Sys_error(ENOENT, \"missing.bin: No such file or directory\")"),
              r.out)
        << c.from;
  }
}

// Damaged dialog.tlk files

TEST(TlkDamaged, BadHeadersFailTheRun) {
  // The starting point takes 18 + 26 + 5 = 49 bytes: the header, one entry and its text. The cases
  // below damage one thing at a time.
  const std::string good = make_tlk({{"Hello", ""}});
  std::string wrong_version = good;
  // Position 5 is the digit of the version in "TLK V1", so this turns a valid signature into "TLK
  // V2".
  wrong_version[5] = '2';
  std::string too_many = good;
  // Bytes 10 to 13 hold the number of entries. Two entries would need 18 + 2 * 26 = 70 bytes for
  // header and table alone, more than the 49 there are.
  too_many.replace(10, 4, le32(2));
  std::string negative = good;
  // Read as a signed 32-bit number this is -1. It must end in an error of its own and not in a
  // loop that never runs, or in a huge allocation.
  negative.replace(10, 4, le32(0xFFFFFFFF));
  struct Case {
    std::string label;
    std::string bytes;
    std::string printed;      // after the loaded line
    std::string description;  // the start of the final ERROR line
  };
  // A wrong signature is reported by its own message, while damage behind it gets the unmarshaling
  // line first. Cutting at 12 bytes leaves the signature whole and ends in the middle of the entry
  // count.
  const Case cases[] = {
      {"wrong signature", wrong_version, "", "Failure(\"not a valid TLK file (wrong sig)\")"},
      {"short signature", "TLK V1", "", "Failure(\"not a valid TLK file (wrong sig)\")"},
      {"short header", good.substr(0, 12), "ERROR unmarshaling TLK file [./dialog.tlk]",
       "Failure(\""},
      {"entry table too long", too_many, "ERROR unmarshaling TLK file [./dialog.tlk]",
       "Failure(\""},
      {"negative count", negative, "ERROR unmarshaling TLK file [./dialog.tlk]", "Failure(\""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TestGame game;
    game.write_to(dir.path().string());
    // The damaged table goes in after the game has been written, because write_to would otherwise
    // be the last to write dialog.tlk.
    write_file(dir.file("dialog.tlk"), c.bytes);
    RunResult r = run_tazel({"--string", "0"}, in_dir(dir));
    EXPECT_EQ(1, r.status) << c.label;
    // The printed part has no newline of its own; the one that starts the error line ends it.
    const std::string start = version_line() + key_lines(game) +
                              loaded_line("./dialog.tlk", c.bytes.size()) + c.printed +
                              "\nERROR: " + c.description;
    EXPECT_EQ(start, r.out.substr(0, start.size())) << c.label;
    // The description may end freely, but it must be a single line with nothing after it.
    EXPECT_EQ(r.out.size() - 1, r.out.find('\n', start.size())) << c.label;
    EXPECT_EQ(std::string::npos, r.out.find("String #")) << c.label;
  }
}

TEST(TlkDamaged, TextOutsideTheFileLoadsAsEmpty) {
  // Entry 1's text offset (relative to the data at 96) or length is changed to leave the file.
  const std::string good = make_tlk({{"Hello", ""}, {"World", "SND"}, {"Again", ""}});
  const std::size_t size = good.size();  // 18 + 3 * 26 + 15 = 111
  struct Case {
    std::int32_t offset;
    std::int32_t length;
  };
  // The cases surround the limits. 1000 is far outside; 96 + 11 + 5 = 112 is one byte past the end
  // at 111; -100 starts before the file; a length of -1 is invalid even at the right offset; and
  // 15 starts exactly at the end, where not one byte is left.
  const Case cases[] = {{1000, 5}, {11, 5}, {-100, 5}, {5, -1}, {15, 1}};
  for (const auto& c : cases) {
    TempDir dir;
    TestGame game;
    game.write_to(dir.path().string());
    std::string bytes = good;
    // Entry 1 starts at 18 + 26 = 44. Its text offset is 18 bytes further, at 62, and its length
    // 22 bytes further, at 66. The casts keep the bit patterns of the negative values.
    bytes.replace(18 + 26 + 18, 4, le32(static_cast<std::uint32_t>(c.offset)));
    bytes.replace(18 + 26 + 22, 4, le32(static_cast<std::uint32_t>(c.length)));
    write_file(dir.file("dialog.tlk"), bytes);
    const std::vector<std::string> args = {"--string", "1", "--string", "2"};
    RunResult r = run_tazel(args, in_dir(dir));
    // The message gives the figures of the failed check: where the data starts, the offset, the
    // length and the size of the file.
    const std::string damaged = "[./dialog.tlk] error with string entry 1: 96 + " +
                                std::to_string(c.offset) + " " + std::to_string(c.length) + " " +
                                std::to_string(size) + "\n";
    const std::string loading =
        loaded_line("./dialog.tlk", size) + damaged + "[./dialog.tlk] 3 string entries\n";
    // Only the text of the damaged entry is lost. Its sound remains, and the entry after it reads
    // normally, so one bad entry does not make the table useless.
    const std::string strings = "String #2 is ~Again~\nString #1 is ~~ [SND]\n";
    EXPECT_EQ(version_line() + key_lines(game) + loading + strings, r.out) << c.offset;

    // With a log, the damaged entry is reported in the log only.
    std::vector<std::string> logged = {"--log", "x.log"};
    logged.insert(logged.end(), args.begin(), args.end());
    r = run_tazel(logged, in_dir(dir));
    EXPECT_EQ(version_line() + strings, r.out) << c.offset;
    expect_log(read_file(dir.file("x.log")), logged, key_lines(game) + loading);
  }
}

TEST(TlkDamaged, ErrorLinesGoToTheLogAndTheConsole) {
  TempDir dir;
  TestGame game;
  game.write_to(dir.path().string());
  // 30 bytes keep the 18-byte header valid and cut the only entry after 12 of its 26 bytes, so the
  // signature passes and the failure comes while the entry is read.
  const std::string bytes = make_tlk({{"Hello", ""}}).substr(0, 30);
  write_file(dir.file("dialog.tlk"), bytes);
  const std::vector<std::string> args = {"--log", "x.log", "--string", "0"};
  RunResult r = run_tazel(args, in_dir(dir));
  const std::string unmarshal = "ERROR unmarshaling TLK file [./dialog.tlk]";
  // The loading lines are in the log only, so the version line is followed directly by the error.
  const std::string start = version_line() + unmarshal + "\nERROR: Failure(\"";
  EXPECT_EQ(start, r.out.substr(0, start.size()));
  // Takes the final error from the console just as it was printed, from the newline that ends the
  // unmarshaling line onwards. The log can then be compared in full without fixing the wording of
  // the failure.
  const std::string final_error = r.out.substr(version_line().size() + unmarshal.size());
  expect_log(read_file(dir.file("x.log")), args,
             key_lines(game) + loaded_line("./dialog.tlk", bytes.size()) + unmarshal + final_error);
}

}  // namespace
}  // namespace tazel::testing
