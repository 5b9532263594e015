// Benchmarks of a generated .D file in the forms of today's mods (chains with entry
// conditions, short transitions, EXTEND_BOTTOM, INTERJECT_COPY_TRANS), at 1x, 4x and 16x of
// about 320 KB: parsing, and compiling what the parse gives. Both should keep a flat
// time per byte across the sizes.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog/compiler.h"
#include "dialog/translations.h"
#include "game/game.h"
#include "lang/parse.h"
#include "mixed_d.h"

namespace tazel {
namespace {

constexpr std::size_t k_base_bytes = 5 * 1024 * 1024 / 16;

void BM_ParseMixedD(benchmark::State& state) {
  const std::string text = bench::mixed_d_of_size(k_base_bytes * state.range(0)).text;
  for (auto _ : state) {
    auto actions = parse_d("mixed.d", text);
    benchmark::DoNotOptimize(actions.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / (1024 * 1024);
}
BENCHMARK(BM_ParseMixedD)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The batch of the parsed file, its texts queued as new strings; bytes are those of the source.
void BM_CompileMixedD(benchmark::State& state) {
  const std::string text = bench::mixed_d_of_size(k_base_bytes * state.range(0)).text;
  Game game;
  Translations translations;
  for (auto _ : state) {
    state.PauseTiming();
    game.new_strings = NewStrings{};
    std::vector<DAction> actions = parse_d("mixed.d", text);
    auto batch = std::make_unique<DBatch>(game, translations);
    state.ResumeTiming();
    batch->process_actions(std::move(actions));
    state.PauseTiming();
    batch.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / (1024 * 1024);
}
BENCHMARK(BM_CompileMixedD)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazel
