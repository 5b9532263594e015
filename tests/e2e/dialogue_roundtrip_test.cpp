// Randomized round trips: small random .DLG files are turned into .D text (with the emitter's
// options, and .TRA files with --trans), compiled again against the same game, and must come
// back byte for byte. Kept out of the generator, as the text forms cannot carry them back:
// texts and target names holding both a tilde and a double quote that end in a tilde or hold
// five tildes in a row (a name of that kind is reported instead, see the last test), present
// but empty transition triggers, empty state triggers, and (where texts are
// written as literals) strrefs outside the string table or entries that repeat another
// entry's text and sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/game_builder.h"
#include "support/random.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

constexpr std::uint16_t k_dlg = 1011;

// Emitter options of one batch, and what they allow the generator to use.
struct Mode {
  std::vector<std::string> options;
  bool trans = false;
  // Texts are written as literals (text-first or a translation file), so only strrefs inside
  // the table can be used: an invalid strref shows as a text that reads back as no literal.
  bool literal_texts = false;
};

const std::vector<Mode>& modes() {
  static const std::vector<Mode> list = {
      {{}, false, false},
      {{"--noheader"}, false, false},
      {{"--nofrom"}, false, false},
      {{"--nocom"}, false, false},
      {{"--transref"}, false, false},
      {{"--text"}, false, true},
      {{"--text", "--nocom"}, false, true},
      {{"--text", "--nofrom", "--noheader"}, false, true},
      {{"--trans"}, true, true},
      {{"--trans", "--transref"}, true, true},
      {{"--trans", "--nocom"}, true, true},
      {{"--trans", "--transref", "--nocom", "--text"}, true, true},
  };
  return list;
}

// Trigger and action texts as saving leaves them: every ")" followed by a run of CR, LF, tab
// and space is followed by exactly CR LF.
std::string normalised(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != ')') continue;
    std::size_t end = i + 1;
    while (end < text.size() && std::string(" \t\r\n").find(text[end]) != std::string::npos) ++end;
    if (end > i + 1) out += "\r\n";
    i = end - 1;
  }
  return out;
}

bool has(const std::string& text, char c) {
  return text.find(c) != std::string::npos;
}

// Whether a literal can carry the text: one holding both a tilde and a double quote is
// written between five tildes, which end at the next five.
bool writable(const std::string& text) {
  if (!has(text, '~') || !has(text, '"')) return true;
  return text.back() != '~' && text.find("~~~~~") == std::string::npos;
}

// A text made of random pieces that a literal can carry.
std::string random_text(Random& random, const std::vector<std::string>& pieces, int most) {
  while (true) {
    std::string text;
    int count = 1 + static_cast<int>(random.below(most));
    for (int i = 0; i < count; ++i) text += random.pick(pieces);
    if (writable(text)) return text;
  }
}

using namespace std::string_literals;

// Pieces of texts: delimiters of every literal and comment form, line ends, NUL and bytes
// above 127, and words the lexer knows.
const std::vector<std::string> k_string_pieces = {
    "Hello", " ",   "world", "\"", "~",  "(",        ")", "\xe9t\xe9", "\xff", "\x80", "\n",
    "\r\n",  "\r",  "*/",    "/*", "//", "[",        "]", "@1",        "#2",   "=",    "a",
    "B",     "END", "\t",    "!?", "==", "\xc4\xd6", "'", "-",         "\0x"s};

// clang-format off
const std::vector<std::string> k_script_pieces = {
    "True()", "Global(\"x\",\"GLOBAL\",1)", "~", "\xe4\xf6\xfc", "(", ")", " ", "\r\n",
    "\n", "\t", "!", "*/", "/*", "OR(2)", "\"", "x", ")  ", ")\t\r\n", "//", "[A]", "#3", "@4",
    "\xa0", "\0"s};
// clang-format on

const std::vector<std::string> k_sounds = {"", "", "", "SND1", "A_B-C", "\xc9X", "12345678"};

// The string table of a batch: unique (text, sound) entries, as reading texts back as
// literals finds the entry holding the text; a female table of the same size when asked.
void add_strings(Random& random, TestGame& game) {
  std::set<std::pair<std::string, std::string>> seen;
  int count = 5 + static_cast<int>(random.below(30));
  game.with_female = random.chance(30);
  while (static_cast<int>(game.strings.size()) < count) {
    TestString entry{random_text(random, k_string_pieces, 5), random.pick(k_sounds)};
    if (random.chance(5)) entry.text.clear();
    if (!seen.insert({entry.text, entry.sound}).second) continue;
    game.strings.push_back(entry);
    TestString female = entry;
    if (random.chance(40)) female.text = random_text(random, k_string_pieces, 3);
    if (random.chance(20)) female.sound = random.pick(k_sounds);
    game.female_strings.push_back(female);
  }
}

struct Batch {
  Mode mode;
  TestGame game;
  std::vector<std::string> names;
  std::vector<std::string> files;  // the original .DLG bytes, by name
};

std::int32_t random_strref(Random& random, const Batch& batch) {
  auto count = static_cast<std::uint32_t>(batch.game.strings.size());
  if (!batch.mode.literal_texts && random.chance(10))
    return random.chance(50) ? -1 - static_cast<std::int32_t>(random.below(3))
                             : static_cast<std::int32_t>(count + random.below(100));
  return static_cast<std::int32_t>(random.below(count));
}

// The name of a dialogue the batch does not hold, at most eight bytes, made of pieces that
// need each literal form, as long as a literal can carry it.
std::string stranger_name(Random& random) {
  static const std::vector<std::string> pieces = {"A", "~", "\"", "Z", "\xc9", " ", "~~", "9"};
  while (true) {
    std::string name;
    for (int count = 1 + static_cast<int>(random.below(5)); count > 0; --count)
      name += random.pick(pieces);
    if (name.size() <= 8 && writable(name)) return name;
  }
}

// Where a transition leads: the end, a state of its own dialogue (sometimes past its end or
// negative), a state of another dialogue of the batch, or of a dialogue the batch does not hold.
void random_target(Random& random, const Batch& batch, const std::string& own, int states,
                   TestDlgTransition& t) {
  static const std::vector<std::string> strangers = {"OUTSIDE", "X",        "\xc9L\xc8VE",
                                                     "A B~C",   "12345678", "Q\"Z"};
  std::uint32_t kind = random.below(10);
  if (kind < 3) {
    t.flags |= 8;
    return;
  }
  if (kind < 7) {
    t.next_dialogue = own;
    t.next_state = static_cast<std::int32_t>(random.below(states + 2));
    if (random.chance(5)) t.next_state = -1;
  } else if (kind < 9) {
    t.next_dialogue = random.pick(batch.names);
    t.next_state = static_cast<std::int32_t>(random.below(12));
  } else {
    t.next_dialogue = random.chance(50) ? random.pick(strangers) : stranger_name(random);
    t.next_state = static_cast<std::int32_t>(random.below(50));
  }
}

// One dialogue, its tables laid out as saving lays them out: transitions in state order,
// each text in its own table entry, the state triggers in a random order of their states.
TestDlg random_dialogue(Random& random, const Batch& batch, const std::string& name) {
  TestDlg dlg;
  int states = static_cast<int>(random.below(random.chance(10) ? 40 : 9));
  dlg.flags = random.chance(30) ? random.next() : 0;
  std::vector<int> triggered;
  for (int i = 0; i < states; ++i) {
    TestDlgState state;
    state.say = random_strref(random, batch);
    state.first_transition = static_cast<std::int32_t>(dlg.transitions.size());
    state.transition_count = static_cast<std::int32_t>(random.below(5));
    if (random.chance(60)) triggered.push_back(i);
    for (int t = 0; t < state.transition_count; ++t) {
      TestDlgTransition transition;
      if (random.chance(20)) transition.flags = random.next() & ~0x1Fu;
      if (random.chance(60)) {
        transition.flags |= 1;
        transition.reply = random_strref(random, batch);
      }
      if (random.chance(15)) {
        transition.flags |= 16;
        transition.journal = random_strref(random, batch);
      }
      // A present but empty trigger is written as ~~, which reads back as no trigger.
      if (random.chance(50)) {
        transition.flags |= 2;
        transition.trigger = static_cast<std::int32_t>(dlg.transition_triggers.size());
        dlg.transition_triggers.push_back(normalised(random_text(random, k_script_pieces, 6)));
      }
      if (random.chance(40)) {
        transition.flags |= 4;
        transition.action = static_cast<std::int32_t>(dlg.actions.size());
        dlg.actions.push_back(
            random.chance(5) ? "" : normalised(random_text(random, k_script_pieces, 6)));
      }
      random_target(random, batch, name, states, transition);
      dlg.transitions.push_back(transition);
    }
    dlg.states.push_back(state);
  }
  // Trigger indices: in state order or shuffled. An empty state trigger is saved as none.
  std::vector<int> order(triggered.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  if (random.chance(60)) {
    for (std::size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[random.below(k)]);
  }
  dlg.state_triggers.resize(triggered.size());
  for (std::size_t k = 0; k < triggered.size(); ++k) {
    dlg.states[triggered[k]].trigger = order[k];
    std::string text;
    while (text.empty()) text = normalised(random_text(random, k_script_pieces, 5));
    dlg.state_triggers[order[k]] = text;
  }
  return dlg;
}

Batch random_batch(Random& random, const Mode& mode) {
  Batch batch;
  batch.mode = mode;
  add_strings(random, batch.game);
  int dialogues = 4 + static_cast<int>(random.below(12));
  for (int d = 0; d < dialogues; ++d) batch.names.push_back("RT" + std::to_string(d));
  for (const std::string& name : batch.names) {
    batch.files.push_back(make_dlg(random_dialogue(random, batch, name)));
    batch.game.resources.push_back({name, k_dlg, batch.files.back(), 0});
  }
  return batch;
}

std::size_t first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// Runs one batch through both directions and reports every dialogue that changed.
void check_round_trip(const Batch& batch, int index) {
  TempDir dir;
  batch.game.write_to(dir.path().string());
  std::filesystem::create_directories(dir.path() / "out");

  std::vector<std::string> to_d = batch.mode.options;
  for (const std::string& name : batch.names) to_d.push_back(name + ".DLG");
  RunResult emitted = run_tazel(to_d, in_dir(dir));
  ASSERT_EQ(0, emitted.status) << emitted.out;
  ASSERT_EQ(std::string::npos, emitted.out.find("ERROR")) << emitted.out;

  std::vector<std::string> compile;
  for (const std::string& name : batch.names) {
    compile.push_back(name + ".D");
    if (batch.mode.trans) compile.push_back(name + ".TRA");
  }
  compile.push_back("--out");
  compile.push_back("out");
  RunResult compiled = run_tazel(compile, in_dir(dir));
  ASSERT_EQ(0, compiled.status) << compiled.out;
  ASSERT_EQ(std::string::npos, compiled.out.find("ERROR")) << compiled.out;

  for (std::size_t d = 0; d < batch.names.size(); ++d) {
    const std::string& name = batch.names[d];
    std::string back = read_file(dir.file("out/" + name + ".DLG"));
    if (back == batch.files[d]) continue;
    std::string options;
    for (const std::string& o : batch.mode.options) options += " " + o;
    ADD_FAILURE() << "batch " << index << ", options" << options << ": dialogue " << name
                  << " differs at byte " << first_difference(back, batch.files[d]) << " (sizes "
                  << back.size() << ", " << batch.files[d].size() << ")\n"
                  << read_file(dir.file(name + ".D")) << "\n"
                  << compiled.out;
  }
}

// One test per set of options, so that they run in parallel; each its own fixed seed.
class DialogueRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DialogueRoundTrip, RandomDialoguesCompileBackToTheirBytes) {
  const Mode& mode = modes()[GetParam()];
  Random random(20240611 + GetParam());
  const int batches = 3;
  for (int b = 0; b < batches; ++b) {
    SCOPED_TRACE("batch " + std::to_string(b));
    check_round_trip(random_batch(random, mode), b);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOptionSet, DialogueRoundTrip,
                         ::testing::Range<std::size_t>(0, modes().size()));

// A target name that no literal can carry is reported with its transition, and no D file
// is left that would read back as another dialogue.
TEST(DialogueNames, ANameNoLiteralCanHoldIsReported) {
  for (const std::string name : {"A~\"~", "\"~~~~~"}) {
    TempDir dir;
    TestGame game = game_with({{"Hi", ""}});
    TestDlg dlg;
    dlg.states.push_back({0, 0, 2, -1});
    dlg.transitions.push_back({8});
    TestDlgTransition away;
    away.next_dialogue = name;
    dlg.transitions.push_back(away);
    game.resources.push_back({"RT0", k_dlg, make_dlg(dlg), 0});
    game.write_to(dir.path().string());
    RunResult r = run_tazel({"RT0.DLG"}, in_dir(dir));
    EXPECT_EQ(1, r.status) << name;
    const std::string failure =
        "Failure(\"emit_d : no D literal can hold the dialogue name [" + name + "]\")";
    EXPECT_NE(std::string::npos, r.out.find("ERROR: problem emitting trans 1: " + failure + "\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("ERROR: problem emitting state 0: " + failure + "\n"))
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("RT0.D"))) << name;
  }
}

}  // namespace
}  // namespace tazel::testing
