// Benchmarks of the parser: lexing and parsing a generated .D file and a generated .TRA
// file at 1x, 4x and 16x of a base size, the largest the size of the whole-process rows of
// scripts/perf.sh (a 16 MB .D file, 7.5 MB of .TRA text). The time per byte should stay flat
// across the sizes.

#include <benchmark/benchmark.h>

#include <string>

#include "generated_sources.h"
#include "lang/lexer.h"
#include "lang/parse.h"

namespace tazel {
namespace {

constexpr std::size_t k_d_base_bytes = 16000 * 1024 / 16;
constexpr std::size_t k_tra_base_bytes = 7680 * 1024 / 16;

void BM_ParseD(benchmark::State& state) {
  const std::string text = bench::generated_d(k_d_base_bytes * state.range(0));
  for (auto _ : state) {
    auto actions = parse_d("bench.d", text);
    benchmark::DoNotOptimize(actions.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / (1024 * 1024);
}
BENCHMARK(BM_ParseD)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ParseTra(benchmark::State& state) {
  const std::string text = bench::generated_tra(k_tra_base_bytes * state.range(0));
  for (auto _ : state) {
    auto entries = parse_tra("bench.tra", text);
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / (1024 * 1024);
}
BENCHMARK(BM_ParseTra)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The lexer alone over the .D text.
void BM_LexD(benchmark::State& state) {
  const std::string text = bench::generated_d(k_d_base_bytes * state.range(0));
  for (auto _ : state) {
    Lexer lexer = start_lexing("bench.d", text);
    std::size_t tokens = 0;
    while (next_token(lexer).kind != TokenKind::END_OF_INPUT) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LexD)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazel
