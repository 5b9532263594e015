#include "base/regexp.h"

#include <regex.h>

#include <cstdlib>
#include <cstring>

#include "base/error.h"

namespace tazel {

struct Regexp::Compiled {
  re_pattern_buffer buffer{};
  re_registers registers{};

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
    bool capital = (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222);
    table[c] = static_cast<unsigned char>(capital ? c + 32 : c);
  }
  return table;
}

Match match_from(const re_registers& registers) {
  Match match;
  for (unsigned i = 0; i < registers.num_regs; ++i) {
    long start = registers.start[i];
    match.groups.push_back({start, start < 0 ? -1 : static_cast<long>(registers.end[i])});
  }
  return match;
}

}  // namespace

std::string_view Match::group(std::string_view text, std::size_t n) const {
  if (n >= groups.size() || groups[n].start < 0) return {};
  return text.substr(groups[n].start, groups[n].end - groups[n].start);
}

Regexp::Regexp(std::string_view pattern, bool case_insensitive)
    : compiled_(std::make_unique<Compiled>()) {
  re_pattern_buffer& buffer = compiled_->buffer;
  buffer.fastmap = static_cast<char*>(std::malloc(256));
  if (case_insensitive) buffer.translate = new_fold_table();
  re_syntax_options = RE_SYNTAX_EMACS;
  if (const char* error = re_compile_pattern(pattern.data(), pattern.size(), &buffer)) {
    throw Failure("invalid regular expression [" + std::string(pattern) + "]: " + error);
  }
  buffer.regs_allocated = REGS_UNALLOCATED;
}

Regexp::~Regexp() = default;
Regexp::Regexp(Regexp&&) noexcept = default;
Regexp& Regexp::operator=(Regexp&&) noexcept = default;

std::optional<Match> Regexp::search(std::string_view text, std::size_t start) const {
  if (start > text.size()) return std::nullopt;
  auto length = static_cast<regoff_t>(text.size());
  auto from = static_cast<regoff_t>(start);
  regoff_t found = re_search(&compiled_->buffer, text.data(), length, from, length - from,
                             &compiled_->registers);
  if (found < 0) return std::nullopt;
  return match_from(compiled_->registers);
}

std::optional<Match> Regexp::match_at(std::string_view text, std::size_t position) const {
  if (position > text.size()) return std::nullopt;
  auto length = static_cast<regoff_t>(text.size());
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
      result.push_back(text[copied]);
      copied += 1;
    }
    if (from > text.size()) break;
  }
  result.append(text.substr(std::min(copied, text.size())));
  return result;
}

}  // namespace tazel
