/*
 * Drives batches of dialogue actions through the compiler and checks the dialogues built, the
 * lines printed and the files written. Most tests build actions with fixture helpers, run them on
 * the fixture's batch and compare a one-line shape, in which each state's label is followed by its
 * transitions. Runs on one batch add up in its table, so a test that begins the same name again
 * there calls new_batch first. The closing tests go through process_and_save, which stages files
 * in a SaveGroup and empties the batch.
 */
#include "dialog/compiler.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "dialog/compiler_test_fixtures.h"

namespace tazel {
namespace {

using namespace fixtures;

using Compiler = CompilerTest;

// The first BEGIN is registered and logged before the second one fails. The exact comparison also
// shows that no later step printed anything.
TEST_F(Compiler, BeginTwiceFailsWithBothLines) {
  EXPECT_THROW(run({begin("A", {}), begin("A", {})}), Failure);
  EXPECT_EQ(
      "Adding A to internal list of available DLGs\n"
      "BEGIN A when A is already loaded/created\n"
      "(you should say BEGIN A exactly once and before APPEND A, etc.)\n",
      printed);
}

// BEGINs are registered ahead of all other actions, so the APPEND finds A in the table and no load
// line is printed. BEGIN's state still comes first, which makes it number 0.
TEST_F(Compiler, AppendBeforeBeginAppendsToTheNewDialogueWithoutLoading) {
  run({d::APPEND{"A", {state("x", {to("A", "0")})}}, begin("A", {state("0", {exit_with()})})});
  EXPECT_EQ("Adding A to internal list of available DLGs\n", printed);
  EXPECT_EQ("0 -> EXIT | x -> A#0", shape_of("A"));
}

// G has states 0 to 9, so the appended one becomes number 10 and its label a resolves to that. The
// number 99 is past the end: it draws a warning but is kept as the target.
TEST_F(Compiler, GotoIntoALoadedDialogueResolvesByLabelOrWarnsForAMissingNumber) {
  write_plain_dlg("G", 10);
  run({d::APPEND{"G", {state("a", {to("G", "7"), to("G", "99"), to("G", "a")})}}});
  EXPECT_NE(std::string::npos,
            printed.find("WARNING: internal label [99] not found in processed DLG [G]\n"));
  EXPECT_EQ(11u, table().dialogue("G").states.size());
  EXPECT_EQ("a -> G#7 G#99 G#10", shape(Dialogue{"", {table().dialogue("G").states[10]}, 0}));
}

// Hexadecimal and negative numbers are accepted: -0x1f is -31. A word cannot be resolved without
// the dialogue's labels, so it fails.
TEST_F(Compiler, ExternToAnUntouchedDialogueTakesANumericLabelWithoutLoading) {
  run({begin("A", {state("0", {to("Z", "5"), to("Z", "-0x1f")})})});
  EXPECT_EQ("0 -> Z#5 Z#-31", shape_of("A"));
  EXPECT_FALSE(table().contains("Z"));
  // This runs in the same batch, where A is still in the table with its targets already absolute,
  // so only B can fail.
  EXPECT_THROW(run({begin("B", {state("0", {to("Z", "five")})})}), Failure);
  EXPECT_NE(std::string::npos,
            printed.find("ERROR: Cannot resolve external symbolic label [five] for DLG [Z]\n"
                         "ERROR: Cannot postprocess B\n"));
}

// Labels are looked up only for transitions that name them, so two states called d pass as long as
// nothing goes to d.
TEST_F(Compiler, ADuplicatedLabelFailsOnlyWhenReferenced) {
  run({begin("A", {state("d", {exit_with()}), state("d", {exit_with()})})});
  new_batch();
  EXPECT_THROW(run({begin("A", {state("d", {to("A", "d")}), state("d", {exit_with()})})}), Failure);
  EXPECT_EQ(
      "Adding A to internal list of available DLGs\n"
      "ERROR: internal label [d] appears 2 times in processed DLG [A]\n"
      "ERROR: Cannot postprocess A\n",
      printed);
}

// The known labels are listed in state order, and the message from postprocess follows the one
// from the lookup.
TEST_F(Compiler, AnUnknownInternalLabelListsTheKnownOnes) {
  EXPECT_THROW(run({begin("A", {state("x", {to("A", "nope")}), state("y", {exit_with()})})}),
               Failure);
  EXPECT_EQ(
      "Adding A to internal list of available DLGs\n"
      "ERROR: Cannot resolve internal symbolic label [nope] for DLG [A]\n"
      "Known labels: x y\n"
      "ERROR: Cannot postprocess A\n",
      printed);
}

// S's state holds an exit under True() and a transition back to S#0. A's copies lack New() and the
// added exit although both actions stand in the same list, because early placeholders are expanded
// before the first action runs.
TEST_F(Compiler, CopyTransTakesSeparateCopiesBeforeAnyAction) {
  testing::TestDlg source;
  source.states = {{0, 0, 2, -1}};
  source.transitions = {{.flags = 2 | 8}, {0, 0, 0, 0, 0, "S", 0}};
  source.transition_triggers = {"True()"};
  write_dlg("S", source);
  run({begin("A", {state("0", {exit_with(), copy_of("S", "0")})}),
       d::EXTEND_BOTTOM{"S", {"0"}, 0, {exit_with()}},
       d::ADD_TRANS_TRIGGER{{"S", "0", {}, "New()"}}});
  EXPECT_EQ("0 -> EXIT EXIT(True()) S#0", shape_of("A"));
  // The trigger also reaches the exit that EXTEND_BOTTOM added just before it, since actions apply
  // in list order.
  EXPECT_EQ("0 -> EXIT(New()\r\nTrue()) S#0(New()) EXIT(New())", shape_of("S"));
  // Index 0 in A is its own exit, so index 1 is the copy of S's transition 0; the two must be
  // different objects.
  EXPECT_NE(table().dialogue("A").states[0]->transitions[1],
            table().dialogue("S").states[0]->transitions[0]);
}

TEST_F(Compiler, CopyTransOfAMissingStateFailsTheBatch) {
  write_plain_dlg("S", 2);
  // S has only states 0 and 1 at this point. The number 5 draws just the warning that a goto would
  // get; the failure comes when the state itself is fetched to copy from.
  EXPECT_THROW(run({d::APPEND{"S", {state("n", {copy_of("S", "5")})}}}), Failure);
  EXPECT_NE(std::string::npos,
            printed.find("WARNING: internal label [5] not found in processed DLG [S]\n"
                         "ERROR: Cannot process COPY_TRANS\n"));
}

TEST_F(Compiler, CopyTransOfAStateThatItselfCopiesTakesTheExpandedTransitions) {
  write_plain_dlg("S", 1);
  // A's state copies B's, which copies S's: B's placeholder is expanded first, whatever the
  // order of the BEGINs.
  run({begin("A", {state("0", {copy_of("B", "0"), exit_with("a")})}),
       begin("B", {state("0", {exit_with("b"), copy_of("S", "0")})})});
  EXPECT_EQ("0 -> EXIT(b) EXIT EXIT(a)", shape_of("A"));
  // B was already expanded on A's behalf. Its own turn finds no placeholder left, so nothing is
  // copied twice.
  EXPECT_EQ("0 -> EXIT(b) EXIT", shape_of("B"));
  new_batch();
  // Expanding C's list opens D's, which leads back to C's while that is still open.
  EXPECT_THROW(run({begin("C", {state("0", {copy_of("D", "0")})}),
                    begin("D", {state("0", {copy_of("C", "0")})})}),
               Failure);
  EXPECT_NE(std::string::npos, printed.find("ERROR: Cannot process COPY_TRANS\n"));
}

// With 900 states, the lists of states 0 to 898 are open at once, which is below the limit of
// 1000; state 899 holds no placeholder and ends the descent. With 50000 the limit is hit at the
// 1001st list.
TEST_F(Compiler, NestedCopyTransWorksToADepthAndThenFailsInsteadOfOverflowing) {
  // State i copies state i + 1; the last one exits.
  auto chain = [](int count) {
    std::vector<StatePtr> states;
    for (int i = 0; i + 1 < count; ++i)
      states.push_back(state(std::to_string(i), {copy_of("N", std::to_string(i + 1))}));
    states.push_back(state(std::to_string(count - 1), {exit_with("end")}));
    return begin("N", std::move(states));
  };
  run({chain(900)});
  // Only state 0 is compared, since the exit has to travel through all the other states to reach
  // it.
  EXPECT_EQ("0 -> EXIT(end)", shape(Dialogue{"", {table().dialogue("N").states[0]}, 0}));
  new_batch();
  EXPECT_THROW(run({chain(50000)}), Failure);
  EXPECT_NE(std::string::npos, printed.find("ERROR: Cannot process COPY_TRANS\n"));
}

TEST_F(Compiler, LateCopiesTakeTheStatesAsTheActionsLeftThem) {
  write_plain_dlg("S", 1);
  // A's late placeholder copies B's state, which holds a late one of its own into S's state,
  // which an action extends; the early copy keeps S's state as loaded.
  run({begin("A", {state("0", {late_copy_of("B", "0"), copy_of("S", "0")})}),
       begin("B", {state("0", {exit_with("b"), late_copy_of("S", "0")})}),
       d::EXTEND_BOTTOM{"S", {"0"}, 0, {exit_with("new")}}});
  // The last EXIT is the early copy of S, made before the extension; the three before it are B's
  // finished list, which ends with S as extended.
  EXPECT_EQ("0 -> EXIT(b) EXIT EXIT(new) EXIT", shape_of("A"));
  EXPECT_EQ("0 -> EXIT(b) EXIT EXIT(new)", shape_of("B"));
  new_batch();
  EXPECT_THROW(run({begin("C", {state("0", {late_copy_of("D", "0")})}),
                    begin("D", {state("0", {late_copy_of("C", "0")})})}),
               Failure);
  EXPECT_NE(std::string::npos, printed.find("ERROR: Cannot process COPY_TRANS\n"));
}

// A speaker of an IF_FILE_EXISTS segment is present when the batch creates it; an absent
// one's lines are left out before anything is loaded for them.
TEST_F(Compiler, SegmentsOfAbsentSpeakersAreLeftOut) {
  write_plain_dlg("X", 1);
  ChainLine made{"NEW", std::nullopt, TlkIndex{1}, std::nullopt, LinePresence::IfSpeakerExists};
  ChainLine absent = made;
  absent.speaker = "GONE";
  // NEW has no file but is begun in this batch, so its line stays. GONE is in neither place; if
  // its line were kept, loading it would fail the batch.
  run({begin("NEW", {}),
       d::INTERJECT_COPY_TRANS{"X", "0", "V", {absent, made}, {copy_of("X", "0")}}});
  EXPECT_EQ("0 -> EXIT NEW#0(Global(\"V\",\"GLOBAL\",0) )", shape_of("X"));
  // Only the first seven characters of the generated label are compared, which leaves the rest of
  // it free to change.
  EXPECT_EQ("!chain_", shape_of("NEW").substr(0, 7));
  EXPECT_FALSE(table().contains("GONE"));
}

// The test keeps its own pointers to the states and the transition and sees the numbers appear in
// them, since the table shares those objects. The second state's text equals the first reply, so
// it gets 101 again and the queue holds three strings, not four.
TEST_F(Compiler, TextsBecomeStrrefsStateByStateSayThenReplyThenJournal) {
  auto t = exit_with();
  t->reply = LocalString{"reply", "", "reply", ""};
  t->journal = LocalString{"journal", "", "journal", ""};
  auto s = make_state(LocalString{"say", "", "say", ""}, "0", {t});
  auto second = make_state(LocalString{"reply", "", "reply", ""}, "1", {});
  run({begin("A", {s, second})});
  EXPECT_EQ(TlkString(TlkIndex{100}), s->say);
  EXPECT_EQ(TlkString(TlkIndex{101}), *t->reply);
  EXPECT_EQ(TlkString(TlkIndex{102}), *t->journal);
  EXPECT_EQ(TlkString(TlkIndex{101}), second->say);
  ASSERT_EQ(3u, game.new_strings.queue.size());
  EXPECT_EQ("journal", game.new_strings.queue[2].male_text());
}

// Each level adds its line and rethrows, so the cause is printed first and the exception arrives
// with its own type, NotFound.
TEST_F(Compiler, AMissingTranslationNamesTheDialogue) {
  EXPECT_THROW(run({begin("A", {make_state(TransString{7}, "0", {})})}), NotFound);
  EXPECT_EQ(
      "Adding A to internal list of available DLGs\n"
      "ERROR: No translation provided for @7\n"
      "ERROR: cannot resolve strings in A\n"
      "ERROR: Cannot postprocess A\n",
      printed);
}

// Names that differ only in letter case reach one entry, known by its first spelling; a
// dialogue read only for COPY_TRANS is read once too.
TEST_F(Compiler, ANameInAnyLetterCaseIsOneTableEntry) {
  // H is only copied from, so it is missing from names() although it was read. G's three exits are
  // its own and one from each of the two copies.
  write_plain_dlg("G", 1);
  write_plain_dlg("H", 2);
  run({d::REPLACE_SAY{"g", "0", TlkIndex{9}}, d::SET_WEIGHT{"G", "0", 3},
       d::EXTEND_BOTTOM{"g", {"0"}, 0, {copy_of("h", "1")}},
       d::EXTEND_BOTTOM{"G", {"0"}, 0, {copy_of("H", "0")}}});
  EXPECT_EQ((std::vector<std::string>{"g"}), table().names());
  const DialogueState& state = *table().dialogue("G").states[0];
  EXPECT_EQ(TlkString(TlkIndex{9}), state.say);
  EXPECT_EQ(3, state.weight);
  EXPECT_EQ("0 -> EXIT EXIT EXIT", shape_of("g"));
  EXPECT_EQ(&table().source_dialogue("h"), &table().source_dialogue("H"));
  // Each loaded once, under the first spelling.
  for (const char* line : {"[g.DLG] loaded\n", "[h.DLG] loaded\n"})
    EXPECT_NE(std::string::npos, printed.find(line)) << printed;
  for (const char* line : {"[G.DLG] loaded", "[H.DLG] loaded"})
    EXPECT_EQ(std::string::npos, printed.find(line)) << printed;
}

// There is no state to append, yet the batch fails, because named dialogues are loaded before the
// actions are applied.
TEST_F(Compiler, AMissingDialogueFailsTheBatch) {
  EXPECT_THROW(run({d::APPEND{"NOWHERE", {}}}), Error);
}

TEST_F(Compiler, LaterQueuedFilesAreProcessedFirst) {
  write_plain_dlg("G", 1);
  batch->queue_actions({d::APPEND{"G", {state("from_a")}}});
  batch->queue_actions({d::APPEND{"G", {state("from_b")}}});
  run(batch->pending_actions());
  // The state queued last is appended first, and so gets the lower number.
  EXPECT_EQ("0 -> EXIT | from_b -> | from_a ->", shape_of("G"));
}

// Both batches use the same game and translations. The second one reads G from its file, so the
// state one is not in it, and the first batch's results stay as they were. Its queued state is
// missing from G because pending actions wait until they are processed.
TEST_F(Compiler, TwoBatchesAtOnceShareNothing) {
  write_plain_dlg("G", 1);
  run({begin("A", {state("first")}), d::APPEND{"G", {state("one")}}});
  batch->queue_actions({d::APPEND{"G", {state("queued")}}});
  DBatch other(game, translations);
  EXPECT_TRUE(other.pending_actions().empty());
  // The same BEGIN again is no error in another batch, and G is loaded afresh.
  other.process_actions(
      {begin("A", {state("only")}), d::APPEND{"G", {state("two", {to("A", "only")})}}});
  EXPECT_EQ("0 -> EXIT | two -> A#0", shape(other.table().dialogue("G")));
  EXPECT_EQ("first ->", shape_of("A"));
  EXPECT_EQ("0 -> EXIT | one ->", shape_of("G"));
}

TEST_F(Compiler, ProcessAndSaveWritesEveryDialogueAndEmptiesTheBatch) {
  testing::TempDir out;
  batch->queue_actions({begin("A", {state("x", {to("B", "0")})}), begin("B", {state("y")})});
  ::testing::internal::CaptureStdout();
  SaveGroup saves;
  batch->process_and_save(out.path().string(), FileWriter(), saves);
  std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos,
            text.find("[A.DLG] saved\t1 states, 1 trans, 0 strig, 0 ttrig, 0 actions\n"));
  // Until the commit the dialogues are only staged, so the file must not exist yet.
  EXPECT_FALSE(std::filesystem::exists(out.file("A.DLG")));
  saves.commit();
  // A and B each have one state. A's single transition accounts for its extra 32 bytes.
  EXPECT_EQ(52u + 16 + 32, testing::read_file(out.file("A.DLG")).size());
  EXPECT_EQ(52u + 16, testing::read_file(out.file("B.DLG")).size());
  EXPECT_FALSE(table().contains("A"));
  EXPECT_TRUE(batch->pending_actions().empty());
  // With nothing pending nothing is saved, and the table is still emptied.
  table().add("STALE", Dialogue{"STALE", {}, 0});
  // The early return for an empty queue still passes through the guard that clears the table.
  batch->process_and_save(out.path().string(), FileWriter(), saves);
  EXPECT_TRUE(saves.empty());
  EXPECT_FALSE(table().contains("STALE"));
}

// A is valid and comes first, but saving starts only after the whole batch is processed, so C's
// unknown label keeps A from being staged too.
TEST_F(Compiler, AFailedBatchSavesNothingAndIsEmptied) {
  testing::TempDir out;
  batch->queue_actions({begin("A", {}), begin("C", {state("0", {to("C", "zz")})})});
  ::testing::internal::CaptureStdout();
  SaveGroup saves;
  EXPECT_THROW(batch->process_and_save(out.path().string(), FileWriter(), saves), Failure);
  std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos,
            text.find("ERROR: problem processing D files: Failure(\"cannot resolve label\")\n"));
  EXPECT_FALSE(table().contains("A"));
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(Compiler, ASaveFailureNamesThePathAndEmptiesTheBatch) {
  testing::TempDir out;
  batch->queue_actions({begin("A", {state("0", {exit_with()})})});
  const std::string missing = out.file("no/such/dir");
  ::testing::internal::CaptureStdout();
  SaveGroup saves;
  // The missing directory already fails the staging; commit is not called here.
  EXPECT_THROW(batch->process_and_save(missing, FileWriter(), saves), Error);
  std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, text.find("ERROR: problem saving [" + missing + "/A.DLG]: "));
  EXPECT_FALSE(table().contains("A"));
}

}  // namespace
}  // namespace tazel
