/*
 * Runs the installer's file actions, checks, messages and predicates on a small game in a
 * temporary directory, and compares console, log, failure and files on disk with what is expected.
 * A test writes its inputs, passes an action through run or capture, which turn a thrown error
 * into text, and then looks at the directory. Message texts are compared word for word, so a
 * change of wording fails here. PredicateTest builds on FileActionTest and adds files for the
 * predicates.
 */
#include "install/file_actions.h"

#include <functional>

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

using fixtures::local;
using fixtures::predicate;
using fixtures::Printed;
using Names = std::set<std::string>;

// A game with one archived item and one string; the mod's files are under mymod/.
class FileActionTest : public fixtures::InstallTest {
 protected:
  // The base SetUp drops cached listings and opens the log, so it comes before the game is loaded.
  // The readme makes override exist as a directory, which is why names_in("override") lists it
  // even when nothing was copied.
  void SetUp() override {
    InstallTest::SetUp();
    testing::TestGame test_game;
    test_game.resources = {{"SWORD", 1005, "archived sword"}};
    test_game.strings = {{"Zero", ""}};
    load(test_game);
    write("override/readme", "keeps the directory");
    write("mymod/a.itm", "Hello world");
  }
  tp::COPY copy(std::vector<std::pair<std::string, std::string>> files,
                std::vector<TpPatch> patches = {}, std::vector<CopyCondition> conditions = {}) {
    return tp::COPY{false, std::move(files), std::move(patches), std::move(conditions)};
  }
  // A failure of run_copy ends up in Printed::error and does not leave this method, so a test has
  // to check that field even when it expects success.
  Printed run(const tp::COPY& action) {
    return capture([&] { run_copy(context, action); });
  }
};

TEST_F(FileActionTest, CopiesToAFileOrIntoADirectory) {
  // override is a directory, so the first copy keeps the name a.itm inside it; override/b.itm is
  // no directory and becomes the file itself.
  const Printed printed =
      run(copy({{"mymod/a.itm", "override"}, {"mymod/a.itm", "override/b.itm"}}));
  EXPECT_EQ("", printed.error);
  EXPECT_EQ("Copying 2 file(s) ...\n", printed.console);
  EXPECT_EQ(
      "Copying 2 file(s) ...\n"
      "[mymod/a.itm] loaded, 11 bytes\n"
      "Copied [mymod/a.itm] to [override/a.itm]\n"
      "[mymod/a.itm] loaded, 11 bytes\n"
      "Copied [mymod/a.itm] to [override/b.itm]\n",
      printed.log);
  EXPECT_EQ("Hello world", read("override/a.itm"));
  EXPECT_EQ("Hello world", read("override/b.itm"));
}

TEST_F(FileActionTest, PathsAreFoundWhateverTheirCaseAndSeparators) {
  write("override/A.itm", "old");
  // The copy must replace the A.itm already there: on a case-sensitive file system a second file
  // A.ITM would show up in names_in. The message keeps the spelling of the request.
  const Printed printed = run(copy({{"MYMOD\\A.ITM", "Override"}}));
  EXPECT_EQ("", printed.error);
  EXPECT_TRUE(printed.log.ends_with("Copied [MYMOD\\A.ITM] to [Override/A.ITM]\n")) << printed.log;
  EXPECT_EQ((Names{"A.itm", "readme"}), names_in("override"));
  EXPECT_EQ("Hello world", read("override/A.itm"));
}

TEST_F(FileActionTest, ADirectorySourceCopiesTheFilesDirectlyInside) {
  write("mymod/items/x.itm", "x");
  write("mymod/items/y.itm", "yy");
  // One level down, so it must be neither copied nor flattened into override.
  write("mymod/items/sub/z.itm", "z");
  const Printed printed = run(copy({{"mymod/items", "override"}}));
  EXPECT_EQ("", printed.error);
  EXPECT_EQ((Names{"readme", "x.itm", "y.itm"}), names_in("override"));
  EXPECT_EQ("yy", read("override/y.itm"));
  EXPECT_NE(std::string::npos,
            printed.log.find("Copied [mymod/items/x.itm] to [override/x.itm]\n"));
}

TEST_F(FileActionTest, AFailingConditionSkipsOnlyThatFile) {
  write("mymod/other.itm", "Goodbye");
  struct Case {
    std::vector<CopyCondition> conditions;
    std::string note;  // why mymod/a.itm is not copied; empty when it is
  };
  // Conditions are tried on each file by itself: UNLESS{"bye"} copies a.itm but skips other.itm,
  // whose text Goodbye ends in bye. The search heeds case, as World shows. When two conditions
  // fail, as in the last case, the note names the first.
  const Case cases[] = {
      {{tp::IF{"world"}}, ""},
      {{tp::IF{"World"}}, "because it does NOT contain [World]"},
      {{tp::UNLESS{"Hello"}}, "because it DOES contain [Hello]"},
      {{tp::UNLESS{"bye"}}, ""},
      {{tp::IF_SIZE_IS{11}}, ""},
      {{tp::IF_SIZE_IS{12}}, "because size is 11, NOT 12"},
      {{tp::IF{""}, tp::UNLESS{"xyz"}, tp::IF_SIZE_IS{11}}, ""},
      {{tp::IF{"nothing"}, tp::UNLESS{"Hello"}}, "because it does NOT contain [nothing]"},
  };
  for (const Case& c : cases) {
    // Copies left from the previous round would pass for results of this one. They are removed
    // behind the program's back, so the cached listings must go too.
    std::filesystem::remove(dir.file("override/a.itm"));
    std::filesystem::remove(dir.file("override/other.itm"));
    forget_directory_listings();
    const Printed printed =
        run(copy({{"mymod/other.itm", "override"}, {"mymod/a.itm", "override"}}, {}, c.conditions));
    EXPECT_EQ("", printed.error);
    const bool other_copied = exists("override/other.itm");
    const std::string skipped_other = "Not copying [mymod/other.itm] to [override] because ";
    // The outcome for other.itm varies by case, so the check is that it was either copied or
    // reported as skipped.
    EXPECT_EQ(other_copied, printed.log.find(skipped_other) == std::string::npos);
    if (c.note.empty()) {
      EXPECT_EQ("Hello world", read("override/a.itm")) << c.conditions.size();
      EXPECT_EQ(std::string::npos, printed.log.find("Not copying [mymod/a.itm]"));
    } else {
      EXPECT_FALSE(exists("override/a.itm")) << c.note;
      EXPECT_NE(std::string::npos,
                printed.log.find("Not copying [mymod/a.itm] to [override] " + c.note + "\n"))
          << printed.log;
    }
    EXPECT_EQ("Copying 2 file(s) ...\n", printed.console);
  }
}

TEST_F(FileActionTest, ConditionsSeeTheFileBeforeItsPatches) {
  // Conditions tried after the patches would both fail: the size goes from 11 to 12 with the
  // inserted byte and to 10 with the shorter word, and world is gone.
  const Printed printed = run(copy({{"mymod/a.itm", "override"}},
                                   {tp::INSERT_BYTES{0, 1}, tp::REPLACE_TEXTUALLY{"world", "you"}},
                                   {tp::IF_SIZE_IS{11}, tp::IF{"world"}}));
  EXPECT_EQ("", printed.error);
  // The length is given because a plain C string would end at the leading zero byte: that byte and
  // the nine of "Hello you" make 10.
  EXPECT_EQ(std::string("\0Hello you", 10), read("override/a.itm"));
}

TEST_F(FileActionTest, CopyExistingReadsTheGameResource) {
  write("override/shield.itm", "loose shield");
  game.settings.allowed_missing = {"GONE.ITM"};
  // The sword comes from the archive, the shield from the loose file in override. WRITE_ASCII
  // overwrites four bytes at offset 0 and keeps the length, so "loose shield" becomes "ARCHe
  // shield".
  const Printed printed =
      run(tp::COPY{true,
                   {{"sword.itm", "override"}, {"SHIELD.ITM", "mymod/shield.itm"}},
                   {tp::WRITE_ASCII{"0", "ARCH"}},
                   {}});
  EXPECT_EQ("", printed.error);
  EXPECT_EQ("ARCHived sword", read("override/sword.itm"));
  EXPECT_EQ("ARCHe shield", read("mymod/shield.itm"));
  // Allowed to miss: an empty file, unless a condition says otherwise.
  const Printed gone = run(tp::COPY{true, {{"GONE.ITM", "override"}}, {}, {}});
  EXPECT_EQ("", gone.error);
  EXPECT_EQ("", read("override/GONE.ITM"));
  EXPECT_EQ("Copying 1 file(s) ...\nCopied [GONE.ITM] to [override/GONE.ITM]\n", gone.log);
  // Without the removal the last check would find the empty file just copied. Empty content does
  // not contain x, so the condition now skips the file without a failure.
  std::filesystem::remove(dir.file("override/GONE.ITM"));
  forget_directory_listings();
  EXPECT_EQ("", run(tp::COPY{true, {{"GONE.ITM", "override"}}, {}, {tp::IF{"x"}}}).error);
  EXPECT_FALSE(exists("override/GONE.ITM"));
}

TEST_F(FileActionTest, CopyExistingOfAResourceTheGameLacksFails) {
  const Printed printed = run(tp::COPY{true, {{"NOPE.ITM", "override"}}, {}, {}});
  EXPECT_EQ("Failure(\"resource NOPE.ITM not found\")", printed.error);
  EXPECT_EQ((Names{"readme"}), names_in("override"));
}

TEST_F(FileActionTest, AFailingPatchIsReportedAndNothingIsWritten) {
  write("mymod/b.itm", "short");
  // Four bytes from offset 6 end at 10, which fits the 11 bytes of a.itm but not the 5 of b.itm.
  // The files are handled in turn, so a.itm is already written when b.itm fails, and it stays.
  const Printed printed = run(
      copy({{"mymod/a.itm", "override"}, {"mymod/b.itm", "override"}}, {tp::WRITE_LONG{"6", "1"}}));
  EXPECT_EQ("Failure(\"WRITE_LONG: 4 byte(s) at offset 6 do not fit in 5 bytes\")", printed.error);
  EXPECT_EQ(
      "Copying 2 file(s) ...\n"
      "ERROR: [mymod/b.itm] -> [override] Patching Failed (COPY) (Failure(\"WRITE_LONG: 4 byte(s) "
      "at offset 6 do not fit in 5 bytes\"))\n",
      printed.console);
  EXPECT_EQ((Names{"a.itm", "readme"}), names_in("override"));
}

TEST_F(FileActionTest, AMissingSourceFails) {
  const Printed printed = run(copy({{"mymod/none.itm", "override"}}));
  EXPECT_EQ("Sys_error(ENOENT, \"mymod/none.itm: No such file or directory\")", printed.error);
  EXPECT_EQ("Copying 1 file(s) ...\nERROR: error loading [mymod/none.itm]\n", printed.console);
}

TEST_F(FileActionTest, MkdirCreatesWhatItCanAndPassesOverTheRest) {
  const Printed printed = capture([&] {
    // Three of the five are passed over without a failure: override exists, none/sub lacks its
    // parent, and mymod/A.ITM/x would lie below a file. The count printed is of the names given,
    // not of the directories made.
    run_mkdir({{"OVERRIDE/new", "override", "none/sub", "mymod/A.ITM/x", "top"}});
  });
  EXPECT_EQ("", printed.error);
  EXPECT_EQ("Creating 5 directories\n", printed.console);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("override/new")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("top")));
  EXPECT_FALSE(exists("none"));
}

// Checks, messages and FAIL

TEST_F(FileActionTest, ChecksAndMessagesPrintAndFailAsTheyShould) {
  write("present", "abc");
  write("empty", "");
  const TlkString message = local("Read the readme");
  // The returned lambda runs after this one has ended, so it holds its own copy of file; message
  // lives as long as the test and is held by reference.
  auto require = [&](std::string file) {
    return [this, &message, file] { run_require_file(context, {file, message}); };
  };
  auto forbid = [&](std::string file) {
    return [this, &message, file] { run_forbid_file(context, {file, message}); };
  };
  struct Case {
    std::function<void()> action;
    std::string console;
    std::string error;
    // Text expected in the log alone, after what the console shows.
    std::string noted = "";
  };
  // An empty file counts as absent in both checks: require fails on it and forbid lets it pass.
  // TlkIndex{0} prints the string Zero that SetUp put into the game.
  const Case cases[] = {
      {require("present"), "Checking for required files ...\n", "", "[present] 3 bytes"},
      {require("PRESENT"), "Checking for required files ...\n", "", "[PRESENT] 3 bytes"},
      {require("empty"), "Checking for required files ...\n[empty] not found\n\nRead the readme\n",
       "Failure(\"empty\")"},
      {require("missing"),
       "Checking for required files ...\n[missing] not found\n\nRead the readme\n",
       "Failure(\"missing\")"},
      {forbid("present"),
       "Checking for forbidden files ...\n[present] found: 3 bytes\n\nRead the readme\n",
       "Failure(\"present\")"},
      {forbid("empty"), "Checking for forbidden files ...\n", "",
       "[empty] not found (as desired)\n"},
      {[&] { run_fail(context, {local("Stop here")}); }, "FAILURE:\nStop here\n",
       "Failure(\"Stop here\")"},
      {[&] { run_print(context, {local("Hello")}); }, "\nHello\n", ""},
      {[&] { run_print(context, {TlkIndex{0}}); }, "\n~Zero~\n", ""},
      {[&] { run_print(context, {TransString{3}}); }, "ERROR: No translation provided for @3\n",
       "Not_found"},
  };
  for (const Case& c : cases) {
    const Printed printed = capture(c.action);
    EXPECT_EQ(c.console, printed.console);
    EXPECT_EQ(c.error, printed.error) << c.console;
    EXPECT_EQ(c.console + c.noted, printed.log);
  }
}

// ACTION_IF

class PredicateTest : public FileActionTest {
 protected:
  // The base SetUp comes first because loading replaces the whole game, and with it a setting made
  // earlier.
  void SetUp() override {
    FileActionTest::SetUp();
    write("present", "abc SWORD");
    write("empty", "");
    write("override/shield.itm", "loose");
    game.settings.allowed_missing = {"GONE.ITM"};
  }
  bool evaluate(const TpPredicatePtr& p) { return evaluate_predicate(context, *p); }
};

TEST_F(PredicateTest, FilePredicates) {
  // FILE_EXISTS gives false for an empty file and for a directory. FILE_SIZE takes a missing file
  // as size 0. FILE_CONTAINS matches a regular expression and ignores case, so ^abc s.*d$ fits
  // "abc SWORD".
  const std::pair<TpPredicatePtr, bool> cases[] = {
      {predicate(tp::FILE_EXISTS{"present"}), true},
      {predicate(tp::FILE_EXISTS{"Present"}), true},
      {predicate(tp::FILE_EXISTS{"empty"}), false},
      {predicate(tp::FILE_EXISTS{"missing"}), false},
      {predicate(tp::FILE_EXISTS{"override"}), false},
      {predicate(tp::FILE_EXISTS_IN_GAME{"sword.itm"}), true},
      {predicate(tp::FILE_EXISTS_IN_GAME{"shield.itm"}), true},
      {predicate(tp::FILE_EXISTS_IN_GAME{"GONE.ITM"}), true},
      {predicate(tp::FILE_EXISTS_IN_GAME{"nope.itm"}), false},
      {predicate(tp::FILE_SIZE{"present", 9}), true},
      {predicate(tp::FILE_SIZE{"present", 8}), false},
      {predicate(tp::FILE_SIZE{"missing", 0}), true},
      {predicate(tp::FILE_CONTAINS{"present", "sword"}), true},
      {predicate(tp::FILE_CONTAINS{"PRESENT", "^abc s.*d$"}), true},
      {predicate(tp::FILE_CONTAINS{"present", "shield"}), false},
  };
  for (const auto& [p, value] : cases) {
    // Starts as the wrong answer, so an evaluation that fails before the assignment cannot match.
    bool result = !value;
    EXPECT_EQ("", capture([&] { result = evaluate(p); }).error);
    EXPECT_EQ(value, result) << p->value.index();
  }
}

// A resource the game lists but cannot read is no missing resource: the check fails.
TEST_F(PredicateTest, AResourceThatCannotBeReadIsNotTakenForMissing) {
  // The loaded game still lists sword.itm, but its archive is now broken. nope.itm is not listed,
  // so its check below ends without an error.
  write("data/Default.bif", "broken");
  const Printed printed =
      capture([&] { evaluate(predicate(tp::FILE_EXISTS_IN_GAME{"sword.itm"})); });
  EXPECT_NE("", printed.error);
  EXPECT_TRUE(printed.console.find("ERROR: BIFF [") != std::string::npos) << printed.console;
  EXPECT_EQ("", capture([&] { evaluate(predicate(tp::FILE_EXISTS_IN_GAME{"nope.itm"})); }).error);
}

TEST_F(PredicateTest, AndOrNotLookOnlyAsFarAsTheyNeed) {
  const TpPredicatePtr yes = predicate(tp::FILE_EXISTS{"present"});
  const TpPredicatePtr no = predicate(tp::FILE_EXISTS{"missing"});
  // FILE_CONTAINS fails on a missing file where FILE_EXISTS gives false. A case that holds this
  // operand and still returns a value shows that it was not evaluated.
  const TpPredicatePtr unreadable = predicate(tp::FILE_CONTAINS{"missing", "x"});
  const std::pair<TpPredicatePtr, bool> cases[] = {
      {predicate(tp::AND{yes, yes}), true},
      {predicate(tp::AND{yes, no}), false},
      {predicate(tp::AND{no, unreadable}), false},
      {predicate(tp::OR{no, yes}), true},
      {predicate(tp::OR{no, no}), false},
      {predicate(tp::OR{yes, unreadable}), true},
      {predicate(tp::NOT{no}), true},
      {predicate(tp::NOT{predicate(tp::OR{no, yes})}), false},
  };
  for (const auto& [p, value] : cases) EXPECT_EQ(value, evaluate(p)) << p->value.index();
  // Here the first operand does not settle the answer, so the second is evaluated and its failure
  // comes out.
  for (const TpPredicatePtr& failing :
       {unreadable, predicate(tp::AND{yes, unreadable}), predicate(tp::OR{no, unreadable})}) {
    const Printed printed = capture([&] { evaluate(failing); });
    EXPECT_EQ("Sys_error(ENOENT, \"missing: No such file or directory\")", printed.error);
    EXPECT_EQ("ERROR: error loading [missing]\n", printed.console);
  }
}

TEST_F(PredicateTest, ActionIfNotesTheValueAndRunsOneList) {
  const std::vector<TpAction> then_actions = {TpAction{tp::PRINT{local("then")}}};
  const std::vector<TpAction> else_actions = {TpAction{tp::PRINT{local("else")}}};
  for (const auto& [file, expected] :
       {std::pair{"present", "then"}, std::pair{"missing", "else"}}) {
    const tp::ACTION_IF action{predicate(tp::FILE_EXISTS{file}), then_actions, else_actions};
    std::vector<std::string> ran;
    const Printed printed = capture([&] {
      // The callback takes the place of the runner of action lists: it records the text of each
      // PRINT and prints nothing, so the console stays empty. One recorded text shows that the
      // other list was left alone.
      run_action_if(context, action, [&](const std::vector<TpAction>& actions) {
        for (const TpAction& a : actions)
          ran.emplace_back(std::get<LocalString>(std::get<tp::PRINT>(a.value).message).male_text());
      });
    });
    EXPECT_EQ(std::vector<std::string>{expected}, ran);
    EXPECT_EQ("", printed.console);
    // file is a const char*, so one side is made a std::string to compare the texts and not the
    // pointers.
    EXPECT_EQ(std::string("IF evaluates to ") +
                  (file == std::string("present") ? "true" : "false") + "\n",
              printed.log);
  }
}

}  // namespace
}  // namespace tazel
