/*
 * Tests for loading and saving DLG files. The cases build a file image from a TestDlg description
 * with make_dlg, load it through the fixture, and check the dialogue, the printed text or the
 * image that dlg_image gives back. Since make_dlg also supplies the expected image, saving is
 * compared byte by byte. Damaged input comes from patching or cutting such images at offsets
 * computed from the layout: a 52-byte header, 16-byte states, 32-byte transitions, then 8-byte
 * text entries.
 */
#include "game/dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "base/binary.h"
#include "base/error.h"
#include "game/from_index.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

using testing::le32;
using testing::make_dlg;
using testing::TestDlg;
using namespace std::string_literals;

// Holds one from-index per test and captures what a load prints. Loads within a test add their
// notes to the same index, which the from-index test relies on.
class DlgTest : public ::testing::Test {
 protected:
  // Loads `bytes`, returning the dialogue and what the load printed.
  std::pair<Dialogue, std::string> load_printing(const std::string& name,
                                                 const std::string& bytes) {
    ::testing::internal::CaptureStdout();
    // The capture must be ended by GetCapturedStdout before another one starts, because gtest
    // allows one stdout capture at a time. That is why the save test can begin its own capture
    // after quiet_load returns.
    Dialogue dialogue = load_dlg(name, bytes, from_index);
    return {std::move(dialogue), ::testing::internal::GetCapturedStdout()};
  }

  Dialogue quiet_load(const std::string& name, const std::string& bytes) {
    return load_printing(name, bytes).first;
  }

  FromIndex from_index;
};

// Four states whose triggers are stored out of state order (state 3 holds trigger index 0),
// transitions with every optional field, high flag bits, and a shared text layout.
TestDlg sample_dlg() {
  // States own consecutive runs of transitions: state 0 has 0 and 1, state 1 has 2, state 2 has
  // none, state 3 has 3 and 4. The empty state 2 still records 3, the running index, and the round
  // trip needs saving to write that same value.
  TestDlg dlg;
  dlg.flags = 3;
  dlg.states = {{10, 0, 2, -1}, {11, 2, 1, 1}, {12, 3, 0, -1}, {13, 3, 2, 0}};
  dlg.transitions = {
      {0x1 | 0x2 | 0x4 | 0x100, 20, 0, 0, 0, "SAMPLE", 1},
      {0x1 | 0x8 | 0x10, 21, 30, 0, 0, "", 0},
      {0x4, 0, 0, 0, 1, "OTHER", 7},
      {0x2 | 0x200, 0, 0, 1, 0, "SAMPLE", 3},
      {0x8, 0, 0, 0, 0, "", 0},
  };
  dlg.state_triggers = {"Global(\"x\",\"GLOBAL\",1)\r\nTrue()", "NumTimesTalkedTo(0)"};
  // The empty second entry is used by transition 3, so the tests can tell a trigger that is
  // present but empty from one that is absent.
  dlg.transition_triggers = {"PartyHasItem(\"misc01\")", ""};
  // The second action holds a byte above 0x7F and a NUL. The s suffix keeps all three bytes; a
  // plain literal would be cut at the NUL.
  dlg.actions = {"SetGlobal(\"x\",\"GLOBAL\",2)\r\nEscapeArea()", "\xE9\0~"s};
  return dlg;
}

// Bits 0 to 4 are dropped on loading because the fields carry that information: 0x107 becomes
// 0x100. A state's weight is its trigger index in the file, so state 3 gets 0 and state 1 gets 1,
// while states storing -1 get no weight.
TEST_F(DlgTest, LoadsEveryField) {
  auto [d, printed] = load_printing("Sample", make_dlg(sample_dlg()));
  EXPECT_EQ("[Sample.DLG] loaded\n", printed);
  EXPECT_EQ("SAMPLE", d.name);
  EXPECT_EQ(3u, d.flags);
  ASSERT_EQ(4u, d.states.size());
  EXPECT_EQ(TlkString(TlkIndex{13}), d.states[3]->say);
  EXPECT_EQ("Global(\"x\",\"GLOBAL\",1)\r\nTrue()", d.states[3]->trigger);
  EXPECT_EQ(0, d.states[3]->weight);
  EXPECT_EQ(1, d.states[1]->weight);
  EXPECT_FALSE(d.states[0]->weight);
  EXPECT_EQ("2", d.states[2]->label);
  const Transition& first = *d.states[0]->transitions[0];
  EXPECT_EQ(0x100u, first.flags);
  EXPECT_EQ(TlkString(TlkIndex{20}), first.reply);
  EXPECT_FALSE(first.journal);
  EXPECT_EQ("PartyHasItem(\"misc01\")", first.trigger);
  EXPECT_EQ((NextTarget{Absolute{"SAMPLE", 1}}), first.next);
  const Transition& exit = *d.states[0]->transitions[1];
  EXPECT_EQ(TlkString(TlkIndex{30}), exit.journal);
  EXPECT_EQ(NextTarget{Exit{}}, exit.next);
  EXPECT_EQ("\xE9\0~"s, d.states[1]->transitions[0]->action);
  EXPECT_EQ(""s, d.states[3]->transitions[0]->trigger);  // present but empty
  EXPECT_FALSE(d.states[3]->transitions[0]->action);
}

// Equality depends on the weights kept from loading: in plain state order, state 1's trigger would
// be written before state 3's and the bytes would differ. The empty dialogue shows that a file
// without records is just the header, with its flags kept whole.
TEST_F(DlgTest, RoundTripsByteForByte) {
  TestDlg empty;
  empty.flags = 0x12345678;
  for (const TestDlg& fixture : {sample_dlg(), empty}) {
    std::string bytes = make_dlg(fixture);
    Dialogue d = quiet_load("SAMPLE", bytes);
    EXPECT_EQ(bytes, dlg_image(d));
  }
  std::string empty_image = make_dlg(empty);
  EXPECT_EQ(52u, empty_image.size());
}

TEST_F(DlgTest, SavesTriggersInWeightOrderAndNormalisesLineEnds) {
  Dialogue d;
  d.name = "W";
  // Three triggered states with weights 2, none and 1 keep this order; the untriggered
  // state goes last.
  d.states = {make_state(TlkIndex{0}, "a", {}), make_state(TlkIndex{1}, "b", {}),
              make_state(TlkIndex{2}, "c", {}), make_state(TlkIndex{3}, "d", {})};
  d.states[0]->trigger = "A()  \r\n\r\n";
  d.states[0]->weight = 2;
  d.states[2]->trigger = "B() C()";
  d.states[3]->trigger = "D(\")\")";
  d.states[3]->weight = 1;
  std::string image = dlg_image(d);
  EXPECT_EQ("3", d.states[3]->label);
  // Text starts after the header, four states and three trigger entries: 52 + 64 + 24 = 140. The
  // parenthesis inside the quotes of D is followed by a quote, not white space, so nothing is
  // inserted there.
  EXPECT_EQ("A()\r\nB()\r\nC()D(\")\")", std::string(image.substr(52 + 4 * 16 + 3 * 8)));
  // Trigger indices per state.
  EXPECT_EQ(le32(0), image.substr(52 + 12, 4));
  EXPECT_EQ(le32(-1), image.substr(52 + 16 + 12, 4));
  EXPECT_EQ(le32(1), image.substr(52 + 32 + 12, 4));
  EXPECT_EQ(le32(2), image.substr(52 + 48 + 12, 4));
}

// Random dialogues in which every triggered state has a weight, or none has: the trigger
// table lists the triggered states sorted stably by weight (or by number), whatever the
// spread of the weights.
TEST_F(DlgTest, TriggersWithConsistentWeightsAreSortedStably) {
  // The fixed seed makes a failing round repeatable. Every third round is unweighted. Odd rounds
  // draw weights from -4 to 3, which forces many ties and so exercises stability; even rounds
  // spread them from -1000000000 to 999999999.
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    const bool weighted = round % 3 != 0;
    const std::int32_t spread = round % 2 ? 8 : 2000000000;
    Dialogue d;
    d.name = "W";
    std::vector<std::pair<std::int32_t, std::size_t>> expected;  // (weight, state)
    for (std::size_t i = 0, n = random() % 60; i < n; ++i) {
      d.states.push_back(make_state(TlkIndex{0}, "", {}));
      if (random() % 4 == 0) continue;
      d.states.back()->trigger = "T" + std::to_string(i);
      const auto weight = static_cast<std::int32_t>(random() % spread) - spread / 2;
      if (weighted) d.states.back()->weight = weight;
      // Unweighted states all get key 0, so the stable sort leaves them in state order.
      expected.emplace_back(weighted ? weight : 0, i);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string image = dlg_image(d);
    // The state at position k of the sorted list must store trigger index k, found 12 bytes into
    // its record.
    for (std::size_t k = 0; k < expected.size(); ++k)
      ASSERT_EQ(le32(static_cast<std::uint32_t>(k)),
                image.substr(52 + 16 * expected[k].second + 12, 4))
          << "round " << round << " state " << expected[k].second;
  }
}

// White space counts only directly after a closing parenthesis, so the spaces in "B ( x)" survive,
// and a parenthesis with no run after it gains nothing. The explicit length 6 in the last case
// carries the NUL into the test.
TEST_F(DlgTest, NormalisesEveryRunAfterAParenthesis) {
  EXPECT_EQ("A()\r\n", dlg_text("A()\r\n\r\n"));
  EXPECT_EQ("A()\r\nB()", dlg_text("A()   B()"));
  EXPECT_EQ("A()\r\nB ( x)", dlg_text("A()\t B ( x)"));
  EXPECT_EQ("A()", dlg_text("A()"));
  EXPECT_EQ("", dlg_text(""));
  EXPECT_EQ(")\r\n)\r\n))", dlg_text(") \n)\t))"));
  EXPECT_EQ(std::string("x\0)\r\ny", 6), dlg_text(std::string("x\0)  y", 6)));
}

// The terminating bit 0x8 wins over a stored target. JUNK and 5 are lost on loading, so the saved
// record has an empty name and state 0, while bit 0x40 is kept.
TEST_F(DlgTest, ExitWithANameLoadsAsExitAndSavesZeros) {
  TestDlg dlg;
  dlg.states = {{0, 0, 1, -1}};
  dlg.transitions = {{0x8 | 0x40, 0, 0, 0, 0, "JUNK", 5}};
  Dialogue d = quiet_load("X", make_dlg(dlg));
  ASSERT_EQ(1u, d.states.size());
  EXPECT_EQ(NextTarget{Exit{}}, d.states[0]->transitions[0]->next);
  dlg.transitions[0] = {0x8 | 0x40, 0, 0, 0, 0, "", 0};
  EXPECT_EQ(make_dlg(dlg), dlg_image(d));
}

// All five derived bits are set by hand although the transition has only a reply and a target.
// Saving must write 0x81: bit 0 from the reply plus the kept 0x80.
TEST_F(DlgTest, PresenceBitsInTransitionFlagsComeOnlyFromTheFields) {
  TestDlg dlg;
  dlg.states = {{0, 0, 1, -1}};
  dlg.transitions = {{0x1 | 0x80, 7, 0, 0, 0, "X", 0}};
  Dialogue d = quiet_load("X", make_dlg(dlg));
  d.states[0]->transitions[0]->flags = 0x1F | 0x80;
  EXPECT_EQ(make_dlg(dlg), dlg_image(d));
}

// For a state, unlike a transition, an empty trigger counts as no trigger: it gets no weight, and
// saving drops its table entry as well as the index.
TEST_F(DlgTest, EmptyStateTriggerLoadsAsNoneAndSavesAsMinusOne) {
  TestDlg dlg;
  dlg.states = {{0, 0, 0, 0}};
  dlg.state_triggers = {""};
  Dialogue d = quiet_load("X", make_dlg(dlg));
  EXPECT_EQ("", d.states[0]->trigger);
  EXPECT_FALSE(d.states[0]->weight);
  dlg.states[0].trigger = -1;
  dlg.state_triggers.clear();
  EXPECT_EQ(make_dlg(dlg), dlg_image(d));
}

// Replaces four bytes of `bytes` at `offset`.
std::string patched(std::string bytes, std::size_t offset, std::uint32_t value) {
  // `bytes` is a by-value copy, so one good image can serve several cases.
  return bytes.replace(offset, 4, le32(value));
}

TEST_F(DlgTest, BadFilesLoadAsEmptyDialogues) {
  const std::string good = make_dlg(sample_dlg());
  // State 1 starts at 68, the transitions at 116, and the state trigger table at 276, after five
  // 32-byte transitions.
  const std::size_t state1 = 52 + 16, trans0 = 52 + 64;
  const std::size_t strig_table = trans0 + 5 * 32;
  const std::size_t strig0_length = sample_dlg().state_triggers[0].size();
  // Two states and nothing after the state table.
  TestDlg states_only;
  states_only.states = {{0, 0, 0, -1}, {1, 0, 0, -1}};
  // One state listing five transitions of a table of two that ends the file.
  TestDlg short_table;
  short_table.states = {{0, 0, 5, -1}};
  short_table.transitions = {{0x8, 0, 0, 0, 0, "", 0}, {0x8, 0, 0, 0, 0, "", 0}};

  struct Case {
    const char* what;
    std::string bytes;
    std::string printed;
  };
  const std::string loaded = "[bad.DLG] loaded\n";
  // The load line still follows the error, because a damaged state ends the reading but not the
  // load.
  auto state_error = [&](int state, const std::string& why) {
    return "ERROR: problem loading state " + std::to_string(state) + ": Failure(\"" + why +
           "\")\n" + loaded;
  };
  auto outside = [](std::int64_t entry, std::int64_t table) {
    return "entry " + std::to_string(entry) + " of the table at " + std::to_string(table) +
           " lies outside the file";
  };
  // Errors name the first state that cannot be read. With a huge state count, states 0 and 1 load
  // and state 2 fails. Damage to trigger entry 0 shows up at state 3, the state using it. Offsets
  // and indices are reported as signed, so 0xFFFFFFF0 prints as -16, but text lengths as unsigned.
  // Index 0x10000000 times 8 bytes is 2147483648, one more than a signed 32-bit value can hold.
  const std::vector<Case> cases = {
      {"empty", "", loaded},
      {"short signature", "DLG V1", loaded},
      {"other signature", "DLG V2.0" + good.substr(8), loaded},
      {"too small", good.substr(0, 51), "WARNING: BAD is not a valid DLG file (too small)" + loaded},
      {"state table cut", make_dlg(states_only).substr(0, state1 + 8),
       state_error(1, outside(1, 52))},
      {"huge state count", patched(make_dlg(states_only), 8, 0x7FFFFFFF),
       state_error(2, outside(2, 52))},
      {"negative state offset", patched(good, 12, 0xFFFFFFF0), state_error(0, outside(0, -16))},
      {"negative first transition", patched(good, state1 + 4, 0xFFFFFFFF),
       state_error(1, outside(-1, trans0))},
      {"transition count past the table", make_dlg(short_table), state_error(0, outside(2, 68))},
      {"trigger index past the table", patched(good, state1 + 12, 0x10000000),
       state_error(1, outside(0x10000000, strig_table))},
      {"text offset past the end", patched(good, strig_table, good.size()),
       state_error(3, "text of " + std::to_string(strig0_length) + " bytes at " +
                          std::to_string(good.size()) + " lies outside the file")},
      {"huge text length", patched(good, strig_table + 4, 0xFFFFFFFF),
       state_error(3, "text of 4294967295 bytes at " +
                          std::to_string(read_int32(good, strig_table)) + " lies outside the file")},
      {"transition table far past the end", patched(good, 0x14, 0x7FFFFFF0),
       state_error(0, outside(0, 0x7FFFFFF0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [d, printed] = load_printing("bad", c.bytes);
    EXPECT_EQ("BAD", d.name);
    EXPECT_TRUE(d.states.empty());
    EXPECT_EQ(0u, d.flags);
    EXPECT_EQ(c.printed, printed);
  }
}

// State 0 is noted before state 1 fails, so its transition stays in the index although the
// returned dialogue is empty. The target is stored as "sample" but found under "SAMPLE".
TEST_F(DlgTest, LoadingNotesTransitionsInTheFromIndexUpToTheDamage) {
  quiet_load("Sample", make_dlg(sample_dlg()));
  ASSERT_EQ(1u, from_index.transitions_into("SAMPLE", 3).size());
  EXPECT_EQ(3, from_index.transitions_into("SAMPLE", 3)[0].state);
  // State 0 leads to SAMPLE 3; state 1 lists a transition past the table.
  TestDlg damaged;
  damaged.states = {{0, 0, 1, -1}, {0, 1, 1, -1}};
  damaged.transitions = {{0, 0, 0, 0, 0, "sample", 3}};
  EXPECT_TRUE(quiet_load("bad", make_dlg(damaged)).states.empty());
  ASSERT_EQ(2u, from_index.transitions_into("SAMPLE", 3).size());
  EXPECT_EQ("BAD", from_index.transitions_into("SAMPLE", 3)[0].dialogue);
}

// Unbounded, this small file would expand to 4,000,000 transitions with 4000-byte actions, about
// 16 GB of text. The exact state at which loading stops is left open.
TEST_F(DlgTest, RepeatedRecordsCannotGrowWithoutBound) {
  // 2000 states that each list the same 2000 transitions, each with one large action: the
  // load stops with a state error instead of building millions of records.
  TestDlg dlg;
  dlg.actions = {std::string(4000, 'x')};
  for (int i = 0; i < 2000; ++i) {
    dlg.states.push_back({0, 0, 2000, -1});
    dlg.transitions.push_back({0x4 | 0x8, 0, 0, 0, 0, "", 0});
  }
  auto [d, printed] = load_printing("loop", make_dlg(dlg));
  EXPECT_TRUE(d.states.empty());
  EXPECT_NE(std::string::npos, printed.find("ERROR: problem loading state "));
}

// Each case spoils a freshly loaded dialogue, so one bad value cannot hide another. The old
// contents must survive, which holds only if the image is built before the path is opened for
// writing.
TEST_F(DlgTest, SaveRefusesUnresolvedValues) {
  struct Case {
    const char* failure;
    std::function<void(Dialogue&)> spoil;
  };
  const std::vector<Case> cases = {
      {"tlk_ify: ls", [](Dialogue& d) { d.states[0]->say = LocalString{"hi", "", "", ""}; }},
      {"tlk_ify: ts", [](Dialogue& d) { d.states[0]->transitions[0]->reply = TransString{4}; }},
      {"tlk_ify: ts", [](Dialogue& d) { d.states[0]->transitions[0]->journal = TransString{4}; }},
      {"emit_dlg symbolic transition",
       [](Dialogue& d) { d.states[0]->transitions[0]->next = Symbolic{"X", "a"}; }},
      {"unresolved COPY_TRANS",
       [](Dialogue& d) { d.states[0]->transitions[0]->next = CopyTrans{"X", "a"}; }},
  };
  testing::TempDir dir;
  const std::string path = dir.file("X.DLG");
  testing::write_file(path, "old");
  for (const Case& c : cases) {
    Dialogue d = quiet_load("X", make_dlg(sample_dlg()));
    c.spoil(d);
    try {
      save_dlg(d, path);
      ADD_FAILURE() << c.failure;
    } catch (const Failure& e) {
      EXPECT_EQ(c.failure, e.message());
    }
    EXPECT_EQ("old", testing::read_file(path));
  }
}

// The printed name comes from the dialogue, not from the path, hence SAMPLE.DLG for out.dlg. The
// transition count is the sum over the states: 2 + 1 + 0 + 2 = 5.
TEST_F(DlgTest, SaveWritesTheFileAndReportsItsCounts) {
  testing::TempDir dir;
  const std::string bytes = make_dlg(sample_dlg());
  Dialogue d = quiet_load("Sample", bytes);
  ::testing::internal::CaptureStdout();
  save_dlg(d, dir.file("out.dlg"));
  EXPECT_EQ("[SAMPLE.DLG] saved\t4 states, 5 trans, 2 strig, 2 ttrig, 2 actions\n",
            ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(bytes, testing::read_file(dir.file("out.dlg")));
}

}  // namespace
}  // namespace tazel
