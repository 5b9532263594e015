/*
 * Carries out a script's file actions: copies, directories, file checks, messages and conditional
 * lists. A copy takes one of three routes, through the game's resource names, a directory's files
 * or a single source, and all of them meet in copy_one_file, which reads, checks the conditions,
 * sets the file variables, patches and writes, in that order. The script's environment is shared
 * state: names and patterns are expanded from it, and a copy stores its SOURCE_ and DEST_ values
 * there. Failures leave as exceptions, so an action that throws does not go on to its remaining
 * files.
 */
#include "install/file_actions.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/regexp.h"
#include "game/key.h"
#include "dialog/translations.h"
#include "eval/expand.h"
#include "install/expression_host.h"
#include "install/game_files.h"
#include "install/patches.h"
#include "install/statements.h"

#include <unordered_set>

namespace tazel {
namespace {

const Environment& variables(const RunContext& context) { return context.script->environment; }

// The source's bytes, or nothing when it is missing and the copy says IF_EXISTS.
std::optional<std::string> copy_source(RunContext& context, const tp::COPY& action,
                                       const std::string& source) {
  // Without IF_EXISTS nothing is asked beforehand, and a missing source shows up as a failure of
  // the read itself. The same holds for game resources below.
  if (!action.from_game) {
    if (action.if_exists && !mod_file_exists(*context.script, source)) return std::nullopt;
    return read_mod_file(*context.script, source);
  }
  const SplitName name = split_ext(source);
  if (action.if_exists && !resource_exists(context.game, to_upper(name.base), to_upper(name.ext)))
    return std::nullopt;
  return load_resource(context.game, Lookup::SearchFolders, name.base, name.ext).bytes;
}

void note_condition_failed(const CopyCondition& condition, std::string_view contents,
                           const std::string& source, const std::string& destination) {
  std::visit(Overloaded{
                 [&](const tp::IF& c) {
                   log_only("Not copying [%s] to [%s] because it does NOT contain [%s]\n", source,
                            destination, c.pattern);
                 },
                 [&](const tp::UNLESS& c) {
                   log_only("Not copying [%s] to [%s] because it DOES contain [%s]\n", source,
                            destination, c.pattern);
                 },
                 [&](const tp::IF_SIZE_IS& c) {
                   log_only("Not copying [%s] to [%s] because size is %d, NOT %d\n", source,
                            destination, contents.size(), c.size);
                 },
             },
             condition);
}

bool condition_holds(const CopyCondition& condition, std::string_view contents) {
  return std::visit(Overloaded{
                        [&](const tp::IF& c) { return contains_literal(contents, c.pattern); },
                        [&](const tp::UNLESS& c) { return !contains_literal(contents, c.pattern); },
                        [&](const tp::IF_SIZE_IS& c) {
                          // Both sides are brought to signed 64 bits, which avoids comparing a
                          // signed with an unsigned number.
                          return static_cast<std::int64_t>(contents.size()) == std::int64_t{c.size};
                        },
                    },
                    condition);
}

// The condition that fails is noted.
bool copy_conditions_hold(RunContext& context, const tp::COPY& action, std::string_view contents,
                          const std::string& source, const std::string& destination) {
  return conditions_hold(context, action.conditions, action.condition_mode, contents,
                         [&](const CopyCondition& condition, bool holds) {
                           if (!holds) note_condition_failed(condition, contents, source, destination);
                         });
}

std::string patched_copy(RunContext& context, std::string contents, const tp::COPY& action,
                         const std::string& source, const std::string& destination) {
  try {
    // The contents are moved into the patches, so after a failure there is no unpatched text to
    // fall back on.
    return apply_patches(context, std::move(contents), action.patches, source);
  } catch (const std::exception& e) {
    log_and_print("ERROR: [%s] -> [%s] Patching Failed (COPY) (%s)\n", source, destination,
                  describe_exception(e));
    // The bare throw passes on the same exception with its type intact, so callers can still tell
    // failures apart; the handler only adds which copy it was.
    throw;
  }
}

std::string output_path(const std::string& source, const std::string& destination) {
  // The answer depends on what is on disk at this moment. With source "mymod/a.itm" and
  // destination "override", the result is "override/a.itm" if that directory exists, and otherwise
  // a file called "override".
  if (!is_directory(destination)) return destination;
  return destination + "/" + last_path_component(source);
}

// SOURCE_ and DEST_ followed by DIRECTORY, FILESPEC, FILE, RES and EXT, for the patches.
void set_file_variables(RunContext& context, const std::string& prefix, const std::string& path,
                        bool with_directory) {
  Environment& environment = context.script->environment;
  const std::string file = last_path_component(path);
  std::string directory;
  // For "mymod/itm/sword.itm" the path has 19 characters and the file 9, so the first 19 - 9 - 1 =
  // 9 are kept, "mymod/itm", without the slash. The size check matters for a bare file name, where
  // the subtraction would wrap around and substr would return the whole path.
  if (with_directory && file.size() < path.size()) directory = path.substr(0, path.size() - file.size() - 1);
  // The last dot divides the name: "a.b.itm" gives RES "a.b" and EXT "itm". A name without a dot
  // is all RES, with an empty EXT.
  const std::size_t dot = file.rfind('.');
  // Set even when empty, as for a source from the game, so that the directory of an earlier copy
  // does not linger in the variable.
  environment.set(prefix + "DIRECTORY", Value(directory));
  environment.set(prefix + "FILESPEC", Value(path));
  environment.set(prefix + "FILE", Value(file));
  environment.set(prefix + "RES", Value(dot == std::string::npos ? file : file.substr(0, dot)));
  environment.set(prefix + "EXT",
                  Value(dot == std::string::npos ? std::string() : file.substr(dot + 1)));
}

void write_copy(RunContext& context, const tp::COPY& action, const std::string& output,
                const std::string& contents) {
  // An output that names an inline file is replaced in the script's own store; nothing is written
  // to disk and the transaction is not involved.
  if (context.script->inline_files.find(output)) {
    context.script->inline_files.replace(output, contents);
    return;
  }
  // Only a copy without backup gets a plain FileWriter; other modes that reach this point write
  // through the transaction.
  const FileWriter writer =
      action.mode == tp::CopyMode::NoBackup ? FileWriter() : context.transaction.writer();
  write_game_file(writer, output, contents);
}

void copy_one_file(RunContext& context, const tp::COPY& action, const std::string& source,
                   const std::string& destination) {
  std::optional<std::string> read = copy_source(context, action, source);
  // Nothing was read because the source is missing under IF_EXISTS, so the file is skipped without
  // a note.
  if (!read) return;
  std::string contents = std::move(*read);
  // The conditions judge the contents as they were read, before any patch has touched them.
  if (!copy_conditions_hold(context, action, contents, source, destination)) return;
  const std::string output = output_path(source, destination);
  // Both sets of variables must be in place before patched_copy, since the patches may use them.
  // DEST_ describes the final output path, with the file name already added when the destination
  // is a directory.
  set_file_variables(context, "SOURCE_", source, !action.from_game);
  set_file_variables(context, "DEST_", output, true);
  // The patches consume the contents, so the comparison below needs its own copy. It is made only
  // for BUT_ONLY, to spare other copies the duplicate.
  const std::string original = action.but_only ? contents : std::string();
  contents = patched_copy(context, std::move(contents), action, source, destination);
  // This return stands after the patching on purpose of order: a read-only copy still runs its
  // patches, and a patch that fails still fails the action.
  if (action.mode == tp::CopyMode::ReadOnly) return;
  if (action.but_only && contents == original) {
    log_only("Not copying [%s] to [%s] because it did not change\n", source, output);
    return;
  }
  write_copy(context, action, output, contents);
  log_only("Copied [%s] to [%s]\n", source, output);
}

// The files directly inside the directory; subdirectories (and "." and "..") are left out.
void copy_directory(RunContext& context, const tp::COPY& action, const std::string& source,
                    const std::string& destination) {
  for (const std::string& entry : list_files(source)) {
    // list_files gives bare names, so the directory is put back in front. The entry is also added
    // to the destination, which is therefore used as a directory whether or not it exists yet.
    const std::string file = source + "/" + entry;
    if (!is_directory(file)) copy_one_file(context, action, file, destination + "/" + entry);
  }
}

// Every resource of the game (the KEY's, then those only in override) as NAME.EXT, each
// once.
std::vector<std::string> game_resource_names(const Game& game) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string name) {
    // The set keeps its own copy of the name, so the name can be moved into the list afterwards.
    // The list preserves the order of discovery, which the set would lose.
    if (seen.insert(name).second) names.push_back(std::move(name));
  };
  for (const ResourceRef& resource : game.key.resources())
    add(to_upper(resource.name) + "." + ext_of_type(resource.type));
  // With no game directory set, the folder is taken relative to the current one.
  const std::string override_dir =
      game.game_dir.empty() ? std::string("override") : game.game_dir + "/override";
  for (const std::string& file : list_files(override_dir)) {
    if (file == "." || file == ".." || file.find('.') == std::string::npos) continue;
    // Empty files in override do not count as resources. Upper-casing gives the same spelling as
    // the KEY's names, so a file that overrides a listed resource is not added twice.
    if (file_size(override_dir + "/" + file) > 0) add(to_upper(file));
  }
  return names;
}

// COPY_EXISTING_REGEXP: every resource whose whole NAME.EXT matches, case ignored.
void copy_matching_resources(RunContext& context, const tp::COPY& action,
                             const std::string& pattern, const std::string& destination) {
  const Regexp& regexp = context.script->regexps.get(pattern, true);
  // The list is complete before the first copy starts, so files this action writes to override do
  // not add names to the loop.
  for (const std::string& name : game_resource_names(context.game)) {
    const std::optional<Match> match = regexp.match_at(name, 0);
    // The match starts at the first character and must also end at the last one. For "SW1H01.ITM",
    // 10 characters long, the pattern "SW1H01" ends at 6 and the resource is left out.
    if (!match || static_cast<std::size_t>(match->end()) != name.size()) continue;
    copy_one_file(context, action, name, destination);
  }
}

// A resource that is there but cannot be read (a damaged archive, say) fails the action
// rather than counting as missing.
// A resource found nowhere is absent without a report: asking is no error. One the game
// lists is read, so that an archive that cannot be read fails the check with its message.
bool exists_in_game(Game& game, const std::string& file) {
  const SplitName name = split_ext(file);
  // A resource that is allowed to miss passes this test too, and the load below then decides about
  // it.
  if (!resource_exists(game, name.base, name.ext) && !allowed_to_miss(game, file)) return false;
  try {
    // The bytes are dropped; the load is made only to see whether it succeeds. Catching anything
    // wider than MissingResource would turn a damaged archive into a plain "no".
    load_resource(game, Lookup::SearchFolders, name.base, name.ext);
    return true;
  } catch (const MissingResource&) {
    return false;
  }
}

}  // namespace

void run_copy(RunContext& context, const tp::COPY& action) {
  log_and_print("Copying %d file(s) ...\n", action.files.size());
  for (const auto& [written_source, written_destination] : action.files) {
    // Names are expanded pair by pair, not all beforehand, so variables changed by one pair's
    // patches are seen by the names of the next.
    const std::string source = expand(written_source, variables(context));
    const std::string destination = expand(written_destination, variables(context));
    // The pattern case has to come first, because the source is then a regular expression and not
    // a path to test on disk.
    if (action.by_regexp) {
      copy_matching_resources(context, action, source, destination);
    } else if (!action.from_game && is_directory(source)) {
      copy_directory(context, action, source, destination);
    } else {
      copy_one_file(context, action, source, destination);
    }
  }
}

bool condition_holds(RunContext& context, const CopyCondition& condition, tp::SearchMode mode,
                     std::string_view contents) {
  // An exact, case-sensitive search needs no regular expression and is left to the simpler
  // overload.
  if (mode.literal && !mode.ignore_case) return condition_holds(condition, contents);
  auto found = [&](const std::string& pattern) {
    std::string expanded = expand(pattern, variables(context));
    // Quoting must follow the expansion, so that special characters brought in by a variable are
    // literal as well: a value "a.b" then matches only a real dot.
    if (mode.literal) expanded = literal_pattern(expanded);
    return context.script->regexps.get(expanded, mode.ignore_case).found_in(contents);
  };
  return std::visit(Overloaded{
                        [&](const tp::IF& c) { return found(c.pattern); },
                        [&](const tp::UNLESS& c) { return !found(c.pattern); },
                        [&](const tp::IF_SIZE_IS& c) {
                          return static_cast<std::int64_t>(contents.size()) == std::int64_t{c.size};
                        },
                    },
                    condition);
}

bool conditions_hold(const std::vector<CopyCondition>& conditions, std::string_view contents,
                     const ConditionNote& note) {
  // An empty list holds and calls the note for nothing. The note hears of each condition before
  // the result is acted on, so the failing one is reported too.
  for (const CopyCondition& condition : conditions) {
    const bool holds = condition_holds(condition, contents);
    note(condition, holds);
    if (!holds) return false;
  }
  return true;
}

bool conditions_hold(RunContext& context, const std::vector<CopyCondition>& conditions,
                     tp::SearchMode mode, std::string_view contents, const ConditionNote& note) {
  // Same order and early end as the overload above; only the search differs, going through the
  // script's variables and regexps.
  for (const CopyCondition& condition : conditions) {
    const bool holds = condition_holds(context, condition, mode, contents);
    note(condition, holds);
    if (!holds) return false;
  }
  return true;
}

void run_mkdir(const tp::MKDIR& action) {
  log_and_print("Creating %d directories\n", action.directories.size());
  for (const std::string& directory : action.directories) make_directory(directory);
}

// Each directory with the ones above it; one that cannot be created is passed over.
void run_mkdir(RunContext& context, const tp::MKDIR& action) {
  // Scripts of the earlier form get neither expansion nor the parent directories, only the names
  // as written.
  if (!context.script->later_form) {
    run_mkdir(action);
    return;
  }
  log_and_print("Creating %d directories\n", action.directories.size());
  for (const std::string& written : action.directories) {
    // Backslashes become slashes first, because the loop below recognises only slashes as
    // separators.
    const std::string directory = replace_all(expand(written, variables(context)), '\\', '/');
    // For "a/b/c" the loop creates "a" and "a/b", and the call after it creates "a/b/c". The
    // search starts at 1 so that the leading slash of an absolute path does not yield an empty
    // name.
    for (std::size_t slash = directory.find('/', 1); slash != std::string::npos;
         slash = directory.find('/', slash + 1))
      if (!is_directory(directory.substr(0, slash))) make_directory(directory.substr(0, slash));
    make_directory(directory);
  }
}

void run_require_file(RunContext& context, const tp::REQUIRE_FILE& action) {
  log_and_print("Checking for required files ...\n");
  // The test is on size, so an empty file is treated like a missing one.
  if (const std::int64_t size = file_size(action.file); size > 0) {
    log_or_print("[%s] %d bytes", action.file, size);
    return;
  }
  log_and_print("[%s] not found\n", action.file);
  log_and_print("\n%s\n", display_text(context.game, context.translations, action.message));
  // The message has been shown by now, so the failure carries only the file name.
  throw Failure(action.file);
}

void run_forbid_file(RunContext& context, const tp::FORBID_FILE& action) {
  log_and_print("Checking for forbidden files ...\n");
  // The mirror of run_require_file: an empty file counts as absent here too and does not fail the
  // action.
  if (const std::int64_t size = file_size(action.file); size > 0) {
    log_and_print("[%s] found: %d bytes\n", action.file, size);
    log_and_print("\n%s\n", display_text(context.game, context.translations, action.message));
    throw Failure(action.file);
  }
  log_or_print("[%s] not found (as desired)\n", action.file);
}

// Messages are expanded (%name% of a set variable), as every text of a script is.
std::string message_text(RunContext& context, const TlkString& message) {
  return expand(display_text(context.game, context.translations, message), variables(context));
}

void run_fail(RunContext& context, const tp::FAIL& action) {
  const std::string text = message_text(context, action.message);
  log_and_print("FAILURE:\n%s\n", text);
  // The failure carries the same expanded text that was just shown.
  throw Failure(text);
}

void run_print(RunContext& context, const tp::PRINT& action) {
  log_and_print("\n%s\n", message_text(context, action.message));
}

bool evaluate_predicate(RunContext& context, const TpPredicate& predicate) {
  return std::visit(
      Overloaded{
          [&](const tp::AND& p) {
            // Operands are evaluated by recursion, and the short circuit matters beyond speed: a
            // FILE_EXISTS on the left can keep a FILE_CONTAINS on the right from reading a file
            // that is not there.
            return evaluate_predicate(context, *p.left) && evaluate_predicate(context, *p.right);
          },
          [&](const tp::OR& p) {
            return evaluate_predicate(context, *p.left) || evaluate_predicate(context, *p.right);
          },
          [&](const tp::NOT& p) { return !evaluate_predicate(context, *p.operand); },
          [&](const tp::FILE_EXISTS& p) {
            return mod_file_exists(*context.script, expand(p.file, variables(context)));
          },
          [&](const tp::FILE_EXISTS_IN_GAME& p) {
            return exists_in_game(context.game, expand(p.file, variables(context)));
          },
          [&](const tp::FILE_SIZE& p) {
            // Going through InstallerHost means that an inline file's length is used before the
            // disk is asked, and that no size is below 0.
            return InstallerHost(context).file_size(expand(p.file, variables(context))) ==
                   std::int64_t{p.size};
          },
          [&](const tp::FILE_CONTAINS& p) {
            // Case is ignored. The pattern is used as written, and only the file name is expanded.
            return Regexp(p.pattern, true)
                .found_in(read_mod_file(*context.script, expand(p.file, variables(context))));
          },
      },
      predicate.value);
}

void run_action_if(RunContext& context, const tp::ACTION_IF& action,
                   const RunActions& run_actions) {
  bool holds = false;
  // An expression takes precedence; without one the condition is dereferenced unchecked, so one of
  // the two must be set.
  if (action.expression) {
    // The evaluation lives only inside this branch, so it is gone before the chosen actions run.
    Evaluation evaluation(context, nullptr);
    holds = evaluation->truth(*action.expression);
  } else {
    holds = evaluate_predicate(context, *action.condition);
  }
  log_or_print("IF evaluates to %s\n", holds ? "true" : "false");
  run_actions(holds ? action.then_actions : action.else_actions);
}

}  // namespace tazel
