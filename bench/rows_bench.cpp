// The work of the whole-process rows of scripts/perf.sh without the process around it, at 1x,
// 4x and 16x of a base size whose 16x is the row's size: a string table rewritten with one
// string appended, a generated .D file compiled with its texts appended to the table, and its
// dialogues turned back into D text; many dialogues turned into D files, .TRA files read, and
// a .D file of many small dialogues compiled and saved. The install row is install_bench's.
// The time per byte (or per entry) should stay flat.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/output.h"
#include "base/save_group.h"
#include "dialog/compiler.h"
#include "dialog/emitter.h"
#include "dialog/translations.h"
#include "game/dlg.h"
#include "game/from_index.h"
#include "game/game.h"
#include "generated_dlg.h"
#include "generated_sources.h"
#include "generated_tlk.h"
#include "lang/parse.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

// --strapp x on a table: load it, look the text up, append it and build the new file. The
// first argument is the number of entries, the second 0 for texts of 40 to 110 bytes
// (100,000 entries at 16x, 10 MB) or 1 for texts of 3 to 14 bytes (400,000, 15 MB).
void BM_TlkAppendOne(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const bool short_texts = state.range(1) == 1;
  const std::string file = testing::make_tlk(
      bench::generated_strings(entries, short_texts ? 3 : 40, short_texts ? 14 : 110));
  const LocalString appended{"x", ""};
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = file;
    state.ResumeTiming();
    Tlk table = load_tlk("dialog.tlk", std::move(bytes));
    TlkTextIndex index;
    if (!find_string(appended, table, nullptr, index))
      table.push_back(k_new_string_flags, "", 0, 0, appended.male_text());
    std::string saved = tlk_bytes(table);
    size = saved.size();
    benchmark::DoNotOptimize(saved.data());
  }
  if (size != file.size() + 27) state.SkipWithError("the saved table has not one entry more");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_TlkAppendOne)
    ->ArgNames({"entries", "short"})
    ->Args({6250, 0})
    ->Args({25000, 0})
    ->Args({100000, 0})
    ->Args({25000, 1})
    ->Args({100000, 1})
    ->Args({400000, 1})
    ->Unit(benchmark::kMillisecond);

constexpr std::size_t k_compile_base_bytes = 10500 * 1024 / 16;

// The batch of a generated .D file that compiles without a game (12 MB at 16x): parsing,
// processing, the images of its dialogues, and its new strings appended to the table.
void BM_CompileGeneratedD(benchmark::State& state) {
  const std::string text = bench::generated_d(k_compile_base_bytes * state.range(0), true);
  for (auto _ : state) {
    state.PauseTiming();
    Game game;
    state.ResumeTiming();
    Translations translations;
    DBatch batch(game, translations);
    batch.process_actions(parse_d("bench.d", text));
    std::size_t bytes = 0;
    for (const std::string& name : batch.table().names())
      bytes += dlg_image(batch.table().dialogue(name)).size();
    append_queued_strings(game);
    bytes += tlk_bytes(game.dialog).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / (1024 * 1024);
}
BENCHMARK(BM_CompileGeneratedD)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// What the compile above gives, loaded back as a run of DLG -> D loads it.
struct CompiledDialogues {
  Tlk table;
  std::vector<std::pair<std::string, std::string>> files;  // (name, DLG image)
};

CompiledDialogues compiled_dialogues(int scale) {
  const std::string text = bench::generated_d(k_compile_base_bytes * scale, true);
  Game game;
  Translations translations;
    DBatch batch(game, translations);
  batch.process_actions(parse_d("bench.d", text));
  CompiledDialogues compiled;
  for (const std::string& name : batch.table().names())
    compiled.files.emplace_back(name, dlg_image(batch.table().dialogue(name)));
  append_queued_strings(game);
  compiled.table = load_tlk("dialog.tlk", tlk_bytes(game.dialog));
  return compiled;
}

// The dialogues of that compile loaded and written as D text with comments, into /dev/null;
// bytes are those of the D text.
void BM_EmitGeneratedD(benchmark::State& state) {
  const CompiledDialogues compiled = compiled_dialogues(static_cast<int>(state.range(0)));
  std::size_t dlg_bytes = 0;
  for (const auto& file : compiled.files) dlg_bytes += file.second.size();
  for (auto _ : state) {
    state.PauseTiming();
    reset_from_index();
    state.ResumeTiming();
    std::vector<Dialogue> dialogues;
    for (const auto& [name, image] : compiled.files) dialogues.push_back(load_dlg(name, image));
    for (const Dialogue& dialogue : dialogues) {
      auto out = OutputChannel::open_file("/dev/null", WriteMode::Text);
      EmitRequest request;
      request.dialogue = &dialogue;
      request.reported_name = dialogue.name + ".D";
      request.male = &compiled.table;
      request.d_out = out.get();
      emit_d(request);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dlg_bytes));
  state.counters["DLG_MB"] = static_cast<double>(dlg_bytes) / (1024 * 1024);
}
BENCHMARK(BM_EmitGeneratedD)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// A table of 100,000 entries (the DLG -> D row's), built once.
const Tlk& table_of_100k_entries() {
  static const Tlk table =
      load_tlk("dialog.tlk", testing::make_tlk(bench::generated_strings(100000, 40, 110)));
  return table;
}

// DLG -> D of 20, 80 and 320 dialogues of 25 KB (the row at 16x): every file noted first,
// then each built and written as D text, the D files saved together into a folder.
void BM_DlgToDManyDialogues(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto files = bench::generated_dialogues(count, 25 * 1024, 100000);
  const Tlk& table = table_of_100k_entries();
  const testing::TempDir out;
  std::size_t dlg_bytes = 0;
  for (const auto& file : files) dlg_bytes += file.second.size();
  for (auto _ : state) {
    state.PauseTiming();
    reset_from_index();
    state.ResumeTiming();
    for (const auto& [name, bytes] : files) note_dlg(name, bytes);
    SaveGroup outputs;
    for (const auto& [name, bytes] : files) {
      const Dialogue dialogue = read_dlg(name, bytes);
      const std::string path = out.file(name + ".D");
      auto d_out = open_for_writing(path, WriteMode::Text, outputs);
      EmitRequest request;
      request.dialogue = &dialogue;
      request.reported_name = path;
      request.male = &table;
      request.d_out = d_out.get();
      emit_d(request);
    }
    outputs.commit();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dlg_bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_DlgToDManyDialogues)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

// 30 .TRA files of 256 KB at 16x: each read into the translation table.
void BM_ReadTraFiles(benchmark::State& state) {
  const testing::TempDir dir;
  const std::string text =
      bench::generated_tra(16 * 1024 * static_cast<std::size_t>(state.range(0)));
  std::vector<std::string> files;
  for (int i = 0; i < 30; ++i) {
    files.push_back(dir.file("part" + std::to_string(i) + ".tra"));
    testing::write_file(files.back(), text);
  }
  for (auto _ : state) {
    Translations translations;
    for (const std::string& file : files) translations.load_tra_file(file);
    benchmark::DoNotOptimize(translations.top_bindings().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 30 * text.size()));
}
BENCHMARK(BM_ReadTraFiles)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// A .D file of 625, 2,500 and 10,000 small dialogues compiled, its dialogues and the table
// saved together into a folder.
void BM_CompileManyDialogues(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = bench::generated_d_dialogues(count);
  const testing::TempDir out;
  for (auto _ : state) {
    state.PauseTiming();
    Game game;
    state.ResumeTiming();
    Translations translations;
    DBatch batch(game, translations);
    batch.queue_actions(parse_d("many.d", text));
    SaveGroup saves;
    batch.process_and_save(out.path().string(), FileWriter(), saves);
    append_queued_strings(game);
    auto table =
        open_for_writing(out.file("dialog.tlk"), WriteMode::Binary, saves, SaveRank::StringTable);
    save_tlk(out.file("dialog.tlk"), game.dialog, *table);
    saves.commit();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_CompileManyDialogues)->Arg(625)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazel
