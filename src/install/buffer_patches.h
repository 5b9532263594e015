// The later form's patches of a buffer's bytes: integer and text reads, integer and text
// writes with expressions, SAY with an expression or expanded, INSERT_BYTES and
// DELETE_BYTES with expressions, REPLACE_EVALUATE and EVALUATE_BUFFER.
#pragma once

#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

void run_later_patch(RunContext& context, PatchTarget& target, const tp::READ_INTEGER& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::READ_STRREF& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::READ_ASCII& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::WRITE_INTEGER& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::WRITE_TEXT& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::SAY_AT& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::RESIZE_BYTES& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::REPLACE_EVALUATE& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::EVALUATE_BUFFER& patch);

// A regular expression of a patch (REPLACE_TEXTUALLY, REPLACE_EVALUATE): expanded, then
// literal under EXACT_MATCH.
const Regexp& patch_regexp(RunContext& context, const std::string& pattern, bool literal,
                           bool ignore_case);

// Every match of `regexp` in `text` replaced by the expansion of `replacement` as a template
// (\0-\9 the groups of the match).
std::string replace_all_matches(const Regexp& regexp, std::string_view text,
                                std::string_view replacement);

}  // namespace tazel
