// Benchmarks of the later .TP2 form as whole installer runs, each at 1x, 4x and 16x:
//  - FOR loops of 100,000 passes with a SET and a WRITE_LONG each (1, 4 and 16 such loops,
//    each run by an outer loop, as one loop stops after 1,000,000 passes);
//  - COPY_EXISTING_REGEXP over a game of 20,000, 80,000 and 320,000 items: every item
//    matches, is read and patched (READ_LONG, PATCH_IF), and none changes, so nothing is
//    written (BUT_ONLY_IF_IT_CHANGES): the time is the candidates, the match and the reads;
//  - EVALUATE_BUFFER over a copied text of 1, 4 and 16 MB, one %name% in every 16 bytes
//    (set variables, unset names that stay as written, and lone percent signs).
// The time per unit (pass, resource, megabyte) should stay flat. Each row installs with
// --yes (timed) and uninstalls (untimed) before the next round.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "generated_sources.h"
#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

constexpr int k_loop_passes = 100000;
constexpr int k_regexp_resources = 20000;
constexpr std::size_t k_megabyte = 1024 * 1024;

// The time of one run that must print `expected`.
double seconds_of(const std::vector<std::string>& args, const testing::TempDir& dir,
                  const std::string& expected) {
  testing::RunOptions options = testing::in_dir(dir);
  options.input = "\n";
  auto start = std::chrono::steady_clock::now();
  testing::RunResult r = testing::run_tazel(args, options);
  auto end = std::chrono::steady_clock::now();
  if (r.status != 0 || !testing::contains(r.out, expected))
    throw std::runtime_error("tazel failed: " +
                             r.out.substr(r.out.size() > 500 ? r.out.size() - 500 : 0));
  return std::chrono::duration<double>(end - start).count();
}

// Installs the mod of `dir` (timed) and removes it again (untimed), `units` being what the
// row counts per second.
void time_install(benchmark::State& state, const testing::TempDir& dir, double units,
                  const char* unit_name) {
  for (auto _ : state) {
    const double install = seconds_of({"mod/mod.tp2", "--yes"}, dir, "SUCCESSFULLY INSTALLED");
    seconds_of({"mod/mod.tp2", "--uninstall"}, dir, "SUCCESSFULLY REMOVED");
    state.SetIterationTime(install);
    state.counters[unit_name] = units;
    state.counters["ns_per_unit"] = 1e9 * install / units;
  }
}

void write_mod(const testing::TempDir& dir, const std::string& component) {
  testing::write_file(dir.file("mod/mod.tp2"),
                      "BACKUP ~mod/backup~ SUPPORT ~bench~\nBEGIN ~Later form~\n" + component);
}

void BM_LaterForLoop(benchmark::State& state) {
  const int loops = static_cast<int>(state.range(0));
  testing::TempDir dir;
  bench::write_install_game(dir.path().string(), 1, 1);
  write_mod(dir,
            "COPY_EXISTING ~IT000000.ITM~ ~override~\n"
            "  FOR (loop = 0; loop < " +
                std::to_string(loops) +
                "; ++loop) BEGIN\n"
                "    FOR (i = 0; i < " +
                std::to_string(k_loop_passes) +
                "; ++i) BEGIN\n"
                "      SET x = i * 2 + loop\n"
                "      WRITE_LONG 0x60 x\n"
                "    END\n"
                "  END\n");
  time_install(state, dir, static_cast<double>(loops) * k_loop_passes, "passes");
}

void BM_LaterCopyExistingRegexp(benchmark::State& state) {
  const int resources = k_regexp_resources * static_cast<int>(state.range(0));
  testing::TempDir dir;
  bench::write_install_game(dir.path().string(), resources, 1);
  write_mod(dir,
            "COPY_EXISTING_REGEXP ~^IT[0-9]+\\.ITM$~ ~override~\n"
            "  READ_LONG 0x60 price\n"
            "  PATCH_IF price = 123456789 BEGIN WRITE_LONG 0x60 0 END\n"
            "BUT_ONLY_IF_IT_CHANGES\n");
  time_install(state, dir, resources, "resources");
}

// About `bytes` of text, one %name% reference in every 16 bytes.
std::string text_to_expand(std::size_t bytes) {
  static const char* const k_pieces[] = {"set %chapter%; ", "unset %nobody% ", "100% %kit%  ",
                                         "plain words   \n"};
  std::string text;
  text.reserve(bytes + 64);
  for (std::size_t i = 0; text.size() < bytes; ++i) text += k_pieces[i % 4];
  return text;
}

void BM_LaterEvaluateBuffer(benchmark::State& state) {
  const std::size_t bytes = k_megabyte * static_cast<std::size_t>(state.range(0));
  testing::TempDir dir;
  bench::write_install_game(dir.path().string(), 1, 1);
  testing::write_file(dir.file("mod/text.txt"), text_to_expand(bytes));
  write_mod(dir,
            "OUTER_SET chapter = 7\nOUTER_SPRINT kit ~a kit~\n"
            "COPY ~mod/text.txt~ ~override/text.txt~ EVALUATE_BUFFER\n");
  time_install(state, dir, static_cast<double>(bytes) / k_megabyte, "megabytes");
}

// Each row at 1x, 4x and 16x, timed by the runs themselves.
void scales(benchmark::internal::Benchmark* row) {
  row->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}
BENCHMARK(BM_LaterForLoop)->Apply(scales);
BENCHMARK(BM_LaterCopyExistingRegexp)->Apply(scales);
BENCHMARK(BM_LaterEvaluateBuffer)->Apply(scales);

}  // namespace
}  // namespace tazel
