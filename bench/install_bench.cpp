// Benchmark of the installer as a whole process: a mod of 500, 2,000 and 8,000
// COPY_EXISTING actions with patches, installed with --yes and then uninstalled, on a game
// of 50,000 resources. The time per action should stay flat: no lookup may rescan the KEY,
// the override folder or the uninstall list per file.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

constexpr int k_resources = 50000;
constexpr std::uint16_t k_itm = 1005;

std::string item_name(int i) {
  return fmt::format("IT{:06d}", i);
}

void write_game(const testing::TempDir& dir) {
  testing::TestGame game = testing::game_with({{"Hello", ""}});
  const std::string item = testing::make_item({{1, 2}});
  for (int i = 0; i < k_resources; ++i) game.resources.push_back({item_name(i), k_itm, item, 0});
  game.write_to(dir.path().string());
  std::filesystem::create_directories(dir.path() / "override");
  std::filesystem::create_directories(dir.path() / "mod/backup");
}

void write_mod(const testing::TempDir& dir, int actions) {
  std::string tp2 = "BACKUP ~mod/backup~ AUTHOR ~bench~\nBEGIN ~Many copies~\n";
  for (int i = 0; i < actions; ++i) {
    int item = (i * 7919) % k_resources;
    tp2 += fmt::format(
        "COPY_EXISTING ~{}.ITM~ ~override~\n  WRITE_LONG 0x60 {}\n"
        "  SAY DESC ~Description {}~\n",
        item_name(item), i, i);
  }
  testing::write_file(dir.file("mod/mod.tp2"), tp2);
}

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
  write_game(dir);
  write_mod(dir, static_cast<int>(state.range(0)));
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
