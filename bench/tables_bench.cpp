// Benchmarks of the installer's string and table actions, run in process:
//  - STRING_SET by text: 2,500, 10,000 and 40,000 actions, each finding its string by text
//    in a table of 100,000 entries and recording the old entries; the time per action
//    should stay flat (one index lookup per text, no rebuild of the index). A second series
//    sets every string to the same new text, so that the moved entries pile up under one
//    text.
//  - One APPEND and one APPEND_COL on 2DA tables of 10,000, 40,000 and 160,000 rows: the
//    time per row should stay flat (one pass over the table).
//
// Messages go where the game benchmarks send them (a log on /dev/null, standard output
// diverted); the files are written in a scratch directory.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/settings.h"
#include "install/changed_strings.h"
#include "install/run_context.h"
#include "install/string_set.h"
#include "install/tables.h"
#include "support/runner.h"

namespace tazel {
namespace {

constexpr int k_table_strings = 100000;

LoaderSettings no_settings() { return LoaderSettings{}; }

Game game_of(int strings) {
  Game game = empty_game(no_settings());
  game.dialog.reserve(strings);
  for (int i = 0; i < strings; ++i)
    game.dialog.push_back({0, "", 0, 0, TlkText(fmt::format("String {}", i))});
  game.dialog_index.rebuild(game.dialog);
  return game;
}

void BM_StringSetByText(benchmark::State& state) {
  const int actions = static_cast<int>(state.range(0));
  const bool same_new_text = state.range(1) != 0;
  std::vector<tp::STRING_SET> string_sets;
  for (int i = 0; i < actions; ++i) {
    const int target = static_cast<int>((static_cast<long long>(i) * 7919) % k_table_strings);
    const std::string text = same_new_text ? "Removed" : fmt::format("Changed {}", i);
    string_sets.push_back({fmt::format("String {}", target), LocalString{text, "", text, ""}});
  }
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  std::filesystem::create_directories(dir.path() / "b/0");
  TpFile tp;
  for (auto _ : state) {
    state.PauseTiming();
    Game game = game_of(k_table_strings);
    Translations translations;
    InstallerState installer;
    ComponentTransaction transaction;
    RunContext context{.game = game,
                       .translations = translations,
                       .installer = installer,
                       .transaction = transaction,
                       .tp2_file = "bench.tp2",
                       .tp = &tp};
    std::filesystem::remove(dir.path() / "b/0/STRINGS.0");
    transaction.begin("b", 0);
    state.ResumeTiming();
    for (const tp::STRING_SET& action : string_sets) run_string_set(context, action);
    state.PauseTiming();
    transaction.commit({});
    state.ResumeTiming();
  }
  state.counters["per_action"] = benchmark::Counter(
      static_cast<double>(actions) * state.iterations(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_StringSetByText)
    ->ArgsProduct({{2500, 10000, 40000}, {0, 1}})
    ->ArgNames({"actions", "same_new_text"})
    ->Unit(benchmark::kMillisecond);

// A 2DA table of `rows` rows of five columns, as a loose file of the current directory.
void write_table(const testing::TempDir& dir, int rows) {
  std::string table = "2DA V1.0\r\n0\r\n        A      B      C      D      E\r\n";
  for (int i = 0; i < rows; ++i) table += fmt::format("ROW{:07d} 11 22 33 44 55\r\n", i);
  testing::write_file(dir.file("BIG.2DA"), table);
  std::filesystem::create_directories(dir.path() / "override");
}

template <typename Run>
void time_table_action(benchmark::State& state, Run&& run) {
  const int rows = static_cast<int>(state.range(0));
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  write_table(dir, rows);
  Game game = empty_game(no_settings());
  Translations translations;
  InstallerState installer;
  ComponentTransaction transaction;
  TpFile tp;
  RunContext context{.game = game,
                     .translations = translations,
                     .installer = installer,
                     .transaction = transaction,
                     .tp2_file = "bench.tp2",
                     .tp = &tp};
  for (auto _ : state) run(context, rows);
  state.counters["per_row"] =
      benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AppendRow(benchmark::State& state) {
  time_table_action(state, [](RunContext& context, int) {
    run_append(context, tp::APPEND{"BIG.2DA", "NEWROW 1 2 3 4 5", {tp::UNLESS{"NEWROW"}}});
  });
}
BENCHMARK(BM_AppendRow)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

void BM_AppendColumn(benchmark::State& state) {
  std::vector<std::string> items(static_cast<std::size_t>(state.range(0)) + 3, "9");
  time_table_action(state, [&](RunContext& context, int) {
    run_append_col(context, tp::APPEND_COL{"BIG.2DA", items, {}});
  });
}
BENCHMARK(BM_AppendColumn)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazel
