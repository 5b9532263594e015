// Benchmark of the installer as a whole process: a mod of 500, 2,000 and 8,000
// COPY_EXISTING actions with patches, installed with --yes and then uninstalled, on a game
// of 50,000 resources. The time per action should stay flat: no lookup may rescan the KEY,
// the override folder or the uninstall list per file.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "generated_sources.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

constexpr int k_resources = 50000;

double seconds_of(const std::vector<std::string>& args, const testing::TempDir& dir) {
  testing::RunOptions options = testing::in_dir(dir);
  options.input = "\n";
  auto start = std::chrono::steady_clock::now();
  testing::RunResult r = testing::run_tazel(args, options);
  auto end = std::chrono::steady_clock::now();
  if (r.status != 0) throw std::runtime_error("tazel failed: " + r.out.substr(r.out.size() - 500));
  return std::chrono::duration<double>(end - start).count();
}

void BM_InstallCopyExisting(benchmark::State& state) {
  testing::TempDir dir;
  bench::write_install_game(dir.path().string(), k_resources, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double install = seconds_of({"mod/mod.tp2", "--yes", "--tlkout", "dialog.tlk"}, dir);
    double uninstall = seconds_of({"mod/mod.tp2", "--uninstall"}, dir);
    state.SetIterationTime(install + uninstall);
    state.counters["install_s"] = install;
    state.counters["uninstall_s"] = uninstall;
    state.counters["us_per_action"] = 1e6 * (install + uninstall) / state.range(0);
  }
}
BENCHMARK(BM_InstallCopyExisting)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tazel
