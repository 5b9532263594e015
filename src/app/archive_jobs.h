// The command-line jobs on the game's archives: the listings, the search of resources by
// type and content, and the extraction of resources by name pattern.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "app/options.h"
#include "base/files.h"
#include "game/game.h"

namespace tazel {

// --biff-type and --biff-str: lists the resources of these types whose bytes match one of
// the patterns (case-insensitive), each named by the strref at `name_offset` when given.
void biff_search(Game& game, OutputChannel& out, const std::deque<std::string>& extensions,
                 const std::deque<std::string>& patterns, std::optional<long long> name_offset);

// --biff-get: saves every resource whose NAME.EXT matches a pattern from its start into
// `out_dir` through `writer`; a pattern matching nothing is saved as a file name. Failures
// are reported per name and the job goes on. Returns how many of the names were not written.
int biff_get(Game& game, const std::string& out_dir, const FileWriter& writer,
             const std::deque<std::string>& patterns);

// The archive jobs of a run, in this order: --list-biffs, --list-files, --biff,
// --biff-type/--biff-str, --biff-get (written through `writer`). Returns how many requested
// resources were not written.
int run_archive_jobs(Game& game, const Options& options, const FileWriter& writer);

}  // namespace tazel
