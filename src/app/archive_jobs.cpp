/*
 * Carries out the listing, search and extraction requests on the game's archives. run_archive_jobs
 * takes them in a fixed order; listings and search hits share one output channel, while extracted
 * files go through the FileWriter. The search walks the key and loads a resource once its type is
 * known to be wanted; the extraction turns patterns into names and saves them one by one. A
 * resource that fails to load with an Error is passed over by the search but counted by the
 * extraction.
 */
#include "app/archive_jobs.h"

#include <unordered_set>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/progress.h"
#include "base/regexp.h"
#include "base/timers.h"

namespace tazel {
namespace {

// Compiled once before the walk over the key, so that the patterns are not compiled again for each
// resource. The flag makes them ignore case.
std::vector<Regexp> compile_all(const std::deque<std::string>& patterns) {
  std::vector<Regexp> compiled;
  for (const auto& pattern : patterns) compiled.emplace_back(pattern, true);
  return compiled;
}

bool any_found_in(const std::vector<Regexp>& regexps, std::string_view bytes) {
  for (const auto& regexp : regexps) {
    if (regexp.found_in(bytes)) return true;
  }
  return false;
}

void report_match(Game& game, OutputChannel& out, const ResourceRef& resource,
                  const std::string& bytes, std::optional<long long> name_offset) {
  // A resource with no known archive is still reported, with empty brackets.
  const BiffRef* biff = archive_of(game.key, resource);
  const std::string archive = biff != nullptr ? biff->name : "";
  std::string ext = ext_of_type(resource.type);
  if (!name_offset) {
    out.write(fmt::sprintf("%8s.%3s in [%s] matches\n", resource.name, ext, archive));
    return;
  }
  // A match too short to hold four bytes at the offset gets no line at all: with offset 8, a
  // resource of 10 bytes would need 12.
  if (!fits(*name_offset, 4, bytes.size())) return;
  std::int32_t strref = read_int32(bytes, static_cast<std::size_t>(*name_offset));
  out.write(fmt::sprintf("%8s.%3s in [%s] matches [%s]\n", resource.name, ext, archive,
                         describe_strref(game.dialog, strref)));
}

// Saves one resource; false when it could not be written.
bool save_resource(Game& game, const std::string& out_dir, const FileWriter& writer,
                   const std::string& name) {
  // Loading and writing both fail into the handler below, so one bad name costs a console message
  // and a false result, not the rest of the extraction.
  try {
    SplitName listed = split_ext(name);
    std::string path = join_resource_name(out_dir, listed.base, listed.ext);
    // The lookup uses the upper-case name, while the output path above keeps the case in which the
    // name was listed or typed.
    auto [base, ext] = split_ext(to_upper(name));
    LoadedResource resource = load_resource(game, Lookup::ArchivesOnly, base, ext);
    timed("saving files", [&] { writer.write_file(path, resource.bytes, WriteMode::Binary); });
    log_and_print("[%s] %d bytes, created from [%s]\n", path, resource.bytes.size(), resource.path);
    return true;
  } catch (const std::exception& e) {
    print_console("[%s] %s\n", printable(name), describe_exception(e));
    return false;
  }
}

}  // namespace

void biff_search(Game& game, OutputChannel& out, const std::deque<std::string>& extensions,
                 const std::deque<std::string>& patterns, std::optional<long long> name_offset) {
  std::unordered_set<std::uint16_t> types;
  for (const auto& ext : extensions) types.insert(type_of_ext(ext));
  std::vector<Regexp> regexps = compile_all(patterns);
  ProgressTask progress("resources searched", game.key.resources().size());
  for (const ResourceRef& resource : game.key.resources()) {
    // Counted before the type filter, because the total is the whole key and not just the wanted
    // types.
    progress.advance();
    if (types.count(resource.type) == 0) continue;
    std::string bytes;
    try {
      // This looks through the search folders, unlike save_resource, so the bytes searched need
      // not come from the archive that report_match names.
      bytes = load_resource(game, Lookup::SearchFolders, resource.name, ext_of_type(resource.type)).bytes;
    } catch (const Error&) {
      continue;
    }
    if (any_found_in(regexps, bytes)) report_match(game, out, resource, bytes, name_offset);
  }
}

int biff_get(Game& game, const std::string& out_dir, const FileWriter& writer,
             const std::deque<std::string>& patterns) {
  std::vector<std::string> names = resource_names(game.key);
  int not_written = 0;
  for (const auto& pattern : patterns) {
    Regexp regexp(pattern, true);
    bool matched = false;
    for (const auto& name : names) {
      // The match must begin at the first character but may end early: "sw1h" takes SW1H01.ITM,
      // while "h01" does not. A name matched by two patterns is saved, and on failure counted,
      // once for each.
      if (!regexp.match_at(name, 0)) continue;
      matched = true;
      if (!save_resource(game, out_dir, writer, name)) ++not_written;
    }
    if (!matched && !save_resource(game, out_dir, writer, pattern)) ++not_written;
  }
  return not_written;
}

int run_archive_jobs(Game& game, const Options& options, const FileWriter& writer) {
  OutputChannel& out = options.text_out();
  if (options.list_biffs) list_biffs(game.key, out);
  if (options.list_files) list_resources(game.key, out);
  if (!options.biff_names.empty())
    list_biff_contents(game.key, out, {options.biff_names.begin(), options.biff_names.end()});
  bool have_types = !options.biff_types.empty();
  bool have_patterns = !options.biff_patterns.empty();
  // Either option alone only gives a warning; it does not add to the count returned.
  if (have_types && have_patterns) {
    biff_search(game, out, options.biff_types, options.biff_patterns, options.biff_name_offset);
  } else if (have_types || have_patterns) {
    log_and_print("WARNING: Please specify both --biff-type EXT and --biff-str STRING\n");
  }
  int not_written = 0;
  if (!options.biff_get_patterns.empty())
    not_written = biff_get(game, options.out_dir, writer, options.biff_get_patterns);
  out.flush();
  return not_written;
}

}  // namespace tazel
