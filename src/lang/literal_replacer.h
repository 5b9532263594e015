// Literal search-and-replace passes run one after another over a text, in time near-linear
// in the size of the text and the patterns, with the result of running them one by one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tazel {

// One pass: every non-overlapping occurrence of `from`, found from left to right in the
// text as the earlier passes left it, becomes `to`. A pass with an empty `from` does nothing.
struct LiteralReplacement {
  std::string from;
  std::string to;
};

// The text after all passes, in order. Occurrences that a pass itself creates are left to
// later passes, exactly as a find-and-replace sweep over a copy of the text would do.
std::string replace_literals_in_turn(std::string_view text,
                                     const std::vector<LiteralReplacement>& passes);

}  // namespace tazel
