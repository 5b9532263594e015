#include "base/regexp.h"

#include <fmt/printf.h>
#include <regex.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/platform.h"

namespace tazel {

struct Regexp::Compiled {
  re_pattern_buffer buffer{};
  re_registers registers{};
  // What the search watchdog prints if a search of this pattern takes too long, or uses up
  // what is left of the run's budget.
  std::string overrun_message;
  std::string budget_message;

  ~Compiled() {
    regfree(&buffer);
    std::free(registers.start);
    std::free(registers.end);
  }
};

namespace {

// Folds A-Z and the Latin-1 capitals 192-214 and 216-222 to the letter 32 higher.
unsigned char* new_fold_table() {
  auto* table = static_cast<unsigned char*>(std::malloc(256));
  for (int c = 0; c < 256; ++c) {
    // The gap at 215 is the multiplication sign, which is not a letter.
    bool capital = (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222);
    table[c] = static_cast<unsigned char>(capital ? c + 32 : c);
  }
  return table;
}

// The pattern as messages show it: escaped, and cut when it is long.
std::string shown_pattern(std::string_view pattern) {
  constexpr std::size_t k_shown = 80;
  if (pattern.size() <= k_shown) return printable(pattern);
  return printable(pattern.substr(0, k_shown)) + "...";
}

// How deeply the groups of an Emacs-syntax pattern nest. A backslash escapes the next byte;
// inside a bracket expression it is an ordinary byte, and a "]" right after "[" or "[^"
// belongs to the expression.
int group_nesting(std::string_view pattern) {
  // "\(a\(b\)\)" gives 2, while "\(a\)\(b\)" gives 1 because the first group closes before the
  // second opens.
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '[') {
      std::size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '^') ++j;
      if (j < pattern.size() && pattern[j] == ']') ++j;
      while (j < pattern.size() && pattern[j] != ']') ++j;
      // Lands on the closing "]", which the loop then steps past. An unterminated bracket puts i
      // at the end and stops the scan.
      i = j;
    } else if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      char next = pattern[++i];
      if (next == '(') deepest = std::max(deepest, ++depth);
      // A stray closer must not push the depth below zero, or later groups would be undercounted.
      if (next == ')' && depth > 0) --depth;
    }
  }
  return deepest;
}

// How deeply the repetition operators of an Emacs-syntax pattern apply to one another: 1 for
// "a+", 3 for "a+*?" and for "\(\(a+\)*\)?", where each operator repeats what the one
// before it made. The matcher's compiler copies the operand of every "+", so its memory
// doubles with each level. As in that syntax, an operator with nothing before it (at the
// start, after "\(", "\|" or an anchor) is an ordinary character.
int repetition_depth(std::string_view pattern) {
  struct Group {
    int deepest = 0;
  };
  std::vector<Group> open{Group{}};
  int last = -1;             // the depth of what an operator here would repeat; -1: nothing
  bool branch_start = true;  // a "^" here is an anchor
  auto atom = [&](int depth) {
    last = depth;
    open.back().deepest = std::max(open.back().deepest, depth);
    branch_start = false;
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '[') {
      std::size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '^') ++j;
      if (j < pattern.size() && pattern[j] == ']') ++j;
      while (j < pattern.size() && pattern[j] != ']') ++j;
      i = j;
      atom(0);
    } else if (c == '*' || c == '+' || c == '?') {
      atom(last >= 0 ? last + 1 : 0);
    } else if (c == '^' && branch_start) {
      last = -1;
      branch_start = false;
    } else if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
      if (next == '(') {
        open.push_back(Group{});
        last = -1;
        branch_start = true;
      } else if (next == ')' && open.size() > 1) {
        const int group = open.back().deepest;
        open.pop_back();
        atom(group);
      } else if (next == '|') {
        last = -1;
        branch_start = true;
      } else if (std::string_view("bB<>`'").find(next) != std::string_view::npos) {
        last = -1;
        branch_start = false;
      } else {
        atom(0);
      }
    } else {
      atom(0);
    }
  }
  int deepest = 0;
  for (const Group& group : open) deepest = std::max(deepest, group.deepest);
  return deepest;
}

void check_limits(std::string_view pattern) {
  if (pattern.size() > k_max_pattern_bytes)
    throw Failure(fmt::sprintf("regular expression [%s] is longer than %d bytes",
                               shown_pattern(pattern), k_max_pattern_bytes));
  if (group_nesting(pattern) > k_max_group_nesting)
    throw Failure(fmt::sprintf("regular expression [%s] nests groups more than %d deep",
                               shown_pattern(pattern), k_max_group_nesting));
  if (repetition_depth(pattern) > k_max_stacked_repetitions)
    throw Failure(
        fmt::sprintf("regular expression [%s] stacks repetition operators more than %d deep",
                     shown_pattern(pattern), k_max_stacked_repetitions));
}

// The message of the search under way, for the alarm's handler, which may not allocate.
const char* volatile g_overrun_message = nullptr;
std::size_t g_overrun_length = 0;
int g_log_descriptor = -1;

void on_search_overrun() {
  if (g_overrun_message != nullptr) {
    std::string_view message(g_overrun_message, g_overrun_length);
    write_unbuffered(1, message);
    if (g_log_descriptor >= 0) write_unbuffered(g_log_descriptor, message);
  }
  end_process_now(1);
}

constexpr long long k_microseconds = 1000000;

// The processor time that the searches of this run have taken, and how much they may take:
// process-wide, as a run is one process.
struct SearchBudget {
  long long used = 0;  // microseconds
  long long total = k_max_run_search_seconds * k_microseconds;
};

SearchBudget& search_budget() {
  static SearchBudget budget;
  return budget;
}

// Arms a processor-time alarm for the length of one search: the time one search may take, or
// what is left of the run's budget when that is less. The time the search took is taken
// from the budget.
class SearchWatchdog {
 public:
  explicit SearchWatchdog(const Regexp::Compiled& compiled) {
    const SearchBudget& budget = search_budget();
    const long long one_search = k_max_search_seconds * k_microseconds;
    const long long left = budget.total - budget.used;
    armed_ = std::max(1LL, std::min(one_search, left));
    const std::string& message =
        left < one_search ? compiled.budget_message : compiled.overrun_message;
    OutputChannel* log = log_channel();
    g_log_descriptor = log != nullptr ? log->descriptor() : -1;
    g_overrun_message = message.data();
    g_overrun_length = message.size();
    set_processor_time_alarm(armed_, on_search_overrun);
  }
  ~SearchWatchdog() {
    const long long left = set_processor_time_alarm(0, on_search_overrun);
    g_overrun_message = nullptr;
    search_budget().used += armed_ - left;
  }
  SearchWatchdog(const SearchWatchdog&) = delete;
  SearchWatchdog& operator=(const SearchWatchdog&) = delete;

 private:
  long long armed_ = 0;  // microseconds
};

Match match_from(const re_registers& registers) {
  Match match;
  for (unsigned i = 0; i < registers.num_regs; ++i) {
    long start = registers.start[i];
    match.groups.push_back({start, start < 0 ? -1 : static_cast<long>(registers.end[i])});
  }
  return match;
}

}  // namespace

void reset_search_budget(int seconds) {
  search_budget() = SearchBudget{0, seconds * k_microseconds};
}

// The result is a view into `text`, which must be the same text that was searched. A group number
// the pattern lacks gives an empty view, like an unmatched group.
std::string_view Match::group(std::string_view text, std::size_t n) const {
  if (n >= groups.size() || groups[n].start < 0) return {};
  return text.substr(groups[n].start, groups[n].end - groups[n].start);
}

Regexp::Regexp(std::string_view pattern, bool case_insensitive)
    : compiled_(std::make_unique<Compiled>()) {
  re_pattern_buffer& buffer = compiled_->buffer;
  buffer.fastmap = static_cast<char*>(std::malloc(256));
  if (case_insensitive) buffer.translate = new_fold_table();
  check_limits(pattern);
  re_syntax_options = RE_SYNTAX_EMACS;
  if (const char* error = re_compile_pattern(pattern.data(), pattern.size(), &buffer)) {
    throw Failure("invalid regular expression [" + std::string(pattern) + "]: " + error);
  }
  buffer.regs_allocated = REGS_UNALLOCATED;
  compiled_->overrun_message =
      fmt::sprintf("\nERROR: regular expression [%s] needs more than %d seconds for one search\n",
                   shown_pattern(pattern), k_max_search_seconds);
  compiled_->budget_message = fmt::sprintf(
      "\nERROR: regular expression [%s] needs more than the %d seconds that all searches of one "
      "run may take\n",
      shown_pattern(pattern), search_budget().total / k_microseconds);
}

// Defined here, where Compiled is complete, as unique_ptr needs that to delete it.
Regexp::~Regexp() = default;
Regexp::Regexp(Regexp&&) noexcept = default;
Regexp& Regexp::operator=(Regexp&&) noexcept = default;

std::optional<Match> Regexp::search(std::string_view text, std::size_t start) const {
  if (start > text.size()) return std::nullopt;
  auto length = static_cast<regoff_t>(text.size());
  auto from = static_cast<regoff_t>(start);
  SearchWatchdog watchdog(*compiled_);
  regoff_t found = re_search(&compiled_->buffer, text.data(), length, from, length - from,
                             &compiled_->registers);
  if (found < 0) return std::nullopt;
  return match_from(compiled_->registers);
}

std::optional<Match> Regexp::match_at(std::string_view text, std::size_t position) const {
  if (position > text.size()) return std::nullopt;
  auto length = static_cast<regoff_t>(text.size());
  SearchWatchdog watchdog(*compiled_);
  regoff_t found = re_search(&compiled_->buffer, text.data(), length,
                             static_cast<regoff_t>(position), 0, &compiled_->registers);
  if (found < 0) return std::nullopt;
  return match_from(compiled_->registers);
}

std::string expand_template(std::string_view templ, const Match& match, std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    if (c != '\\') {
      result.push_back(c);
      continue;
    }
    if (i + 1 == templ.size()) {
      throw Failure("replacement template [" + std::string(templ) + "] ends with a backslash");
    }
    char next = templ[++i];
    if (next >= '0' && next <= '9') {
      // Only one digit is read, so "\12" is group 1 followed by "2".
      result.append(match.group(text, next - '0'));
    } else if (next == '\\') {
      result.push_back('\\');
    } else {
      result.push_back('\\');
      result.push_back(next);
    }
  }
  return result;
}

// `copied` marks how much of the text is already in the result, and `from` where the next search
// begins. With "z*" on "ab" and template "x", the empty match at 0 adds "x" and then "a", the one
// at 1 adds "x" and "b", and the one at 2 adds the last "x", giving "xaxbx".
std::string replace_matches(const Regexp& regexp, std::string_view text, std::string_view templ) {
  std::string result;
  std::size_t copied = 0;
  std::size_t from = 0;
  while (auto match = regexp.search(text, from)) {
    result.append(text.substr(copied, match->start() - copied));
    result.append(expand_template(templ, *match, text));
    copied = match->end();
    // An empty match must still move the search forward.
    from = match->end() > match->start() ? match->end() : match->end() + 1;
    if (match->end() == match->start() && copied < text.size()) {
      // The search skips this byte, so it has to be copied here or it would be lost from the
      // result.
      result.push_back(text[copied]);
      copied += 1;
    }
    if (from > text.size()) break;
  }
  result.append(text.substr(std::min(copied, text.size())));
  return result;
}

}  // namespace tazel
