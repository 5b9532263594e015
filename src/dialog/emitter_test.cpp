/*
 * Runs emit_d on dialogues built in memory and looks for the expected strings in the D text, the
 * translation file and the console output. A test first sets what it needs of the fixture's table,
 * numbering and substitution, then calls the emit helper. That helper opens the output files,
 * fills a request that points at the fixture's members, and reads the D file back once the emitter
 * has closed it. The numbering lives as long as the fixture, so two calls in one test share it.
 * The single-state test builds its own request, because there the D stream stays open.
 */
#include "dialog/emitter.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <chrono>

#include "base/error.h"
#include "base/messages.h"
#include "base/variables.h"
#include "game/dlg.h"
#include "support/runner.h"

namespace tazel {
namespace {

// The members outlive each emit_d call, as a request holds plain pointers to them. No female table
// is set, so texts come from `table` alone.
class EmitterTest : public ::testing::Test {
 protected:
  // The log and the messages are reached through free functions, not held by the fixture, so they
  // are closed and reset here even when a test returns early.
  void TearDown() override {
    close_log();
    reset_messages();
  }

  // Emits `dialogue` into D (and with `translate` TRA) files, returning the D text.
  std::string emit(const Dialogue& dialogue, bool translate, DOutputFlags flags = {}) {
    auto d_out = OutputChannel::open_file(dir.file("out.d"), WriteMode::Binary);
    // Opened even without `translate`; out.tra then exists but stays empty, as the request does
    // not mention it.
    auto tra_out = OutputChannel::open_file(dir.file("out.tra"), WriteMode::Binary);
    EmitRequest request;
    request.dialogue = &dialogue;
    request.reported_name = "out.d";
    request.male = &table;
    request.d_out = d_out.get();
    request.translation_out = translate ? tra_out.get() : nullptr;
    request.numbering = &numbering;
    request.from_index = &from_index;
    request.substitute_variables = substitute;
    request.flags = flags;
    emit_d(request);
    // emit_d closes this stream only when the request has it, so it is closed here for the other
    // case. A failure in emit_d leaves before this line.
    tra_out->close();
    return testing::read_file(dir.file("out.d"));
  }

  testing::TempDir dir;
  Tlk table;
  TranslationNumbering numbering;
  FromIndex from_index;
  std::function<std::string(std::string_view)> substitute;
};

// The name matters to the target: an Absolute naming ONE prints as GOTO, one naming another
// dialogue as EXTERN.
Dialogue one_state(TlkString say, NextTarget next) {
  Dialogue d;
  d.name = "ONE";
  auto transition = std::make_shared<Transition>();
  transition->next = std::move(next);
  d.states = {make_state(std::move(say), "0", {transition})};
  return d;
}

TEST_F(EmitterTest, UnsavedValuesFailWithTheirStateAndTransitionOnTheConsoleOnly) {
  struct Case {
    TlkString say;
    NextTarget next;
    std::string printed;
    std::string failure;
  };
  // The first two fail in the SAY text, before a transition is reached, so just the state line is
  // printed. The last two need SAY to succeed: with the empty table, strref 0 prints as an invalid
  // strref note instead of failing, and the target is what throws.
  const std::vector<Case> cases = {
      {LocalString{"hi", "", "", ""}, Exit{}, "", "emit_d:ts: lse"},
      {TransString{3}, Exit{}, "", "emit_d:ts: ts"},
      {TlkIndex{0}, Symbolic{"X", "a"},
       "ERROR: problem emitting trans 0: Failure(\"emit_d : symbolic next\")\n",
       "emit_d : symbolic next"},
      {TlkIndex{0}, CopyTrans{"X", "a"},
       "ERROR: problem emitting trans 0: Failure(\"emit_d : unresolved COPY_TRANS\")\n",
       "emit_d : unresolved COPY_TRANS"},
  };
  set_log(dir.file("run.log"));
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    try {
      emit(one_state(c.say, c.next), false);
      ADD_FAILURE() << c.failure;
    } catch (const Failure& e) {
      EXPECT_EQ(c.failure, e.message());
    }
    // The transition's handler rethrows to the state's handler, so the transition line comes
    // first.
    EXPECT_EQ(c.printed + "ERROR: problem emitting state 0: Failure(\"" + c.failure + "\")\n",
              ::testing::internal::GetCapturedStdout());
  }
  close_log();
  EXPECT_EQ(std::string::npos, testing::read_file(dir.file("run.log")).find("problem emitting"));
}

TEST_F(EmitterTest, TranslationNumbersAreAlignedInThreeColumns) {
  Dialogue d;
  d.name = "MANY";
  for (int i = 0; i < 1000; ++i) {
    // The texts differ because equal texts would share a number; state i therefore gets number i +
    // 1.
    table.push_back(TlkEntry{0, "", 0, 0, TlkText(fmt::sprintf("t%d", i))});
    d.states.push_back(make_state(TlkIndex{i}, std::to_string(i), {}));
  }
  DOutputFlags flags;
  flags.comments = false;
  std::string d_text = emit(d, true, flags);
  std::string tra = testing::read_file(dir.file("out.tra"));
  // Numbers are padded to three columns: 9 gets two extra spaces, 10 gets one, 100 and 1000 none.
  for (const char* line :
       {"\n@9   = ~t8~\n", "\n@10  = ~t9~\n", "\n@100 = ~t99~\n", "\n@1000 = ~t999~\n"})
    EXPECT_NE(std::string::npos, tra.find(line)) << line;
  // With comments off there is no header line, so the first entry starts at offset 0.
  EXPECT_EQ(0u, tra.find("@1   = ~t0~\n"));
  EXPECT_NE(std::string::npos, d_text.find("\nIF ~~ THEN BEGIN 999\n  SAY @1000\nEND\n"));
}

// A bare word cannot start with a minus sign: negative target states are quoted labels.
TEST_F(EmitterTest, NegativeTargetStatesAreQuoted) {
  table = {TlkEntry{0, "", 0, 0, TlkText("Hi")}};
  DOutputFlags flags;
  flags.comments = false;
  EXPECT_NE(std::string::npos,
            emit(one_state(TlkIndex{0}, Absolute{"ONE", -1}), false, flags).find(" GOTO ~-1~\n"));
  EXPECT_NE(
      std::string::npos,
      emit(one_state(TlkIndex{0}, Absolute{"TWO", -7}), false, flags).find(" EXTERN ~TWO~ ~-7~\n"));
  EXPECT_NE(
      std::string::npos,
      emit(one_state(TlkIndex{0}, Absolute{"TWO", 7}), false, flags).find(" EXTERN ~TWO~ 7\n"));
}

// Comments nest, so a text shown in one must neither close it nor open another.
TEST_F(EmitterTest, CommentDelimitersInTextsShownInCommentsAreBrokenUp) {
  table = {TlkEntry{0, "", 0, 0, TlkText("a */ b /*/ c")}};
  Dialogue d = one_state(TlkIndex{0}, Exit{});
  EXPECT_NE(std::string::npos, emit(d, false).find("  SAY #0 /* ~a * / b / * / c~ */\n"));
  DOutputFlags flags;
  flags.transref = true;
  EXPECT_NE(std::string::npos, emit(d, true, flags).find("  SAY @1 /* ~a * / b / * / c~ #0 */\n"));
  EXPECT_EQ("// ONE translation file\n@1   = #0 /* ~a * / b / * / c~ */\n",
            testing::read_file(dir.file("out.tra")));
  // The text already has number 1, and a known text writes no line, so with the old numbering the
  // next translation file would hold just its header.
  numbering = TranslationNumbering{};
  flags.transref = false;
  emit(d, true, flags);
  EXPECT_EQ("// ONE translation file\n@1   = ~a */ b /*/ c~\n",
            testing::read_file(dir.file("out.tra")));
}

// Every state of a dialogue whose weights run backwards has all later triggered states below
// it: the note listing them is only worked out when it is printed.
TEST_F(EmitterTest, WithoutCommentsBackwardWeightsCostNoMoreThanTheStates) {
  table = {TlkEntry{0, "", 0, 0, TlkText("Hi")}};
  Dialogue d;
  d.name = "BACK";
  const int states = 100000;
  for (int i = 0; i < states; ++i) {
    d.states.push_back(make_state(TlkIndex{0}, std::to_string(i), {}));
    // WEIGHT needs a trigger as well as a weight, and some weight below an earlier one; 100000,
    // 99999 meets that at the second state.
    d.states.back()->trigger = "True()";
    d.states.back()->weight = states - i;
  }
  DOutputFlags flags;
  flags.comments = false;
  // Listing the later states would take 99999 + 99998 + ... + 0, about five billion numbers.
  auto start = std::chrono::steady_clock::now();
  std::string text = emit(d, false, flags);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(0u,
            text.find("BEGIN ~BACK~\n\nIF WEIGHT #100000 ~True()~ THEN BEGIN 0\n  SAY #0\nEND\n"));
}

TEST_F(EmitterTest, TriggersAndActionsShowVariablesAndOneLineEndAfterEachParenthesis) {
  table = {TlkEntry{0, "", 0, 0, TlkText("Hi")}};
  OlderFormVariables variables;
  variables.define("who");
  // The lambda refers to a local, while `substitute` is a member that outlives it, so it may be
  // called only during this test's body.
  substitute = [&variables](std::string_view text) {
    return variables.substitute(
        text, [](const std::string&) { return std::optional<std::string>("Bob"); });
  };
  Dialogue d = one_state(TlkIndex{0}, Exit{});
  d.states[0]->trigger = "See(\"%who%\")\r\n  True()";
  d.states[0]->transitions[0]->trigger = "A() \t\r\nB()";
  // The final CR LF becomes one LF, which puts the closing tilde at the start of the next line.
  d.states[0]->transitions[0]->action = "Kill(\"%who%\")\r\n";
  DOutputFlags flags;
  flags.comments = false;
  EXPECT_NE(std::string::npos, emit(d, false, flags)
                                   .find("IF ~See(\"Bob\")\nTrue()~ THEN BEGIN 0\n  SAY #0\n"
                                         "  IF ~A()\nB()~ THEN DO ~Kill(\"Bob\")\n~ EXIT\n"));
}

TEST_F(EmitterTest, SingleStateModePrintsOnlyThatStateAndLeavesTheStreamOpen) {
  table = {TlkEntry{0, "", 0, 0, TlkText("Hi")}};
  Dialogue d = one_state(TlkIndex{0}, Absolute{"ONE", 0});
  d.states.push_back(make_state(TlkIndex{0}, "1", {}));
  d.flags = 5;
  auto out = OutputChannel::open_file(dir.file("one.d"), WriteMode::Binary);
  EmitRequest request;
  request.dialogue = &d;
  request.male = &table;
  request.d_out = out.get();
  // The default flags print from lists, so emit_d would reject a request without an index. This
  // one is empty and leaves a bare "// from:".
  request.from_index = &from_index;
  request.single_states = std::vector<std::int32_t>{0};
  ::testing::internal::CaptureStdout();
  emit_d(request);
  // Text added after emit_d reaches the file only if the stream was left open.
  out->write("more");
  out->close();
  EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ("\nIF ~~ THEN BEGIN 0 // from:\n  SAY #0 /* ~Hi~ */\n  IF ~~ THEN GOTO 0\nEND\nmore",
            testing::read_file(dir.file("one.d")));
}

}  // namespace
}  // namespace tazel
