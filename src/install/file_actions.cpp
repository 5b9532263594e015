#include "install/file_actions.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/regexp.h"
#include "dialog/translations.h"
#include "install/game_files.h"
#include "install/patches.h"

namespace tazel {
namespace {

std::string copy_source(Game& game, bool from_game, const std::string& source) {
  if (!from_game) return load_file(source);
  const SplitName name = split_ext(source);
  return load_resource(game, Lookup::SearchFolders, name.base, name.ext).bytes;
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

// The first condition that fails is noted and ends the check.
bool copy_conditions_hold(const std::vector<CopyCondition>& conditions, std::string_view contents,
                          const std::string& source, const std::string& destination) {
  for (const CopyCondition& condition : conditions) {
    if (copy_condition_holds(condition, contents)) continue;
    note_condition_failed(condition, contents, source, destination);
    return false;
  }
  return true;
}

std::string patched_copy(RunContext& context, std::string contents, const tp::COPY& action,
                         const std::string& source, const std::string& destination) {
  try {
    return apply_patches(context, std::move(contents), action.patches);
  } catch (const std::exception& e) {
    log_and_print("ERROR: [%s] -> [%s] Patching Failed (COPY) (%s)\n", source, destination,
                  describe_exception(e));
    throw;
  }
}

std::string output_path(const std::string& source, const std::string& destination) {
  if (!is_directory(destination)) return destination;
  return destination + "/" + last_path_component(source);
}

void copy_one_file(RunContext& context, const tp::COPY& action, const std::string& source,
                   const std::string& destination) {
  std::string contents = copy_source(context.game, action.from_game, source);
  if (!copy_conditions_hold(action.conditions, contents, source, destination)) return;
  contents = patched_copy(context, std::move(contents), action, source, destination);
  const std::string output = output_path(source, destination);
  write_game_file(context.transaction.writer(), output, contents);
  log_only("Copied [%s] to [%s]\n", source, output);
}

// The files directly inside the directory; subdirectories (and "." and "..") are left out.
void copy_directory(RunContext& context, const tp::COPY& action, const std::string& source,
                    const std::string& destination) {
  for (const std::string& entry : list_files(source)) {
    const std::string file = source + "/" + entry;
    if (!is_directory(file)) copy_one_file(context, action, file, destination + "/" + entry);
  }
}

bool exists_in_game(Game& game, const std::string& file) {
  const SplitName name = split_ext(file);
  try {
    load_resource(game, Lookup::SearchFolders, name.base, name.ext);
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

void run_copy(RunContext& context, const tp::COPY& action) {
  log_and_print("Copying %d file(s) ...\n", action.files.size());
  for (const auto& [source, destination] : action.files) {
    if (is_directory(source)) {
      copy_directory(context, action, source, destination);
    } else {
      copy_one_file(context, action, source, destination);
    }
  }
}

bool copy_condition_holds(const CopyCondition& condition, std::string_view contents) {
  return std::visit(Overloaded{
                        [&](const tp::IF& c) { return contains_literal(contents, c.pattern); },
                        [&](const tp::UNLESS& c) { return !contains_literal(contents, c.pattern); },
                        [&](const tp::IF_SIZE_IS& c) {
                          return static_cast<std::int64_t>(contents.size()) == std::int64_t{c.size};
                        },
                    },
                    condition);
}

void run_mkdir(const tp::MKDIR& action) {
  log_and_print("Creating %d directories\n", action.directories.size());
  for (const std::string& directory : action.directories) make_directory(directory);
}

void run_require_file(RunContext& context, const tp::REQUIRE_FILE& action) {
  log_and_print("Checking for required files ...\n");
  if (const std::int64_t size = file_size(action.file); size > 0) {
    log_or_print("[%s] %d bytes", action.file, size);
    return;
  }
  log_and_print("[%s] not found\n", action.file);
  log_and_print("\n%s\n", display_text(context.game, context.translations, action.message));
  throw Failure(action.file);
}

void run_forbid_file(RunContext& context, const tp::FORBID_FILE& action) {
  log_and_print("Checking for forbidden files ...\n");
  if (const std::int64_t size = file_size(action.file); size > 0) {
    log_and_print("[%s] found: %d bytes\n", action.file, size);
    log_and_print("\n%s\n", display_text(context.game, context.translations, action.message));
    throw Failure(action.file);
  }
  log_or_print("[%s] not found (as desired)\n", action.file);
}

void run_fail(RunContext& context, const tp::FAIL& action) {
  const std::string text = display_text(context.game, context.translations, action.message);
  log_and_print("FAILURE:\n%s\n", text);
  throw Failure(text);
}

void run_print(RunContext& context, const tp::PRINT& action) {
  log_and_print("\n%s\n", display_text(context.game, context.translations, action.message));
}

bool evaluate_predicate(RunContext& context, const TpPredicate& predicate) {
  return std::visit(
      Overloaded{
          [&](const tp::AND& p) {
            return evaluate_predicate(context, *p.left) && evaluate_predicate(context, *p.right);
          },
          [&](const tp::OR& p) {
            return evaluate_predicate(context, *p.left) || evaluate_predicate(context, *p.right);
          },
          [&](const tp::NOT& p) { return !evaluate_predicate(context, *p.operand); },
          [&](const tp::FILE_EXISTS& p) { return file_size(p.file) > 0; },
          [&](const tp::FILE_EXISTS_IN_GAME& p) { return exists_in_game(context.game, p.file); },
          [&](const tp::FILE_SIZE& p) { return file_size(p.file) == std::int64_t{p.size}; },
          [&](const tp::FILE_CONTAINS& p) {
            return Regexp(p.pattern, true).found_in(load_file(p.file));
          },
      },
      predicate.value);
}

void run_action_if(RunContext& context, const tp::ACTION_IF& action,
                   const RunActions& run_actions) {
  const bool holds = evaluate_predicate(context, *action.condition);
  log_or_print("IF evaluates to %s\n", holds ? "true" : "false");
  run_actions(holds ? action.then_actions : action.else_actions);
}

}  // namespace tazel
