/*
 * Runs the patches that inflate or deflate a span of the buffer and the action that unpacks
 * archives of the KEY. A patch evaluates its numbers, checks the span, builds the result apart
 * from the buffer and then stores it in a variable or makes it the new buffer. The action finds
 * the archive in the KEY, unpacks it in memory, closes the open archives and writes the plain one
 * through the transaction.
 */
#include "install/compressed_data.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"
#include "eval/expand.h"
#include "game/compression.h"
#include "game/key.h"
#include "install/game_files.h"

namespace tazel {
namespace {

const char* patch_name(const tp::RECOMPRESS& patch) {
  const bool into = patch.into.has_value();
  if (patch.way == tp::Compression::Decompress)
    return into ? "DECOMPRESS_INTO_VAR" : "DECOMPRESS_REPLACE_FILE";
  return into ? "COMPRESS_INTO_VAR" : "COMPRESS_REPLACE_FILE";
}

// The view points into `buffer` and is good until that string changes.
std::string_view span_of(const std::string& buffer, std::int64_t offset, std::int64_t count,
                         const char* patch) {
  // The count is compared with what remains after the offset, as offset + count could overflow. In
  // a buffer of 10 bytes, offset 8 allows a count of up to 2, and offset 10 allows 0.
  if (offset < 0 || count < 0 || offset > static_cast<std::int64_t>(buffer.size()) ||
      count > static_cast<std::int64_t>(buffer.size()) - offset)
    throw Failure(fmt::sprintf("%s: %d byte(s) at offset %d do not fit in %d bytes", patch, count,
                               offset, buffer.size()));
  return std::string_view(buffer).substr(static_cast<std::size_t>(offset),
                                         static_cast<std::size_t>(count));
}

// The archive of the KEY that `file` names: its path as stored, or its file name alone.
const BiffRef& listed_archive(const Game& game, const std::string& file) {
  const std::string wanted = replace_all(file, '\\', '/');
  // A name without a folder is compared with the last part of the listed path; the first archive
  // of that name is taken.
  const bool with_folder = wanted.find('/') != std::string::npos;
  for (const BiffRef& biff : game.key.biffs()) {
    // A colon in a stored name separates folders too, so it is turned into a slash along with the
    // backslash.
    const std::string listed = replace_all(replace_all(biff.name, '\\', '/'), ':', '/');
    if (equal_upper(with_folder ? listed : last_path_component(listed), wanted)) return biff;
  }
  throw Failure(fmt::sprintf("no archive of the KEY is named [%s]", printable(file)));
}

bool names_archive(const std::string& path) {
  return to_upper(path).ends_with(".BIF");
}

}  // namespace

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::RECOMPRESS& patch) {
  const char* name = patch_name(patch);
  if (!target.has_buffer) throw Failure(fmt::sprintf("%s is only valid in a patch", name));
  Evaluation evaluation(ctx, &target);
  const std::int64_t offset = evaluation->integer(*patch.offset);
  const std::int64_t length = evaluation->integer(*patch.length);
  const std::int64_t size_or_level = evaluation->integer(*patch.size_or_level);
  const std::string_view data = span_of(target.buffer, offset, length, name);
  std::string result = patch.way == tp::Compression::Decompress
                           ? inflate_stream(data, size_or_level)
                           : deflate_stream(data, size_or_level);
  // The result owns its bytes, so replacing the buffer that `data` points into does no harm.
  if (patch.into)
    store(ctx, *evaluation, *patch.into, Value(std::move(result)));
  else
    target.buffer = std::move(result);
}

void run_later_action(RunContext& ctx, const tp::DECOMPRESS_BIFF& action) {
  for (const std::string& written : action.files) {
    const BiffRef& biff = listed_archive(ctx.game, expand(written, ctx.script->environment));
    const std::string path = resolve_path(replace_all(biff.name, ':', '/'));
    const std::optional<std::string> plain = decompressed_archive(load_file(path));
    // No result means the archive is plain already; running the action again then changes nothing.
    if (!plain) {
      log_or_print("[%s] is not compressed\n", path);
      continue;
    }
    // An archive held open would keep its old bytes (and, on Windows, its place).
    ctx.game.biff_cache.clear();
    write_game_file(ctx.transaction.writer(), path, *plain);
    log_and_print("Decompressed [%s]\n", path);
  }
}

void close_archives_if_put_back(Game& game, const std::vector<std::string>& paths) {
  if (std::any_of(paths.begin(), paths.end(), names_archive)) game.biff_cache.clear();
}

}  // namespace tazel
