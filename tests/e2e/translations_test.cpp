// Translation files end to end: loading .TRA files in order with --testtrans, their parse
// errors, traify of .D and .TP2 files, and the comparison --tcmp-from/--tcmp-to.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

using namespace std::string_literals;

// --testtrans over translation files loaded in the order given

TEST(TestTrans, ReportsEveryBindingThatResolvesToAnExistingEntry) {
  TempDir dir;
  // Entries are numbered by position, so Zero is #0, One with its sound is #1 and Two is #2. The
  // expected bindings below rest on this order.
  TestGame game = game_with({{"Zero", ""}, {"One", "SND"}, {"Two", ""}});
  game.write_to(dir.path().string());
  // @2 has a text the table lacks, so it gets no "is" line and accounts for the 3 characters
  // added. @3 names its entry by number, while @1 and @5 find theirs by text.
  write_file(dir.file("a.tra"), "@1 = ~Zero~ @2 = ~New~\r\n@3 = #2 @5 = ~Two~\n");
  // @5 = @1 goes through the earlier file's binding and ends at #0. Both bindings of @5 are
  // reported, #2 and then #0, in file order. @6 repeats the sound as well as the text of entry #1.
  write_file(dir.file("b.tra"), "// later file wins\n@5 = @1 @6 = ~One~ [SND]\n");
  // An empty file is accepted: it adds no "parsed" line to the expected output and the status
  // stays 0.
  write_file(dir.file("empty.tra"), "");
  RunResult r = run_tazel(
      {"--testtrans", "a.tra", "empty.tra", "--transin", "b.tra"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line() + loading_lines(game) +
                "[a.tra] parsed (4 translation strings)\n"
                "[b.tra] parsed (2 translation strings)\n"
                "@1 is #0\n@3 is #2\n@5 is #2\n@5 is #0\n@6 is #1\n"
                "3 characters added to DIALOG.TLK\n",
            r.out);
}

TEST(TestTrans, AParseErrorInATranslationFileEndsTheRun) {
  TempDir dir;
  TestGame game = game_with({{"Zero", ""}});
  game.write_to(dir.path().string());
  // The second line lacks its "=", so the parser stops at ~b~, which fills characters 4 to 6 of
  // that line. The valid first line does not save the file: no "parsed" line is expected.
  write_file(dir.file("bad.tra"), "@1 = ~a~\n@2 ~b~\n");
  RunResult r = run_tazel({"--testtrans", "bad.tra"}, in_dir(dir));
  EXPECT_EQ(version_line() + loading_lines(game) +
                "[bad.tra] PARSE ERROR at line 2 column 4-6\nNear Text: ~b~\n\tsyntax error\n"
                "ERROR: problem parsing TRA file [bad.tra]: Parsing.Parse_error\n" +
                final_error("Parsing.Parse_error"),
            r.out);
}

TEST(TestTrans, AFolderGivenAsTranslationFileEndsTheRun) {
  TempDir dir;
  TestGame game = game_with({{"Zero", ""}});
  game.write_to(dir.path().string());
  std::filesystem::create_directory(dir.file("folder.tra"));
  RunResult r = run_tazel({"--testtrans", "folder.tra"}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  // The same error text is expected twice, first behind the name of the translation file and then
  // in the closing message of the run.
  const std::string error = "Sys_error(EISDIR, \"folder.tra: Is a directory\")";
  EXPECT_EQ(version_line() + loading_lines(game) + "ERROR: problem parsing TRA file [folder.tra]: " +
                error + "\n" + final_error(error),
            r.out);
}

// Translations used by a .D file

TEST(DTranslations, ReferencesTakeTheirTextsFromTheTranslationFiles) {
  TempDir dir;
  TestGame game = game_with({{"Zero", ""}, {"One", ""}});
  game.write_to(dir.path().string());
  // @7 is bound again in b.tra and the later binding wins. Only Hello and Seven are added, 5 + 5 =
  // 10 characters; "old" never reaches the table. @2 points at existing entry #1 and adds nothing,
  // so the table grows from 2 to 4 entries.
  write_file(dir.file("a.tra"), "@1 = ~Hello~ @2 = #1 @7 = ~old~\n");
  write_file(dir.file("b.tra"), "@7 = ~Seven~\n");
  write_file(
      dir.file("a.d"),
      "BEGIN foo IF ~~ THEN s SAY @1 IF ~~ THEN REPLY @2 EXIT IF ~~ THEN REPLY @7 EXIT END\n");
  RunResult r =
      run_tazel({"a.tra", "--transin", "b.tra", "a.d", "--tlkout", "new.tlk"}, in_dir(dir));
  EXPECT_EQ(version_line() + loading_lines(game) +
                "[a.tra] parsed (3 translation strings)\n[b.tra] parsed (1 translation strings)\n"
                "[a.d] parsed\nAdding FOO to internal list of available DLGs\n"
                "[FOO.DLG] saved\t1 states, 2 trans, 0 strig, 0 ttrig, 0 actions\n"
                "10 characters added to DIALOG.TLK\n[new.tlk] created, 4 string entries\n",
            r.out);
  // Reads the saved table back without a game, which shows that the new texts were appended as #2
  // and #3. The numbers are asked for as 3, 2 but expected in ascending order.
  RunResult shown =
      run_tazel({"--nogame", "--tlkin", "new.tlk", "--string", "3", "--string", "2"}, in_dir(dir));
  EXPECT_NE(std::string::npos, shown.out.find("String #2 is ~Hello~\nString #3 is ~Seven~\n"))
      << shown.out;
}

TEST(DTranslations, AMissingTranslationFailsTheBatchAndSavesNothing) {
  TempDir dir;
  TestGame game = game_with({{"Zero", ""}});
  game.write_to(dir.path().string());
  write_file(dir.file("a.tra"), "@1 = ~Hello~\n");
  // @7 has no binding. The file still parses and FOO is still registered, because references are
  // resolved only after parsing; the failure therefore comes late in the expected output.
  write_file(dir.file("a.d"), "BEGIN foo IF ~~ THEN s SAY @1 IF ~~ THEN REPLY @7 EXIT END\n");
  RunResult r = run_tazel({"a.tra", "a.d", "--tlkout", "new.tlk"}, in_dir(dir));
  EXPECT_EQ(version_line() + loading_lines(game) +
                "[a.tra] parsed (1 translation strings)\n[a.d] parsed\n"
                "Adding FOO to internal list of available DLGs\n"
                "ERROR: No translation provided for @7\nERROR: cannot resolve strings in FOO\n"
                "ERROR: Cannot postprocess FOO\nERROR: problem processing D files: Not_found\n" +
                final_error("Not_found"),
            r.out);
  // Neither the dialogue nor the table named by --tlkout may be left behind, even though @1 could
  // be resolved.
  EXPECT_FALSE(std::filesystem::exists(dir.file("FOO.DLG")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.tlk")));
}

// --traify

struct TraifyCase {
  // Printed when a check fails, to tell which case it was.
  std::string label;
  std::string source;
  // Number given to the first extracted text, passed as --traify#.
  long long first;
  // The source as rewritten, with references in place of its texts.
  std::string output;
  // Expected content of the translation file, its numbers padded to four characters: "@0    =" but
  // "@10   =".
  std::string tra;
};

TEST(Traify, MovesEachDistinctTextIntoTheTraFile) {
  // The empty ~~ literals stay as they are in every case. Quoting style does not make a text
  // distinct, so ~Hi~ and "Hi" share @0. A sound or female text moves into the entry along with
  // the main text, but the space before it remains, hence the two spaces in "@0  END". Replacement
  // goes by the literal and not by its role, so a trigger spelled like a text becomes a reference
  // too. Line endings are kept, as the \r\n case shows.
  const TraifyCase cases[] = {
      {"numbered from 10", "BEGIN foo IF ~~ THEN a SAY ~Hello~ IF ~~ THEN EXIT END\n", 10,
       "BEGIN foo IF ~~ THEN a SAY @10 IF ~~ THEN EXIT END\n", "@10   = ~Hello~\n"},
      {"both quotes, one entry", "BEGIN foo IF ~~ a SAY ~Hi~ IF ~~ REPLY \"Hi\" EXIT END\r\n", 0,
       "BEGIN foo IF ~~ a SAY @0 IF ~~ REPLY @0 EXIT END\r\n", "@0    = ~Hi~\n"},
      {"sound removed", "BEGIN foo IF ~~ a SAY ~Hi~ [HI01] END\n", 0,
       "BEGIN foo IF ~~ a SAY @0  END\n", "@0    = ~Hi~ [HI01]\n"},
      {"female text", "BEGIN foo IF ~~ a SAY ~He said~ ~She said~ END\n", 0,
       "BEGIN foo IF ~~ a SAY @0  END\n", "@0    = ~He said~ ~She said~\n"},
      {"same text, other sound", "BEGIN f IF ~~ a SAY ~A~ [S1] = ~A~ [S2] END\n", 0,
       "BEGIN f IF ~~ a SAY @0  = @0  END\n", "@0    = ~A~ [S1]\n@1    = ~A~ [S2]\n"},
      {"a tilde inside double quotes", "BEGIN f IF ~~ a SAY \"a ~b~ c\" END\n", 0,
       "BEGIN f IF ~~ a SAY @0 END\n", "@0    = \"a ~b~ c\"\n"},
      {"a trigger equal to a text", "BEGIN f IF ~x~ a SAY ~x~ END\n", 0,
       "BEGIN f IF @0 a SAY @0 END\n", "@0    = ~x~\n"},
      // Its inside would also match as a literal between single tildes.
      {"both delimiters", "BEGIN f IF ~~ a SAY ~~~~~a ~\"b\"~ c~~~~~ END\n", 0,
       "BEGIN f IF ~~ a SAY @0 END\n", "@0    = ~~~~~a ~\"b\"~ c~~~~~\n"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so that output left by an earlier one cannot satisfy the
    // checks.
    TempDir dir;
    write_file(dir.file("in.d"), c.source);
    RunResult r = run_tazel(
        {"--nogame", "--traify", "in.d", "--traify#", std::to_string(c.first), "--dout", "out.d"},
        in_dir(dir));
    EXPECT_EQ(0, r.status) << c.label;
    EXPECT_EQ(version_line() + "[in.d] parsed\n" + loaded_line("in.d", c.source), r.out) << c.label;
    EXPECT_EQ(c.output, read_file(dir.file("out.d"))) << c.label;
    // The translation file takes its name from --dout, with the extension replaced by TRA: out.d
    // gives out.TRA.
    EXPECT_EQ(c.tra, read_file(dir.file("out.TRA"))) << c.label;
  }
}

TEST(Traify, ComponentNamesOfAnInstallerScriptBecomeReferences) {
  TempDir dir;
  // The BACKUP and AUTHOR strings must survive unchanged; only the component name and the printed
  // text are extracted. Without --traify# the numbering starts at 0.
  const std::string source = "BACKUP ~b~ AUTHOR ~a~\nBEGIN ~My Mod~\nPRINT ~Done~\n";
  write_file(dir.file("setup.tp2"), source);
  RunResult r = run_tazel({"--nogame", "--traify", "setup.tp2", "--dout", "new.tp2"}, in_dir(dir));
  EXPECT_EQ("BACKUP ~b~ AUTHOR ~a~\nBEGIN @0\nPRINT @1\n", read_file(dir.file("new.tp2")));
  EXPECT_EQ("@0    = ~My Mod~\n@1    = ~Done~\n", read_file(dir.file("new.TRA")));
}

TEST(Traify, OtherKindsAndBadFilesFailTheRun) {
  TempDir dir;
  write_file(dir.file("x.baf"), "IF True() THEN END\n");
  // SAY has no text, so the error falls on END. It has 27 characters before it and is reported as
  // 27-29, so columns on this first line count from 0.
  write_file(dir.file("bad.d"), "BEGIN ~a~ IF ~~ THEN x SAY END\n");
  RunResult baf = run_tazel({"--nogame", "--traify", "x.baf", "--dout", "o.d"}, in_dir(dir));
  EXPECT_EQ(version_line() +
                "ERROR: don't know how to --traify files with extension [BAF]\n"
                "ERROR: problem tra-ifying D file [x.baf]: Failure(\"BAF\")\n" +
                final_error("Failure(\"BAF\")"),
            baf.out);
  RunResult bad = run_tazel({"--nogame", "--traify", "bad.d", "--dout", "o.d"}, in_dir(dir));
  EXPECT_EQ(version_line() +
                "[bad.d] PARSE ERROR at line 1 column 27-29\nNear Text: END\n\tsyntax error\n"
                "ERROR: problem tra-ifying D file [bad.d]: Parsing.Parse_error\n" +
                final_error("Parsing.Parse_error"),
            bad.out);
  // Both runs named the same output, so one check shows that neither created it.
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.d")));
}

TEST(Traify, RunsOnlyWithExactlyOneDoutName) {
  TempDir dir;
  write_file(dir.file("in.d"), "BEGIN a\n");
  // With two --dout names the request is passed over without a message: the version line is the
  // whole output, and in.d is not even reported as parsed.
  RunResult r =
      run_tazel({"--nogame", "--traify", "in.d", "--dout", "x.d", "--dout", "y.d"}, in_dir(dir));
  EXPECT_EQ(version_line(), r.out);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.d")));
}

// --tcmp-from/--tcmp-to

TEST(TraCompare, ListsTheNumbersTheSecondFileLacks) {
  TempDir dir;
  // The repeated @1 counts toward the 4 strings and is listed twice. Numbers come out sorted, 1 1
  // 3, each in a field of 8 characters. @2 is not listed although its text differs, since only
  // numbers are compared.
  write_file(dir.file("a.tra"), "@3 = ~c~ @1 = ~a~ @2 = ~b~ @1 = ~again~\n");
  write_file(dir.file("b.tra"), "@2 = ~other text~\n");
  const std::string a_parsed = "[a.tra] parsed (4 translation strings)\n";
  const std::string b_parsed = "[b.tra] parsed (1 translation strings)\n";
  struct Case {
    std::string from, to, printed;
  };
  const Case cases[] = {
      {"a.tra", "b.tra",
       a_parsed + b_parsed +
           "\nStrings in [a.tra] that are not in [b.tra]:\n       1       1       3\n\n"},
      {"b.tra", "a.tra", b_parsed + a_parsed + "\nAll Strings in [b.tra] are also in [a.tra]\n"},
  };
  // Each direction is a separate run because the comparison is one-sided: b.tra has nothing that
  // a.tra lacks.
  for (const Case& c : cases) {
    RunResult r = run_tazel({"--nogame", "--tcmp-from", c.from, "--tcmp-to", c.to}, in_dir(dir));
    EXPECT_EQ(version_line() + c.printed, r.out) << c.from;
  }
}

TEST(TraCompare, ADirectoryIsComparedFileByFileAndAMissingPairEndsTheWalkSilently) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("from"));
  std::filesystem::create_directories(dir.file("to"));
  for (const char* name : {"x.tra", "y.tra"}) {
    write_file(dir.file("from/"s + name), "@1 = ~a~ @2 = ~b~\n");
    write_file(dir.file("to/"s + name), "@1 = ~a~\n");
  }
  RunResult both = run_tazel({"--nogame", "--tcmp-from", "from", "--tcmp-to", "to"}, in_dir(dir));
  // Each report is searched for on its own, so the test does not depend on the order in which the
  // folder is walked.
  for (const char* name : {"x.tra", "y.tra"}) {
    EXPECT_NE(std::string::npos,
              both.out.find("\nStrings in [from/"s + name + "] that are not in [to/" + name +
                            "]:\n       2\n\n"))
        << both.out;
  }
  // Both partners are removed so that the first pair fails whichever file the walk reaches first.
  std::filesystem::remove(dir.file("to/x.tra"));
  std::filesystem::remove(dir.file("to/y.tra"));
  // The --string request is a probe: its answer can appear only if the run continues after the
  // comparison has stopped.
  RunResult none = run_tazel(
      {"--nogame", "--tcmp-from", "from", "--tcmp-to", "to", "--string", "0"}, in_dir(dir));
  // String 0 lies outside the empty game's table.
  EXPECT_EQ(1, none.status);
  // The first pair fails to open its second file: the walk ends there and the run goes on.
  EXPECT_EQ(std::string::npos, none.out.find("ERROR")) << none.out;
  // This search also covers the "All Strings in" message, so neither outcome of a comparison may
  // be printed.
  EXPECT_EQ(std::string::npos, none.out.find("Strings in")) << none.out;
  EXPECT_NE(std::string::npos, none.out.find("String #0 is <Invalid Strref 0>")) << none.out;
}

}  // namespace
}  // namespace tazel::testing
