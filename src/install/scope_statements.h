// Later statements outside the ladder that shape where other statements run:
//   WITH_SCOPE BEGIN a* END / PATCH_WITH_SCOPE BEGIN p* END run their body in a scope of
//     its own (as a function's body runs): variables and arrays set inside vanish at its end,
//     those of the outside stay readable.
//   ACTION_BASH_FOR dir re BEGIN a* END / PATCH_BASH_FOR dir re BEGIN p* END run the body
//     once for each file directly inside the folder dir (found in any letter case; not its
//     subfolders) whose name the regexp matches from its start, case ignored (open at the
//     end: add $ for the whole name), in name order, listed before the first pass. Each pass
//     sets BASH_FOR_DIRECTORY (dir as spelled on disk, "/" for "\"), BASH_FOR_FILESPEC
//     (dir/file), BASH_FOR_FILE (file), BASH_FOR_RES (file before its last dot), BASH_FOR_EXT
//     (after it) and BASH_FOR_SIZE (bytes). A folder that does not exist gives no pass.
//   DEFINE_DIMORPHIC_FUNCTION name ... BEGIN a* END defines a function of actions that LAF
//     calls and LPF calls too (its actions then run as INNER_ACTION's do, beside the buffer).
#pragma once

#include "base/regexp.h"
#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

void run_later_action(RunContext& context, const tp::WITH_SCOPE& action);
void run_later_action(RunContext& context, const tp::ACTION_BASH_FOR& action);
void run_later_action(RunContext& context, const tp::DEFINE_DIMORPHIC_FUNCTION& action);

void run_later_patch(RunContext& context, PatchTarget& target, const tp::PATCH_WITH_SCOPE& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::PATCH_BASH_FOR& patch);

// A file of a BASH_FOR pass.
struct FolderFile {
  std::string name;  // as on disk
  std::string path;  // folder + "/" + name
};

// The files directly inside `folder` whose name `regexp` matches from its start, in byte
// order of their names.
std::vector<FolderFile> matching_files(const std::string& folder, const Regexp& regexp);

}  // namespace tazel
