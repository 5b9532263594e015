// Benchmark of the D compiler: one generated batch of 20 dialogues (BEGIN states leading to
// each other by label, APPEND states with COPY_TRANS, EXTEND_BOTTOM into many states and
// INTERJECT_COPY_TRANS chains between dialogues) processed at 1, 4 and 16 times its base
// size of 20,000 states and about 60,000 transitions. The time per state should stay flat.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog/compiler.h"
#include "dialog/dialogue_table.h"
#include "dialog/translations.h"
#include "game/game.h"
#include "lang/d_syntax.h"

namespace tazel {
namespace {

// Generates D actions as in-memory syntax objects, without parsing any D text, and times only
// DBatch::process_actions on them. Small builders make one action each, and generated_batch
// strings them together for a given scale. Targets are picked by modular arithmetic on dialogue
// numbers and state labels, so the input is the same on every run and each target falls inside the
// range the BEGIN actions define. BM_CompileBatch builds a new batch per iteration with the timer
// paused, then measures the resulting table for its counters.
constexpr int k_dialogues = 20;
// Per dialogue at scale 1.
constexpr int k_begin_states = 800;
constexpr int k_appended_states = 150;
// Each interjection carries two chain lines, so a dialogue gets 800 + 150 + 25 * 2 = 1,000 states
// at scale 1.
constexpr int k_interjections = 25;
constexpr int k_extend_every = 20;

// Wraps round, so callers may pass k + 5 for the last dialogue: 19 + 5 gives DLG4.
std::string dialogue_name(int k) {
  return "DLG" + std::to_string(k % k_dialogues);
}
std::string label(int i) {
  return "s" + std::to_string(i);
}

TransitionPtr to(const std::string& dialogue, const std::string& target) {
  auto t = std::make_shared<Transition>();
  t->next = Symbolic{dialogue, target};
  return t;
}

LocalString text(int k, int i, const char* kind) {
  std::string t = std::string(kind) + " " + std::to_string(k) + "." + std::to_string(i);
  return LocalString{t, "", t, ""};
}

d::BEGIN begin_dialogue(int k, int states) {
  Dialogue dialogue{dialogue_name(k), {}, 0};
  for (int i = 0; i < states; ++i) {
    // The replies form a ring through the dialogue, the last state leading back to s0.
    auto reply = to(dialogue_name(k), label((i + 1) % states));
    reply->reply = TlkIndex{i % 7};
    std::vector<TransitionPtr> transitions{reply, to(dialogue_name(k + 1), label((i * 7) % states)),
                                           to(dialogue_name(k + 2), label((i * 13 + 5) % states))};
    dialogue.states.push_back(make_state(text(k, i, "Say"), label(i), transitions));
  }
  return d::BEGIN{std::move(dialogue)};
}

d::APPEND appended(int k, int begin_states, int count) {
  d::APPEND append{dialogue_name(k), {}};
  for (int i = 0; i < count; ++i) {
    auto copy = std::make_shared<Transition>();
    // The modulus must be the state count given to begin_dialogue, or the label could name a state
    // that no BEGIN defines.
    copy->next = CopyTrans{dialogue_name(k + 3), label((i * 31) % begin_states)};
    std::vector<TransitionPtr> transitions{to(dialogue_name(k), label((i * 17) % begin_states)),
                                           to(dialogue_name(k + 5), label(i % begin_states)), copy};
    // The "a" prefix keeps these labels apart from the "s" labels of the BEGIN states.
    append.states.push_back(make_state(TlkIndex{i}, "a" + std::to_string(i), transitions));
  }
  return append;
}

d::EXTEND_BOTTOM extension(int k, int begin_states) {
  d::EXTEND_BOTTOM extend{dialogue_name(k), {}, 0, {to(dialogue_name(k), label(0))}};
  // With 800 states this lists s0, s20, ... s780: 40 labels for a single transition.
  for (int i = 0; i < begin_states; i += k_extend_every) extend.labels.push_back(label(i));
  return extend;
}

d::INTERJECT_COPY_TRANS interjection(int k, int n, int begin_states) {
  // 37 shares no factor with 800 or its multiples by 4 and 16, so the interjections of one
  // dialogue interrupt different states: s11, s48, s85 and so on.
  std::string interrupted = label((n * 37 + 11) % begin_states);
  auto copy = std::make_shared<Transition>();
  copy->next = CopyTrans{dialogue_name(k), interrupted};
  std::vector<ChainLine> lines{
      {dialogue_name(k + 1), std::nullopt, text(k, n, "Interjection"), std::nullopt},
      {dialogue_name(k), std::string("True()"), text(k, n, "Answer"), std::nullopt}};
  return d::INTERJECT_COPY_TRANS{
      dialogue_name(k), interrupted, "V" + std::to_string(n), std::move(lines), {copy}};
}

std::vector<DAction> generated_batch(int scale) {
  const int begin_states = k_begin_states * scale;
  std::vector<DAction> actions;
  // All BEGIN actions come first, since the later ones refer to states of other dialogues,
  // including higher-numbered ones.
  for (int k = 0; k < k_dialogues; ++k) actions.push_back(begin_dialogue(k, begin_states));
  for (int k = 0; k < k_dialogues; ++k) {
    actions.push_back(appended(k, begin_states, k_appended_states * scale));
    actions.push_back(extension(k, begin_states));
    for (int n = 0; n < k_interjections * scale; ++n)
      actions.push_back(interjection(k, n, begin_states));
  }
  return actions;
}

// The states and transitions of the table a batch left, shared transitions counted once
// per state that holds them.
std::pair<std::size_t, std::size_t> table_size(DialogueTable& table) {
  std::size_t states = 0;
  std::size_t transitions = 0;
  for (const std::string& name : table.names()) {
    for (const StatePtr& s : table.dialogue(name).states) {
      states += 1;
      transitions += s->transitions.size();
    }
  }
  return {states, transitions};
}

void BM_CompileBatch(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Game game;
  Translations translations;
  std::pair<std::size_t, std::size_t> size;
  for (auto _ : state) {
    state.PauseTiming();
    // The game outlives the iterations, so its new strings are reset to start each one alike.
    game.new_strings = NewStrings{};
    std::vector<DAction> actions = generated_batch(scale);
    auto batch = std::make_unique<DBatch>(game, translations);
    state.ResumeTiming();
    // The actions are moved away here, which is why each iteration generates them again.
    batch->process_actions(std::move(actions));
    state.PauseTiming();
    size = table_size(batch->table());
    // Destroyed while the timer is paused, so freeing the table is not counted.
    batch.reset();
    state.ResumeTiming();
  }
  state.counters["states"] = static_cast<double>(size.first);
  state.counters["transitions"] = static_cast<double>(size.second);
  // The inverted rate is time per state: 20,000 states in 40 ms would show as 2 microseconds.
  state.counters["per_state"] =
      benchmark::Counter(static_cast<double>(size.first) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CompileBatch)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazel
