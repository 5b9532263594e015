/*
 * Runs the bodies of scope and folder-loop statements, for actions and patches alike. The public
 * entry points hand shared templates either a null target or the patch's own, and the element type
 * of the body picks the run_body overload. A scope statement runs its body while a new environment
 * scope is alive; a folder loop opens none, so its variables are set straight in the script's
 * current environment. Defining a dimorphic function runs nothing and just records it in the
 * script's function table.
 */
#include "install/scope_statements.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/files.h"
#include "base/paths.h"
#include "eval/expand.h"
#include "install/actions.h"
#include "install/patches.h"

namespace tazel {
namespace {

void run_body(RunContext& ctx, PatchTarget*, const std::vector<TpAction>& body) {
  for (const TpAction& action : body) run_action(ctx, action);
}
// Patches need a real target, since it is dereferenced here; the overload for actions ignores it,
// so action statements can pass null.
void run_body(RunContext& ctx, PatchTarget* target, const std::vector<TpPatch>& body) {
  for (const TpPatch& patch : body) run_patch(ctx, *target, patch);
}

template <typename S>
void with_scope(RunContext& ctx, PatchTarget* target, const tp::WithScope<S>& statement) {
  Environment::Scope scope(ctx.script->environment);
  run_body(ctx, target, statement.body);
}

void set_pass_variables(Environment& environment, const std::string& folder,
                        const FolderFile& file) {
  // The last dot splits the name: a.b.itm gives RES a.b and EXT itm, while a name without a dot
  // gives the whole name and an empty EXT.
  const std::size_t dot = file.name.rfind('.');
  environment.set("BASH_FOR_DIRECTORY", Value(folder));
  environment.set("BASH_FOR_FILESPEC", Value(folder + "/" + file.name));
  environment.set("BASH_FOR_FILE", Value(file.name));
  environment.set("BASH_FOR_RES",
                  Value(dot == std::string::npos ? file.name : file.name.substr(0, dot)));
  environment.set("BASH_FOR_EXT",
                  Value(dot == std::string::npos ? std::string() : file.name.substr(dot + 1)));
  // A negative size is stored as 0.
  environment.set("BASH_FOR_SIZE", Value(std::max<std::int64_t>(file_size(file.path), 0)));
}

template <typename S>
void bash_for(RunContext& ctx, PatchTarget* target, const tp::BashFor<S>& loop) {
  Environment& environment = ctx.script->environment;
  // Trailing slashes are dropped so that joining a file name with "/" does not double them; a lone
  // "/" stays.
  std::string folder = replace_all(expand(loop.directory, environment), '\\', '/');
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const Regexp& regexp = ctx.script->regexps.get(expand(loop.pattern, environment), true);
  folder = resolve_path(folder);
  for (const FolderFile& file : matching_files(folder, regexp)) {
    set_pass_variables(environment, folder, file);
    run_body(ctx, target, loop.body);
  }
}

}  // namespace

std::vector<FolderFile> matching_files(const std::string& folder, const Regexp& regexp) {
  std::vector<FolderFile> files;
  if (!is_directory(folder)) return files;
  for (const std::string& name : list_files(folder)) {
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    // Subfolders are dropped even when their name matches.
    if (is_directory(path) || !regexp.match_at(name, 0)) continue;
    files.push_back({name, path});
  }
  std::sort(files.begin(), files.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
  return files;
}

void run_later_action(RunContext& ctx, const tp::WITH_SCOPE& a) {
  with_scope(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::ACTION_BASH_FOR& a) {
  bash_for(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::DEFINE_DIMORPHIC_FUNCTION& a) {
  ctx.script->functions.define_dimorphic(a.function);
}

void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::PATCH_WITH_SCOPE& p) {
  with_scope(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::PATCH_BASH_FOR& p) {
  bash_for(ctx, &t, p);
}

}  // namespace tazel
