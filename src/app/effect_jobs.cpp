/*
 * Lists the effects of game resources: each name is upper-cased and split, its bytes are loaded
 * through the search folders and parsed by extension, and each effect becomes one tab-indented
 * line under a heading.
 */
#include "app/effect_jobs.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "game/effects.h"

namespace tazel {
namespace {

constexpr long k_display_string = 139;

// An ITM or SPL that cannot be read prints one line and lists nothing; a bad EFF fails.
std::vector<EffectEntry> effects_of(const std::string& ext, const std::string& bytes) {
  if (ext == "EFF") return read_eff_effects(bytes);
  try {
    return read_item_effects(bytes);
  } catch (const Error&) {
    print_console("oops\n");
    return {};
  }
}

}  // namespace

void list_effects(Game& game, OutputChannel& out, const std::deque<std::string>& file_names) {
  for (const auto& file_name : file_names) {
    auto [base, ext] = split_ext(to_upper(file_name));
    std::string bytes = load_resource(game, Lookup::SearchFolders, base, ext).bytes;
    out.write(fmt::sprintf("[%s] has effects:\n", file_name));
    // The heading goes out before the effects are parsed, so it is already written when the
    // console line for an unreadable ITM or SPL appears, or when a bad EFF ends the whole listing
    // with an exception.
    out.flush();
    for (const EffectEntry& effect : effects_of(ext, bytes)) {
      if (effect.opcode == k_display_string) {
        out.write(fmt::sprintf("\t%s %s #%d\n", effect_name(effect.opcode),
                               describe_strref(game.dialog, effect.param1), effect.param1));
      } else {
        out.write(fmt::sprintf("\t%s\n", effect_name(effect.opcode)));
      }
    }
    out.flush();
  }
}

}  // namespace tazel
