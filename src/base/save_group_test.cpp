/*
 * Tests the saving of several files as one unit: contents are staged in temporaries beside their
 * targets, a commit renames them into place, and a journal lets a later run finish a commit that
 * was cut off. The fixture starts with a dialog.tlk holding "old table", and many tests compare
 * the whole set of names in the folder, so that a left-over temporary fails them just as wrong
 * contents do. The journal tests build the remains of an ended run by hand, call
 * finish_interrupted_saves and check what was renamed, refused and printed.
 */
#include "base/save_group.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <set>

#include "base/bytes.h"
#include "base/error.h"
#include "base/platform.h"
#include "support/random.h"
#include "support/runner.h"

namespace tazel {
namespace {

using namespace std::string_literals;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Lists the folder itself, not its subfolders. Names beginning with a dot are included, so
// temporaries and journals show up in the comparisons, and the set makes the order of the
// directory irrelevant.
std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

// Takes one save through all the steps it needs before a commit. Tests that want an unfinished
// save call stage themselves and keep the channel open.
void stage_text(SaveGroup& group, const std::string& path, const std::string& text,
                SaveRank rank = SaveRank::Other) {
  auto out = group.stage(path, WriteMode::Binary, rank);
  out->write(text);
  // Closing marks the text as complete; a commit with a channel still open throws.
  out->close();
}

// Uses stat, so a link reports the mode of the file it leads to. The mask drops the file type:
// 0100640 becomes 0640.
mode_t mode_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(0, ::stat(path.c_str(), &info));
  return info.st_mode & 07777;
}

class SaveGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the first save of the test, so that it does not start from what an earlier test
    // left in the process. Loops that make a folder per round call it again themselves.
    reset_save_state();
    write_file(dir.file("dialog.tlk"), "old table");
  }
  // GoogleTest builds a new fixture object for each test, so each gets a folder of its own.
  TempDir dir;
};

TEST_F(SaveGroupTest, NothingChangesBeforeCommitAndEverythingAfter) {
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "new table", SaveRank::StringTable);
  stage_text(group, dir.file("NEW.DLG"), "dialogue");
  // Both channels are closed by now, yet the target is still old and the new name does not exist:
  // the contents wait in temporaries until the commit.
  EXPECT_EQ("old table", read_file(dir.file("dialog.tlk")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("NEW.DLG")));
  group.commit();
  EXPECT_TRUE(group.empty());
  EXPECT_EQ("new table", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ("dialogue", read_file(dir.file("NEW.DLG")));
  // The exact set also shows that the commit left no temporary behind.
  EXPECT_EQ((std::set<std::string>{"dialog.tlk", "NEW.DLG"}), names_in(dir));
}

TEST_F(SaveGroupTest, UncommittedGroupLeavesOnlyTheOldFiles) {
  {
    SaveGroup group;
    stage_text(group, dir.file("dialog.tlk"), "new table");
    // Declared after the group, so at the end of the block the channel is destroyed first and the
    // group second, with one finished and one unfinished save in it.
    auto unfinished = group.stage(dir.file("NEW.DLG"), WriteMode::Binary);
    unfinished->write("half");
  }
  EXPECT_EQ("old table", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ(std::set<std::string>{"dialog.tlk"}, names_in(dir));
}

TEST_F(SaveGroupTest, UnclosedChannelFailsTheCommitWithoutReplacingAnything) {
  SaveGroup group;
  stage_text(group, dir.file("A.DLG"), "a");
  // One save is complete and this one is not. The commit has to fail as a whole, so the finished
  // A.DLG must not appear either.
  auto open = group.stage(dir.file("dialog.tlk"), WriteMode::Binary);
  open->write("new");
  try {
    group.commit();
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("Failure(\"[" + dir.file("dialog.tlk") + "] was not written to its end\")",
              e.describe());
  }
#ifdef _WIN32
  // Windows removes a file that is still open once it is closed.
  open.reset();
#endif
  EXPECT_EQ(std::set<std::string>{"dialog.tlk"}, names_in(dir));
  EXPECT_EQ("old table", read_file(dir.file("dialog.tlk")));
}

TEST_F(SaveGroupTest, FailedRenameGivesTheRenamedFilesTheirOldContentsBack) {
  write_file(dir.file("A.DLG"), "old a");
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "new table", SaveRank::StringTable);
  stage_text(group, dir.file("A.DLG"), "new a");
  // B.DLG has no old contents, unlike the two before it, so undoing its rename means removing it
  // again.
  stage_text(group, dir.file("B.DLG"), "new b");
  stage_text(group, dir.file("C.DLG"), "new c");
  // A folder now in the way of C makes its rename fail after the others were done.
  std::filesystem::create_directory(dir.file("C.DLG"));
  try {
    group.commit();
    FAIL();
  } catch (const SystemError& e) {
    // Renaming a file onto a directory gives EISDIR; the original error must come through after
    // the others have been undone.
    EXPECT_EQ(EISDIR, e.code());
  }
  EXPECT_EQ("old table", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ("old a", read_file(dir.file("A.DLG")));
  // C.DLG in this set is the folder made above. B.DLG is absent because it did not exist before
  // the commit.
  EXPECT_EQ((std::set<std::string>{"dialog.tlk", "A.DLG", "C.DLG"}), names_in(dir));
}

// More files than the group keeps waiting for their flush: the earlier ones are flushed on
// the way, and every file is put in place.
TEST_F(SaveGroupTest, ManyFilesAreAllPutInPlace) {
  SaveGroup group;
  std::set<std::string> expected = {"dialog.tlk"};
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(i) + ".D";
    stage_text(group, dir.file(name), "text " + std::to_string(i));
    expected.insert(name);
  }
  // Even the first of the 300 saves must still be out of sight: an early flush may not turn into
  // an early rename.
  EXPECT_FALSE(std::filesystem::exists(dir.file("F0.D")));
  group.commit();
  EXPECT_EQ(expected, names_in(dir));
  EXPECT_EQ("text 0", read_file(dir.file("F0.D")));
  EXPECT_EQ("text 299", read_file(dir.file("F299.D")));
}

TEST_F(SaveGroupTest, DroppingTheUnfinishedSavesCommitsTheOthers) {
  write_file(dir.file("B.D"), "old b");
  SaveGroup group;
  stage_text(group, dir.file("A.D"), "new a");
  auto open = group.stage(dir.file("B.D"), WriteMode::Binary);
  open->write("half");
  stage_text(group, dir.file("C.D"), "new c");
  // Must come before the commit, which would otherwise throw because B.D is still open. It gives
  // up B.D alone, so the finished saves staged before and after it still go through.
  group.drop_unfinished();
  group.commit();
  EXPECT_EQ("new a", read_file(dir.file("A.D")));
  EXPECT_EQ("old b", read_file(dir.file("B.D")));
  EXPECT_EQ("new c", read_file(dir.file("C.D")));
#ifdef _WIN32
  // Windows removes a file that is still open once it is closed.
  open.reset();
#endif
  EXPECT_EQ((std::set<std::string>{"dialog.tlk", "A.D", "B.D", "C.D"}), names_in(dir));
}

// A replacement whose flush is left for later is in place at once; the flush comes when
// asked for, for every file handed over, more than are kept open at a time too.
TEST_F(SaveGroupTest, ReplacementsLeavingTheirFlushAreInPlaceAtOnce) {
  LaterFlushes later;
  for (int i = 0; i < 200; ++i) {
    // Round 0 replaces the existing dialog.tlk and rounds 1 to 199 add new files, which is why
    // exactly 200 names are expected at the end.
    const std::string name = i == 0 ? "dialog.tlk" : "F" + std::to_string(i) + ".ITM";
    auto out = open_replacement(dir.file(name), WriteMode::Binary, later);
    out->write("new " + std::to_string(i));
    out->close();
    // Read before the flush is asked for: the new contents must be visible as soon as the channel
    // is closed.
    EXPECT_EQ("new " + std::to_string(i), read_file(dir.file(name)));
  }
  // Windows cannot replace a file held open: there each is flushed and closed at once.
  EXPECT_EQ(open_files_can_be_replaced(), !later.empty());
  later.flush();
  EXPECT_TRUE(later.empty());
  EXPECT_EQ(200u, names_in(dir).size());
  EXPECT_EQ("new 199", read_file(dir.file("F199.ITM")));
}

TEST_F(SaveGroupTest, StagingATargetAgainDropsTheEarlierSave) {
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "first");
  // The same target in another letter case. It must count as a second save of dialog.tlk, so one
  // file remains, under its old spelling and with the later text.
  stage_text(group, dir.file("DIALOG.TLK"), "second");
  group.commit();
  EXPECT_EQ("second", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ(std::set<std::string>{"dialog.tlk"}, names_in(dir));
}

TEST_F(SaveGroupTest, LinkIsFollowedAndKeptAndPermissionBitsStay) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test body, so nothing below it runs on Windows.
  GTEST_SKIP() << "links and permission bits are POSIX's";
#endif
  std::filesystem::create_directory(dir.file("real"));
  write_file(dir.file("real/table.tlk"), "old");
  ASSERT_EQ(0, ::chmod(dir.file("real/table.tlk").c_str(), 0640));
  // The link text is relative and is resolved from the folder of the link, so it leads to
  // real/table.tlk. A rename onto the link itself would turn it into a plain file, which the
  // is_symlink check below would catch.
  std::filesystem::create_symlink("real/table.tlk", dir.file("link.tlk"));
  SaveGroup group;
  stage_text(group, dir.file("link.tlk"), "new");
  stage_text(group, dir.file("fresh.tlk"), "fresh");
  group.commit();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.tlk")));
  EXPECT_EQ("new", read_file(dir.file("real/table.tlk")));
  EXPECT_EQ(0640u, mode_of(dir.file("real/table.tlk")));
  // The mask can be read only by setting it, so it is set to 0 and put back at once. A new file
  // should get the mode of any ordinary one: with a mask of 022, 0666 becomes 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(0666u & ~mask, mode_of(dir.file("fresh.tlk")));
}

#ifndef _WIN32
TEST_F(SaveGroupTest, SuperuserKeepsTheOwnerOfTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give files away";
  // A temporary made by the superuser belongs to user 0, so the owner has to be carried over to it
  // explicitly. The id used here need only differ from 0.
  ASSERT_EQ(0, ::chown(dir.file("dialog.tlk").c_str(), 65534, 65534));
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "new");
  group.commit();
  struct stat info;
  ASSERT_EQ(0, ::stat(dir.file("dialog.tlk").c_str(), &info));
  EXPECT_EQ(65534u, info.st_uid);
  EXPECT_EQ(65534u, info.st_gid);
}
#endif

// A copy put back keeps its own name: the file becomes a second name of it, with its bits,
// and putting it back again changes nothing.
TEST_F(SaveGroupTest, CopyIsPutBackUnderASecondNameAndStays) {
  write_file(dir.file("game.itm"), "modded");
  write_file(dir.file("copy.itm"), "original");
  ::chmod(dir.file("copy.itm").c_str(), 0440);
  const std::set<std::string> before = names_in(dir);
  // The first round replaces the modded file; the second finds both names already leading to the
  // same file and must succeed without leaving an extra name.
  for (int round = 0; round < 2; ++round) {
    put_back_copy(dir.file("copy.itm"), dir.file("game.itm"));
    EXPECT_EQ("original", read_file(dir.file("game.itm")));
    EXPECT_EQ("original", read_file(dir.file("copy.itm")));
#ifndef _WIN32
    EXPECT_EQ(0440u, mode_of(dir.file("game.itm")));
#endif
    // Holds when both names lead to one and the same file; equal contents in two separate files
    // would not be enough.
    EXPECT_TRUE(std::filesystem::equivalent(dir.file("game.itm"), dir.file("copy.itm")));
    EXPECT_EQ(before, names_in(dir));
  }
  EXPECT_THROW(put_back_copy(dir.file("missing.itm"), dir.file("game.itm")), SystemError);
}

TEST_F(SaveGroupTest, CopyIsSavedWithTheOriginalsPermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits";
#endif
  // The mode set next, 0604, is one that a usual mask does not produce (022 gives 0644), so a
  // match means that the bits were copied.
  write_file(dir.file("game.itm"), "original");
  ::chmod(dir.file("game.itm").c_str(), 0604);
  save_copy(dir.file("game.itm"), dir.file("copy.itm"));
  EXPECT_EQ("original", read_file(dir.file("copy.itm")));
  EXPECT_EQ(0604u, mode_of(dir.file("copy.itm")));
}

TEST_F(SaveGroupTest, DirectoryInThePlaceOfTheFileFailsAtOnce) {
  std::filesystem::create_directory(dir.file("out.tlk"));
  SaveGroup group;
  try {
    // The error has to come from stage itself, before anything is written; no commit is made here.
    group.stage(dir.file("out.tlk"), WriteMode::Binary);
    FAIL();
  } catch (const SystemError& e) {
    EXPECT_EQ("Sys_error(EISDIR, \"" + dir.file("out.tlk") + ": Is a directory\")", e.describe());
  }
}

// The id of a process that is not running: none that Linux (below 2^22) or Windows hands
// out here.
int ended_process() {
  constexpr int k_unused_id = 999999936;
  // Checked at each call, so that an id in use fails here rather than as a puzzling result in a
  // test that relies on it.
  EXPECT_FALSE(process_is_running(k_unused_id));
  return k_unused_id;
}

TEST_F(SaveGroupTest, TemporariesOfEndedRunsAreRemovedThoseOfRunningOnesStay) {
  const std::string stray = ".dialog.tlk.tazel-" + std::to_string(ended_process()) + "-a1b2c3";
  const std::string running = ".X.DLG.tazel-" + std::to_string(current_process_id()) + "-a1b2c3";
  // The part where the process id belongs, "1x", is not a number, so the file is not a temporary
  // of any run and must stay.
  const std::string lookalike = ".X.DLG.tazel-1x-a1b2c3";
  for (const auto& name : {stray, running, lookalike}) write_file(dir.file(name), "left");
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "new");
  group.commit();
  EXPECT_EQ((std::set<std::string>{"dialog.tlk", running, lookalike}), names_in(dir));
}

// Writes a text with its length in bytes in front, the newline not counted: "X.DLG" becomes
// "5:X.DLG" and a newline. With the length known, a name may itself contain colons or newlines.
std::string netstring(const std::string& text) {
  return std::to_string(text.size()) + ":" + text + "\n";
}

// Whether the tests can make symbolic links (the Windows build cannot).
#ifdef _WIN32
constexpr bool k_links = false;
#else
// Being a constant and not a macro, it leaves the code for links compiled on both platforms.
constexpr bool k_links = true;
#endif

// A game folder in which a run of `pid` was killed during a commit: its temporaries, a file
// and a link beside them, and a folder beside the game with a decoy and a payload named as
// that run's temporaries would be.
struct KilledCommit {
  explicit KilledCommit(const TempDir& dir) : dir(dir), pid(std::to_string(ended_process())) {
    write_file(game("X.DLG"), "old x");
    write_file(game(".X.DLG.tazel-" + pid + "-a1b2c3"), "new x");
    write_file(game("override/Y.ITM"), "old y");
    write_file(game("override/.Y.ITM.tazel-" + pid + "-b2c3d4"), "new y");
    write_file(dir.file("elsewhere/victim"), "victim");
    write_file(dir.file("elsewhere/.victim.tazel-" + pid + "-c3d4e5"), "payload");
    if (!k_links) return;
    std::filesystem::create_symlink("../elsewhere", game("lnk"));
    // A link named like a temporary of X.DLG but leading to the payload outside. Renaming it would
    // make X.DLG read as the payload.
    std::filesystem::create_symlink("../elsewhere/.victim.tazel-" + pid + "-c3d4e5",
                                    game(".X.DLG.tazel-" + pid + "-d4e5f6"));
  }
  // Without an argument this is the game folder itself, with no slash at its end.
  std::string game(const std::string& relative = "") const {
    return dir.file("game") + (relative.empty() ? "" : "/" + relative);
  }
  // Finishes the saves with a journal of these renames and says what it printed.
  std::string finish(const std::string& header,
                     const std::vector<std::pair<std::string, std::string>>& renames) const {
    // The journal is a header, then the temporary and the target of each rename, then END. For a
    // pid of 7 one rename reads "21:.X.DLG.tazel-7-a1b2c3" and "5:X.DLG", each on its own line.
    std::string text = header;
    for (const auto& [temporary, target] : renames)
      text += netstring(temporary) + netstring(target);
    write_file(game(".tazel-commit-" + pid + "-e5f6a7"), text + "END\n");
    ::testing::internal::CaptureStdout();
    // The result is 1 whether the renames are done or refused, so it does not count renames. The
    // journal must be gone either way, or the next run would meet it again.
    EXPECT_EQ(1, finish_interrupted_saves(game()));
    EXPECT_FALSE(std::filesystem::exists(game(".tazel-commit-" + pid + "-e5f6a7")));
    return ::testing::internal::GetCapturedStdout();
  }

  // A reference, so the folder must outlive this object; the tests declare it first.
  const TempDir& dir;
  const std::string pid;
};

TEST_F(SaveGroupTest, JournalRenamesOnlyTheTemporariesOfItsRunBesideTheirTargetsInItsFolder) {
  struct Case {
    std::string temporary, target;
    bool done;  // renamed: X.DLG or override/Y.ITM is new; refused: all stays old
  };
  // PID and ABSOLUTE are filled in below. The accepted rows show that "./" and "//" do no harm.
  // The refused ones have an absolute path, a climb through ".." with either slash, a way through
  // a link, a target in another folder or of another name, another run's id, a suffix of five
  // characters, a folder as target, a link as temporary, or empty names.
  const std::vector<Case> cases = {
      {".X.DLG.tazel-PID-a1b2c3", "X.DLG", true},
      {"override/.Y.ITM.tazel-PID-b2c3d4", "override/Y.ITM", true},
      {"./override/.Y.ITM.tazel-PID-b2c3d4", "override//Y.ITM", true},
      {".X.DLG.tazel-PID-a1b2c3", "ABSOLUTE/X.DLG", false},
      {"ABSOLUTE/elsewhere/.victim.tazel-PID-c3d4e5", "ABSOLUTE/elsewhere/victim", false},
      {"../elsewhere/.victim.tazel-PID-c3d4e5", "../elsewhere/victim", false},
      {"..\\elsewhere\\.victim.tazel-PID-c3d4e5", "..\\elsewhere\\victim", false},
      {"override/../../elsewhere/.victim.tazel-PID-c3d4e5", "override/../../elsewhere/victim",
       false},
      {"lnk/.victim.tazel-PID-c3d4e5", "lnk/victim", false},
      {"override/.Y.ITM.tazel-PID-b2c3d4", "X.DLG", false},
      {".X.DLG.tazel-PID-a1b2c3", "override/X.DLG", false},
      {".X.DLG.tazel-1-a1b2c3", "X.DLG", false},
      {".X.DLG.tazel-PID-a1b2c", "X.DLG", false},
      {".override.tazel-PID-a1b2c3", "override", false},
      {".X.DLG.tazel-PID-d4e5f6", "X.DLG", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const bool of_a_link = c.temporary.starts_with("lnk/") || c.temporary.ends_with("d4e5f6");
    if (of_a_link && !k_links) continue;
    // A finished journal uses up its temporaries, so each row starts from a new folder and a new
    // killed run.
    TempDir each;
    reset_save_state();
    KilledCommit killed(each);
    // Replaces until no placeholder is left; the pid is all digits, so the first loop ends. The
    // folder's path goes in second, so that a "PID" within the path is not touched.
    auto filled = [&](std::string text) {
      for (std::size_t at; (at = text.find("PID")) != std::string::npos;)
        text.replace(at, 3, killed.pid);
      for (std::size_t at; (at = text.find("ABSOLUTE")) != std::string::npos;)
        text.replace(at, 8, killed.game());
      return text;
    };
    const std::string temporary = filled(c.temporary);
    const std::string target = filled(c.target);
    const std::string printed = killed.finish("TAZEL COMMIT 2\n", {{temporary, target}});
    const std::string context = c.temporary + " -> " + c.target;
    EXPECT_EQ("victim", read_file(each.file("elsewhere/victim"))) << context;
    const bool x_new = read_file(killed.game("X.DLG")) == "new x";
    const bool y_new = read_file(killed.game("override/Y.ITM")) == "new y";
    // A row names one rename, so an accepted one makes one of the two files new and a refused one
    // leaves both old.
    EXPECT_EQ(c.done, x_new || y_new) << context;
    // The folder and the journal as the program names them ("/" between their components).
    const std::string folder = std::filesystem::path(killed.game()).generic_string();
    const std::string journal = folder + "/.tazel-commit-" + killed.pid + "-e5f6a7";
    if (c.done) {
      EXPECT_EQ("Completed the saves of an interrupted run recorded in [" + journal + "]\n",
                printed)
          << context;
    } else {
      // Only the start is compared, as more output may follow the warning; the message of a
      // completed journal is compared in full.
      EXPECT_EQ(0u, printed.find("WARNING: [" + journal + "] asks to rename [" + temporary +
                                  "] to [" + target + "], which is no save of its run inside [" +
                                  folder + "]: refused\n"))
          << context << "\n" << printed;
    }
  }
}

TEST_F(SaveGroupTest, JournalOfAnEarlierVersionIsTrustedOnlyInsideItsFolder) {
  KilledCommit killed(dir);
  const std::string p = killed.pid;
  const std::string printed = killed.finish(
      "TAZEL COMMIT 1\n",
      {{dir.file("elsewhere/.victim.tazel-" + p + "-c3d4e5"), dir.file("elsewhere/victim")},
       {killed.game(".X.DLG.tazel-" + p + "-a1b2c3"), killed.game("X.DLG")}});
  EXPECT_EQ("new x", read_file(killed.game("X.DLG")));
  EXPECT_EQ("victim", read_file(dir.file("elsewhere/victim")));
  // A refused rename leaves its temporary where it was, too.
  EXPECT_EQ("payload", read_file(dir.file("elsewhere/.victim.tazel-" + p + "-c3d4e5")));
  EXPECT_NE(std::string::npos, printed.find("refused\n")) << printed;
}

TEST_F(SaveGroupTest, JournalCutShortIsDroppedAndItsFilesStayOld) {
  const std::string pid = std::to_string(ended_process());
  write_file(dir.file("game/X.DLG"), "old");
  write_file(dir.file("game/.X.DLG.tazel-" + pid + "-a1b2c3"), "new");
  const std::string whole = "TAZEL COMMIT 2\n" + netstring(".X.DLG.tazel-" + pid + "-a1b2c3") +
                            netstring("X.DLG") + "END\n";
  // Runs from an empty journal to one lacking just the newline after END; even that last one
  // counts as incomplete.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    write_file(dir.file("game/.tazel-commit-" + pid + "-d4e5f6"), whole.substr(0, cut));
    EXPECT_EQ(0, finish_interrupted_saves(dir.file("game"))) << cut;
    EXPECT_EQ("old", read_file(dir.file("game/X.DLG")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("game/.tazel-commit-" + pid + "-d4e5f6")));
  }
}

// Random damage to a journal: whatever it then says, nothing outside the folder changes,
// and each file of the folder is old or new as a whole.
TEST_F(SaveGroupTest, DamagedJournalsNeverReachOutsideTheirFolder) {
  // The fixed seed repeats the same damage in each run, so a failure can be reproduced.
  testing::Random random(20240622);
  // Fragments of valid entries and of paths leading out, so that damage often yields plausible
  // names. The s suffix on "\0" keeps the null byte, which a plain literal would lose.
  const std::vector<std::string> pieces = {
      "../",       "..\\",           "/",      "lnk/",  "elsewhere/",
      "override/", ".victim.tazel-", "victim", "X.DLG", ".X.DLG.tazel-",
      "-a1b2c3",   "-c3d4e5",        ":",      "\n",    "\0"s,
      "9",         "END\n"};
  for (int round = 0; round < 300; ++round) {
    TempDir each;
    reset_save_state();
    KilledCommit killed(each);
    std::string text = "TAZEL COMMIT 2\n" + netstring(".X.DLG.tazel-" + killed.pid + "-a1b2c3") +
                       netstring("X.DLG") + "END\n";
    for (int change = 1 + random.below(4); change > 0; --change) {
      const std::size_t at = random.below(static_cast<std::uint32_t>(text.size() + 1));
      std::string piece = random.pick(pieces);
      // Wrapped this way, the piece carries a correct length, so damage reaches the checks on
      // names and does not merely break the format.
      if (random.chance(30)) piece = netstring(piece + killed.pid + random.pick(pieces));
      // At the end of the text there is nothing to erase, so a piece is inserted there.
      if (random.chance(30) && at < text.size())
        text.erase(at, 1 + random.below(4));
      else
        text.insert(at, piece);
    }
    write_file(killed.game(".tazel-commit-" + killed.pid + "-e5f6a7"), text);
    ::testing::internal::CaptureStdout();
    try {
      finish_interrupted_saves(killed.game());
    } catch (const Error&) {
      // A rename the kernel refuses is an error of the run, never a change outside.
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ("victim", read_file(each.file("elsewhere/victim"))) << printable(text);
    EXPECT_EQ("payload", read_file(each.file("elsewhere/.victim.tazel-" + killed.pid + "-c3d4e5")))
        << printable(text);
    const std::string x = read_file(killed.game("X.DLG"));
    // Any third value would mean a mixture of contents or something brought in from outside.
    EXPECT_TRUE(x == "old x" || x == "new x") << printable(text);
  }
}

}  // namespace
}  // namespace tazel
