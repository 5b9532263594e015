// Regular expressions in GNU Emacs syntax over byte buffers, optionally case-insensitive
// (A-Z and the Latin-1 capitals fold to lower case), and replacement templates.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazel {

// The groups of one match as byte offsets into the searched text; group 0 is the whole
// match, an unmatched group has start -1.
struct Match {
  struct Span {
    long start = -1;
    long end = -1;
  };
  std::vector<Span> groups;

  // The text of group `n`; empty when the group did not take part in the match.
  std::string_view group(std::string_view text, std::size_t n) const;
  long start() const { return groups[0].start; }
  long end() const { return groups[0].end; }
};

// Patterns come from mods and the command line; these limits keep the matcher's compiler,
// which recurses once per nested group, from running out of stack.
inline constexpr std::size_t k_max_pattern_bytes = 8192;
inline constexpr int k_max_group_nesting = 200;
// How deeply repetition operators (+, *, ?) may apply to one another, directly ("a+*") or
// through groups ("\(a+\)*"): the compiler copies the operand of every "+", so each
// level doubles its memory (twenty-two of them take gigabytes). Patterns that mods write
// stay at two or three.
inline constexpr int k_max_stacked_repetitions = 4;
// The processor time one search may take. Back-references can make the matcher's work
// exponential in the text, and it cannot be interrupted safely, so a search that takes
// longer prints "ERROR: regular expression [P] needs more than N seconds for one search"
// (on the console and in the log) and ends the program with exit status 1.
inline constexpr int k_max_search_seconds = 2;
// The processor time all searches of one run may take together, so that many searches each
// within their own bound cannot keep a run going for minutes: the search that uses it up
// ends the program in the same way, with "ERROR: regular expression [P] needs more than the
// N seconds that all searches of one run may take".
inline constexpr int k_max_run_search_seconds = 30;

// Starts the run's searches afresh with a budget of `seconds` (for tests).
void reset_search_budget(int seconds = k_max_run_search_seconds);

class Regexp {
 public:
  // Compiles `pattern`; an invalid pattern, one longer than k_max_pattern_bytes, one whose
  // groups nest deeper than k_max_group_nesting and one whose repetitions stack deeper than
  // k_max_stacked_repetitions fail with a Failure naming it.
  Regexp(std::string_view pattern, bool case_insensitive);
  ~Regexp();
  Regexp(Regexp&&) noexcept;
  Regexp& operator=(Regexp&&) noexcept;

  // The first match starting at or after `start`.
  std::optional<Match> search(std::string_view text, std::size_t start = 0) const;
  // A match that starts exactly at `position` (it need not reach the end of the text).
  std::optional<Match> match_at(std::string_view text, std::size_t position) const;
  bool found_in(std::string_view text) const { return search(text).has_value(); }

  struct Compiled;

 private:
  std::unique_ptr<Compiled> compiled_;
};

// Expands a replacement template for `match` in `text`: a backslash and a digit d stand for
// group d (0 the whole match; a group that did not match is empty), two backslashes for
// one, a backslash before any other character stays as written; a lone backslash at the
// very end fails.
std::string expand_template(std::string_view templ, const Match& match, std::string_view text);

// Every match of `regexp` in `text` replaced by the expansion of `templ`.
std::string replace_matches(const Regexp& regexp, std::string_view text, std::string_view templ);

}  // namespace tazel
