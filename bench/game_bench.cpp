// Benchmarks of the game layer: loading and saving a large string table, finding strings
// in it, loading a large KEY index and finding resources in it.
//
// The tables are generated here (a fixed seed, so every run sees the same data) and built
// into file bytes by tests/support/game_builder, never by the readers under test. Lookup
// benchmarks run at two table sizes ten times apart: the time per lookup should barely
// move between them.
//
// The game code prints its progress lines as a real run does. A log on /dev/null takes the
// log-or-print lines; the lines that always reach the console ("[...] created") go to
// standard output, which is pointed at /dev/null while the benchmarks run, the report
// being written to the original standard output instead.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/output.h"
#include "game/key.h"
#include "game/tlk.h"
#include "generated_tlk.h"
#include "support/game_builder.h"

namespace tazel {
namespace {

namespace fs = std::filesystem;
using testing::TestArchive;
using testing::TestResource;
using testing::TestString;

constexpr int k_large_table = 100000;
constexpr int k_small_table = 10000;
constexpr int k_large_key = 50000;
constexpr int k_small_key = 5000;
constexpr int k_tlk_lookups = 100000;
constexpr int k_key_lookups = 50000;

// ---------------------------------------------------------------------------------------
// Scratch directory for the files the benchmarks write: $TAZEL_BENCH_DIR when set (kept
// afterwards, e.g. to time other tools on the same files), else a temporary directory
// removed at the end.

bool keep_scratch_dir() {
  return std::getenv("TAZEL_BENCH_DIR") != nullptr;
}

const fs::path& scratch_dir() {
  static const fs::path dir = [] {
    if (const char* chosen = std::getenv("TAZEL_BENCH_DIR")) {
      fs::create_directories(chosen);
      return fs::path(chosen);
    }
    std::string pattern = (fs::temp_directory_path() / "tazel_bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return fs::path(pattern);
  }();
  return dir;
}

void write_whole_file(const fs::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0)
    throw std::runtime_error("cannot write " + path.string());
}

// ---------------------------------------------------------------------------------------
// Generated string tables.

struct GeneratedTlk {
  std::vector<TestString> strings;
  std::string bytes;  // the TLK file
  fs::path path;      // the same bytes on disk
};

// `count` entries: about one in five has a sound, one in fifty repeats an earlier text
// (sometimes with a different sound), so some texts have several strrefs.
const GeneratedTlk& generated_tlk(int count) {
  static std::map<int, std::unique_ptr<GeneratedTlk>> cache;
  auto& slot = cache[count];
  if (slot) return *slot;
  slot = std::make_unique<GeneratedTlk>();
  slot->strings = bench::generated_strings(count, 50, 150);  // ~100 bytes on average
  slot->bytes = testing::make_tlk(slot->strings);
  slot->path = scratch_dir() / ("dialog_" + std::to_string(count) + ".tlk");
  write_whole_file(slot->path, slot->bytes);
  return *slot;
}

struct LoadedTlk {
  Tlk table;
  TlkTextIndex index;
};

const LoadedTlk& loaded_tlk(int count) {
  static std::map<int, std::unique_ptr<LoadedTlk>> cache;
  auto& slot = cache[count];
  if (!slot) {
    slot = std::make_unique<LoadedTlk>();
    slot->table = load_tlk("dialog.tlk", generated_tlk(count).bytes);
    slot->index.rebuild(slot->table);
  }
  return *slot;
}

// ---------------------------------------------------------------------------------------
// 1. Loading and saving the string table.

// The second argument of the file benchmarks: 0 overwrites the file written by the
// previous iteration, 1 removes it first (outside the timing) so that every write makes a
// new file. Overwriting costs the file system more: the old blocks are released first.
constexpr int k_overwrite = 0;
constexpr int k_fresh = 1;

void prepare_destination(benchmark::State& state, const std::string& path) {
  if (state.range(1) != k_fresh) return;
  state.PauseTiming();
  std::error_code ignored;
  fs::remove(path, ignored);
  state.ResumeTiming();
}

void set_file_counters(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

// The whole round trip of a run that rewrites dialog.tlk: read the file, parse it, build
// the new file and write it out, and free everything.
void BM_TlkLoadSave_File(benchmark::State& state) {
  const GeneratedTlk& source = generated_tlk(static_cast<int>(state.range(0)));
  const std::string in = source.path.string();
  const std::string out = (scratch_dir() / "saved.tlk").string();
  for (auto _ : state) {
    prepare_destination(state, out);
    Tlk table = load_tlk("dialog.tlk", load_file(in));
    auto channel = OutputChannel::open_file(out, WriteMode::Binary);
    save_tlk("dialog.tlk", table, *channel);
    benchmark::DoNotOptimize(table);
  }
  if (fs::file_size(out) != source.bytes.size())
    state.SkipWithError("saved table differs in size from the loaded one");
  set_file_counters(state, source.bytes.size());
}

// The same without the file system: bytes in memory parsed and turned back into bytes.
void BM_TlkLoadSave_Memory(benchmark::State& state) {
  const GeneratedTlk& source = generated_tlk(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string input = source.bytes;  // the table takes its file bytes over
    state.ResumeTiming();
    Tlk table = load_tlk("dialog.tlk", std::move(input));
    std::string bytes = tlk_bytes(table);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  if (size != source.bytes.size()) state.SkipWithError("round trip changed the size");
  set_file_counters(state, source.bytes.size());
}

// The same file copied by the cp command, started and waited for as a shell would: the
// yardstick for the round trip above.
void BM_TlkCopyWithCp(benchmark::State& state) {
  const GeneratedTlk& source = generated_tlk(static_cast<int>(state.range(0)));
  std::string in = source.path.string();
  std::string out = (scratch_dir() / "cp_copy.tlk").string();
  std::string program = "cp";
  char* args[] = {program.data(), in.data(), out.data(), nullptr};
  for (auto _ : state) {
    prepare_destination(state, out);
    pid_t child;
    int status = 0;
    if (::posix_spawnp(&child, "cp", nullptr, nullptr, args, environ) != 0 ||
        ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
  }
  set_file_counters(state, source.bytes.size());
}

// The pieces. Freeing the parsed table is left out of the parse figure.
void BM_TlkReadFile(benchmark::State& state) {
  const GeneratedTlk& source = generated_tlk(static_cast<int>(state.range(0)));
  const std::string in = source.path.string();
  for (auto _ : state) {
    std::string bytes = load_file(in);
    benchmark::DoNotOptimize(bytes.data());
  }
  set_file_counters(state, source.bytes.size());
}

void BM_TlkParse(benchmark::State& state) {
  const GeneratedTlk& source = generated_tlk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::string input = source.bytes;  // the table takes its file bytes over
    state.ResumeTiming();
    Tlk table = load_tlk("dialog.tlk", std::move(input));
    benchmark::DoNotOptimize(table);
    state.PauseTiming();
    table = Tlk();
    state.ResumeTiming();
  }
  set_file_counters(state, source.bytes.size());
}

void BM_TlkFree(benchmark::State& state) {
  const GeneratedTlk& source = generated_tlk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Tlk table = load_tlk("dialog.tlk", source.bytes);
    state.ResumeTiming();
    table = Tlk();
    benchmark::ClobberMemory();
  }
  set_file_counters(state, source.bytes.size());
}

void BM_TlkBytes(benchmark::State& state) {
  const LoadedTlk& loaded = loaded_tlk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string bytes = tlk_bytes(loaded.table);
    benchmark::DoNotOptimize(bytes.data());
  }
  set_file_counters(state, generated_tlk(static_cast<int>(state.range(0))).bytes.size());
}

void BM_TlkSaveFile(benchmark::State& state) {
  const LoadedTlk& loaded = loaded_tlk(static_cast<int>(state.range(0)));
  const std::string out = (scratch_dir() / "saved.tlk").string();
  for (auto _ : state) {
    auto channel = OutputChannel::open_file(out, WriteMode::Binary);
    save_tlk("dialog.tlk", loaded.table, *channel);
  }
  set_file_counters(state, generated_tlk(static_cast<int>(state.range(0))).bytes.size());
}

// The floor for the file round trip: the same file read and written unchanged with the
// program's own file calls, nothing parsed.
void BM_TlkCopyUnparsed(benchmark::State& state) {
  const GeneratedTlk& source = generated_tlk(static_cast<int>(state.range(0)));
  const std::string in = source.path.string();
  const std::string out = (scratch_dir() / "copied.tlk").string();
  for (auto _ : state) {
    prepare_destination(state, out);
    std::string bytes = load_file(in);
    auto channel = OutputChannel::open_file(out, WriteMode::Binary);
    channel->write(bytes);
    channel->close();
  }
  set_file_counters(state, source.bytes.size());
}

void file_copy_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"entries", "fresh"});
  b->Args({k_large_table, k_overwrite})->Args({k_large_table, k_fresh});
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TlkLoadSave_File)->Apply(file_copy_args);
BENCHMARK(BM_TlkCopyWithCp)->Apply(file_copy_args);
BENCHMARK(BM_TlkCopyUnparsed)->Apply(file_copy_args);
BENCHMARK(BM_TlkLoadSave_Memory)->Arg(k_large_table)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TlkReadFile)->Arg(k_large_table)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TlkParse)->Arg(k_large_table)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TlkFree)->Arg(k_large_table)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TlkBytes)->Arg(k_large_table)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TlkSaveFile)->Arg(k_large_table)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// 2. Finding strings.

void set_lookup_counters(benchmark::State& state, std::size_t lookups) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lookups));
  state.counters["per_lookup"] = benchmark::Counter(
      static_cast<double>(lookups),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct StringQueries {
  std::vector<LocalString> queries;
  std::size_t expected_hits = 0;  // hits among the queries, counted while building them
};

// Texts and sounds of random entries; one in twenty is a text not in the table and one in
// twenty an existing text with a sound no entry of that text has.
StringQueries string_queries(const Tlk& table, int lookups) {
  std::mt19937_64 rng(0x5EED0000u + table.size());
  std::uniform_int_distribution<std::size_t> entry(0, table.size() - 1);
  std::uniform_int_distribution<int> kind(0, 19);
  StringQueries result;
  result.queries.reserve(lookups);
  for (int i = 0; i < lookups; ++i) {
    const TlkEntry& e = table[entry(rng)];
    std::string male_text = e.text.str();
    std::string male_sound = e.sound;
    int k = kind(rng);
    if (k == 0) {
      male_text = bench::random_text(rng, 50, 150) + " (not in the table)";
    } else if (k == 1) {
      male_sound = "NOSND" + std::to_string(i % 1000);
    } else {
      ++result.expected_hits;
    }
    result.queries.emplace_back(male_text, male_sound, e.text.str(), e.sound);
  }
  return result;
}

void BM_FindString(benchmark::State& state) {
  const LoadedTlk& loaded = loaded_tlk(static_cast<int>(state.range(0)));
  StringQueries q = string_queries(loaded.table, k_tlk_lookups);
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const LocalString& local : q.queries) {
      auto found = find_string(local, loaded.table, nullptr, loaded.index);
      hits += found.has_value();
      benchmark::DoNotOptimize(found);
    }
  }
  if (hits != q.expected_hits) state.SkipWithError("unexpected number of strings found");
  set_lookup_counters(state, q.queries.size());
}

// With a female table as well (here a copy of the main one), as for games with dialogf.tlk.
void BM_FindStringWithFemale(benchmark::State& state) {
  const LoadedTlk& loaded = loaded_tlk(static_cast<int>(state.range(0)));
  const Tlk female = loaded.table;
  StringQueries q = string_queries(loaded.table, k_tlk_lookups);
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const LocalString& local : q.queries) {
      auto found = find_string(local, loaded.table, &female, loaded.index);
      hits += found.has_value();
      benchmark::DoNotOptimize(found);
    }
  }
  if (hits != q.expected_hits) state.SkipWithError("unexpected number of strings found");
  set_lookup_counters(state, q.queries.size());
}

void BM_TlkIndexBuild(benchmark::State& state) {
  const LoadedTlk& loaded = loaded_tlk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TlkTextIndex index(loaded.table);
    benchmark::DoNotOptimize(index);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * loaded.table.size()));
}

BENCHMARK(BM_FindString)->Arg(k_small_table)->Arg(k_large_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindStringWithFemale)
    ->Arg(k_small_table)
    ->Arg(k_large_table)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TlkIndexBuild)->Arg(k_small_table)->Arg(k_large_table)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// 3. The KEY index.

struct TypeChoice {
  const char* ext;
  std::uint16_t code;
};

constexpr TypeChoice k_resource_types[] = {
    {"ITM", 1005}, {"DLG", 1011}, {"CRE", 1009}, {"SPL", 1006}, {"BCS", 1007},
    {"ARE", 1010}, {"BAM", 1000}, {"WAV", 4},    {"2DA", 1012}, {"STO", 1014},
};
constexpr std::size_t k_type_count = std::size(k_resource_types);

// Resources per archive stay below the 14-bit file index of a locator.
constexpr int k_resources_per_archive = 10000;

std::string resource_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "R%05d", i);
  return name;
}

struct GeneratedKey {
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> lookups;  // (name, extension), all present
  std::vector<std::pair<std::string, std::string>> misses;
};

// `count` resources named R00000..., their types taken in turn from k_resource_types and
// their archives filled one after another.
const GeneratedKey& generated_key(int count) {
  static std::map<int, std::unique_ptr<GeneratedKey>> cache;
  auto& slot = cache[count];
  if (slot) return *slot;
  slot = std::make_unique<GeneratedKey>();
  std::vector<TestArchive> archives;
  for (int a = 0; a * k_resources_per_archive < count; ++a)
    archives.push_back({"data\\Area" + std::to_string(a) + ".bif"});
  std::vector<TestResource> resources;
  resources.reserve(count);
  for (int i = 0; i < count; ++i)
    resources.push_back({resource_name(i), k_resource_types[i % k_type_count].code, "",
                         static_cast<std::size_t>(i / k_resources_per_archive)});
  slot->bytes = testing::make_key(archives, resources);

  std::mt19937_64 rng(0x4B455900u + static_cast<unsigned>(count));
  std::uniform_int_distribution<int> pick(0, count - 1);
  std::uniform_int_distribution<int> lower(0, 3);
  for (int n = 0; n < k_key_lookups; ++n) {
    int i = pick(rng);
    std::string name = resource_name(i);
    std::string ext = k_resource_types[i % k_type_count].ext;
    if (lower(rng) == 0) {  // mods often write names and extensions in lower case
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    slot->lookups.emplace_back(std::move(name), std::move(ext));
    // A present name with the wrong type, and a name that is not there at all.
    slot->misses.emplace_back(resource_name(i), k_resource_types[(i + 1) % k_type_count].ext);
    std::string absent = resource_name(i);
    absent[0] = 'X';
    slot->misses.emplace_back(std::move(absent), "ITM");
  }
  slot->misses.resize(k_key_lookups);
  return *slot;
}

void BM_KeyLoad(benchmark::State& state) {
  const GeneratedKey& key = generated_key(static_cast<int>(state.range(0)));
  std::size_t loaded = 0;
  for (auto _ : state) {
    KeyIndex index = load_key("chitin.key", key.bytes);
    loaded = index.resources().size();
    benchmark::DoNotOptimize(index);
  }
  if (loaded != static_cast<std::size_t>(state.range(0)))
    state.SkipWithError("wrong number of resources loaded");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
  state.counters["file_MB"] = static_cast<double>(key.bytes.size()) / 1e6;
}

const KeyIndex& loaded_key(int count) {
  static std::map<int, std::unique_ptr<KeyIndex>> cache;
  auto& slot = cache[count];
  if (!slot) slot = std::make_unique<KeyIndex>(load_key("chitin.key", generated_key(count).bytes));
  return *slot;
}

void BM_FindResource(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const KeyIndex& key = loaded_key(count);
  const auto& lookups = generated_key(count).lookups;
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    checksum = 0;
    for (const auto& [name, ext] : lookups) {
      const ResourceRef* found = find_resource(key, name, ext);
      checksum += found->index;
      benchmark::DoNotOptimize(found);
    }
  }
  benchmark::DoNotOptimize(checksum);
  set_lookup_counters(state, lookups.size());
}

// Misses: a name with the wrong type, and a name that is not there at all.
void BM_FindResourceMiss(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const KeyIndex& key = loaded_key(count);
  const auto& misses = generated_key(count).misses;
  std::size_t not_found = 0;
  for (auto _ : state) {
    not_found = 0;
    for (const auto& [name, ext] : misses) {
      const ResourceRef* found = find_resource(key, name, ext);
      not_found += found == nullptr;
      benchmark::DoNotOptimize(found);
    }
  }
  if (not_found != misses.size()) state.SkipWithError("a miss was found");
  set_lookup_counters(state, misses.size());
}

BENCHMARK(BM_KeyLoad)->Arg(k_small_key)->Arg(k_large_key)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindResource)->Arg(k_small_key)->Arg(k_large_key)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindResourceMiss)->Arg(k_small_key)->Arg(k_large_key)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------

// Standard output goes to /dev/null while the benchmarks run; returns a stream on the
// original one for the report.
std::ostream& divert_standard_output() {
  std::fflush(stdout);
  int original = ::dup(STDOUT_FILENO);
  int null = ::open("/dev/null", O_WRONLY);
  if (original < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0)
    throw std::runtime_error("cannot redirect standard output");
  ::close(null);
  static __gnu_cxx::stdio_filebuf<char> buffer(original, std::ios::out);
  static std::ostream report(&buffer);
  return report;
}

}  // namespace
}  // namespace tazel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::ostream& report = tazel::divert_standard_output();
  tazel::set_log("/dev/null");

  std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
  display->SetOutputStream(&report);
  display->SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(display.get());
  report.flush();

  tazel::close_log();
  benchmark::Shutdown();
  if (!tazel::keep_scratch_dir()) {
    std::error_code ignored;
    std::filesystem::remove_all(tazel::scratch_dir(), ignored);
  }
  return 0;
}
