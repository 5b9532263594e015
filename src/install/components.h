// What the later form's component flags decide before a component is offered: whether its
// requirements (REQUIRE_PREDICATE, REQUIRE_COMPONENT, FORBID_COMPONENT) hold, whether a
// member of a choice group (SUBCOMPONENT) is offered, and the text that names its group.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// The message of the first requirement of the component that does not hold, or none when
// all hold.
std::optional<std::string> unmet_requirement(RunContext& context, const TpComponent& component);

// Whether the component may be offered: not DEPRECATED, its requirements met and, for a
// group member, its condition true.
bool is_offered(RunContext& context, const TpComponent& component);

// The group text of a member of a choice group, as shown.
std::string group_name(RunContext& context, const TpComponent& component);

}  // namespace tazel
