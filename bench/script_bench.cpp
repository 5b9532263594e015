// The AI-script compiler and decompiler at 1x, 4x and 16x of a base size whose 16x is 10 MB
// of generated .BAF text: parsing alone, compiling (parsing, resolving every name through the
// sample game's IDS files, writing the .BCS bytes), and decompiling those bytes back into
// text. The time per byte should stay flat.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "generated_scripts.h"
#include "script/baf_parser.h"
#include "script/compiler.h"
#include "script/decompiler.h"
#include "support/script_files.h"

namespace tazel {
namespace {

constexpr std::size_t k_base_bytes = 10 * 1024 * 1024 / 16;

IdsLibrary sample_library() {
  const std::map<std::string, std::string> files(testing::sample_ids_files().begin(),
                                                 testing::sample_ids_files().end());
  return IdsLibrary([files](const std::string& name) -> std::optional<std::string> {
    auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return found->second;
  });
}

// The bytes handed on are counted, not kept, as a save streams them to its file.
std::size_t compile_counting(ScriptContext& context, const std::string& text) {
  std::size_t bytes = 0;
  compile_baf(context, "bench.baf", text,
              [&bytes](std::string_view piece) { bytes += piece.size(); });
  return bytes;
}

void BM_BafParse(benchmark::State& state) {
  const std::string text = bench::generated_baf(k_base_bytes * state.range(0));
  for (auto _ : state) {
    BafParser parser("bench.baf", text);
    BafBlock block;
    std::size_t nodes = 0;
    while (parser.next_block(block)) nodes += block.nodes.size();
    benchmark::DoNotOptimize(nodes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BafParse)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_BafCompile(benchmark::State& state) {
  const std::string text = bench::generated_baf(k_base_bytes * state.range(0));
  IdsLibrary ids = sample_library();
  ScriptContext context{ids, ScriptFormat::Baldur, {}};
  std::size_t compiled = 0;
  for (auto _ : state) compiled = compile_counting(context, text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["BAF_MB"] = static_cast<double>(text.size()) / (1024 * 1024);
  state.counters["BCS_MB"] = static_cast<double>(compiled) / (1024 * 1024);
}
BENCHMARK(BM_BafCompile)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// Bytes are those of the .BCS input.
void BM_BcsDecompile(benchmark::State& state) {
  IdsLibrary ids = sample_library();
  ScriptContext context{ids, ScriptFormat::Baldur, {}};
  const std::string bytes =
      compile_baf_text(context, "bench.baf", bench::generated_baf(k_base_bytes * state.range(0)));
  std::size_t text = 0;
  for (auto _ : state) {
    text = 0;
    decompile_bcs(context, "BENCH.BCS", bytes,
                  [&text](std::string_view piece) { text += piece.size(); });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["BCS_MB"] = static_cast<double>(bytes.size()) / (1024 * 1024);
  state.counters["BAF_MB"] = static_cast<double>(text) / (1024 * 1024);
}
BENCHMARK(BM_BcsDecompile)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazel
