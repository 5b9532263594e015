/*
 * Decides from a component's flags whether it can be installed and shown, working out script
 * conditions through an Evaluation without a patch target. Messages and group names are resolved
 * with the current translations just before they are returned.
 */
#include "install/components.h"

#include "dialog/translations.h"
#include "install/expression_host.h"
#include "install/statements.h"

namespace tazel {

std::optional<std::string> unmet_requirement(RunContext& ctx, const TpComponent& component) {
  auto shown = [&](const TlkString& text) {
    return display_text(ctx.game, ctx.translations, text);
  };
  // Predicates are tested before component requirements, so when both kinds fail the user sees the
  // predicate's message.
  for (const RequiredPredicate& required : component.required_predicates) {
    Evaluation evaluation(ctx, nullptr);
    if (!evaluation->truth(*required.condition)) return shown(required.message);
  }
  for (const RequiredComponent& required : component.required_components) {
    const bool installed =
        mod_installed(ctx.installer.installed_log, required.tp2_file, required.component);
    // One comparison serves both kinds: a required component fails when absent, a forbidden one
    // when present.
    if (installed != (required.requirement == Requirement::Installed))
      return shown(required.message);
  }
  return std::nullopt;
}

bool is_offered(RunContext& ctx, const TpComponent& component) {
  if (component.deprecated) return false;
  if (component.subcomponent && component.subcomponent->condition) {
    Evaluation evaluation(ctx, nullptr);
    if (!evaluation->truth(*component.subcomponent->condition)) return false;
  }
  return true;
}

// The component must belong to a group: subcomponent is read without a test.
std::string group_name(RunContext& ctx, const TpComponent& component) {
  return display_text(ctx.game, ctx.translations, component.subcomponent->group);
}

}  // namespace tazel
