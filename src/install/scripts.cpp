#include "install/scripts.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "eval/expand.h"
#include "install/game_files.h"
#include "install/patches.h"

namespace tazel {
namespace {

enum class Placement { Top, Bottom };

std::string patched_mod_script(RunContext& context, const std::string& file,
                               const std::string& script, const std::vector<TpPatch>& patches) {
  std::string bytes = read_mod_file(*context.script, file);
  try {
    return apply_patches(context, std::move(bytes), patches);
  } catch (const std::exception&) {
    log_and_print("ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n", file, script);
    throw;
  }
}

std::string framed(const std::string& game_body, const std::string& mod_body, Placement placement) {
  std::string result = "SC\n";
  if (placement == Placement::Top) result += mod_body + "\n";
  if (!game_body.empty()) result += game_body + "\n";
  if (placement == Placement::Bottom) result += mod_body + "\n";
  return result + "SC\n";
}

void extend_script(RunContext& context, const std::string& script, const std::string& file,
                   const std::vector<TpPatch>& patches, Placement placement) {
  log_and_print("Extending game scripts ...\n");
  const std::string old_script = read_game_resource(context.game, script);
  const std::string new_script = patched_mod_script(context, file, script, patches);
  const std::string game_body = strip_script_frame(old_script);
  const std::string mod_body = strip_script_frame(new_script);
  write_game_file(context.transaction.writer(), "override/" + script, framed(game_body, mod_body, placement));
  log_or_print("Extended script [%s] with [%s]\n", script, file);
}

}  // namespace

std::string strip_script_frame(std::string_view script) {
  if (script.empty()) return {};
  const std::size_t first_line_end = script.find('\n');
  const std::size_t last_s = script.rfind('S');
  if (first_line_end == std::string_view::npos || last_s == std::string_view::npos ||
      last_s < first_line_end + 2) {
    log_and_print("ERROR: not a BCS script\n");
    throw Failure("not a BCS script");
  }
  return std::string(script.substr(first_line_end + 1, last_s - first_line_end - 2));
}

void run_extend_top(RunContext& context, const tp::EXTEND_TOP& action) {
  const Environment& variables = context.script->environment;
  extend_script(context, expand(action.script, variables), expand(action.file, variables),
                action.patches, Placement::Top);
}

void run_extend_bottom(RunContext& context, const tp::EXTEND_BOTTOM& action) {
  const Environment& variables = context.script->environment;
  extend_script(context, expand(action.script, variables), expand(action.file, variables),
                action.patches, Placement::Bottom);
}

}  // namespace tazel
