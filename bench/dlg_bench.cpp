// Benchmarks of the DLG format: loading and saving dialogues of 1,000, 10,000 and 100,000 states
// (three transitions each, every state triggered, triggers stored in reverse state order
// so that saving sorts by weight). The files are built by tests/support/game_builder; the
// time per state should barely move between the two sizes.

#include <benchmark/benchmark.h>

#include <string>

#include "game/dlg.h"
#include "game/from_index.h"
#include "support/game_builder.h"

namespace {

using tazel::testing::TestDlg;

std::string dialogue_file(int states) {
  TestDlg dlg;
  for (int i = 0; i < states; ++i) {
    dlg.states.push_back({i, 3 * i, 3, states - 1 - i});
    dlg.transitions.push_back({0x1 | 0x2 | 0x4, i, 0, i, i, "BENCH", (i + 1) % states});
    dlg.transitions.push_back({0x1 | 0x4, i + 1, 0, 0, states + i, "OTHER", i});
    dlg.transitions.push_back({0x1 | 0x8, i + 2, 0, 0, 0, "", 0});
    dlg.transition_triggers.push_back("Global(\"t" + std::to_string(i) + "\",\"LOCALS\",1)");
    dlg.actions.push_back("SetGlobal(\"a" + std::to_string(i) + "\",\"LOCALS\",1)");
  }
  for (int i = 0; i < states; ++i) {
    dlg.actions.push_back("EscapeArea()");
    dlg.state_triggers.push_back("NumTimesTalkedTo(" + std::to_string(states - 1 - i) +
                                 ")\r\nTrue()");
  }
  return tazel::testing::make_dlg(dlg);
}

void BM_LoadDlg(benchmark::State& state) {
  const std::string bytes = dialogue_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tazel::reset_from_index();
    tazel::Dialogue dialogue = tazel::load_dlg("BENCH", bytes);
    benchmark::DoNotOptimize(dialogue.states.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LoadDlg)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveDlg(benchmark::State& state) {
  tazel::Dialogue dialogue =
      tazel::load_dlg("BENCH", dialogue_file(static_cast<int>(state.range(0))));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string image = tazel::dlg_image(dialogue);
    size = image.size();
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_SaveDlg)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
