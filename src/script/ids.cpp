/*
 * Parses the text of one IDS file into numbered lines and builds two indexes over them. The
 * constructor does all the work: it walks the text once, stores views into text_ in lines_, then
 * fills by_symbol_ for value_of and the parallel arrays by_value_ and line_order_ for lines_with.
 * No method here changes them afterwards, so the views and spans handed out last as long as the
 * IdsFile. Hash and equality share the table k_upper, which keeps symbol lookups blind to letter
 * case.
 */
#include "script/ids.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"

namespace tazel {
namespace {

// A CR counts as blank, so the end of a CRLF line falls away in trimming.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f';
}

// upper_byte of every byte, for the hash and comparison of symbols.
std::array<unsigned char, 256> upper_bytes() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = upper_byte(static_cast<unsigned char>(c));
  return table;
}
const std::array<unsigned char, 256> k_upper = upper_bytes();

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::size_t UpperCaseHash::operator()(std::string_view text) const {
  // FNV-1a over the upper-cased bytes.
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : text) {
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    hash ^= k_upper[static_cast<unsigned char>(c)];
    hash *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash);
}

bool UpperCaseEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (k_upper[static_cast<unsigned char>(a[i])] != k_upper[static_cast<unsigned char>(b[i])])
      return false;
  return true;
}

IdsFile::IdsFile(std::string name, std::string text)
    : name_(std::move(name)), text_(std::move(text)) {
  const std::string_view all(text_);
  bool first = true;
  int line_number = 0;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = trimmed(all.substr(start, end - start));
    start = end + 1;
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    // The header test applies to the first line that is neither empty nor a comment, so a header
    // below a comment is dropped too.
    const bool header = first && (line.front() == 'I' || line.front() == 'i');
    first = false;
    if (header) continue;
    std::size_t blank = 0;
    while (blank < line.size() && !is_blank(line[blank])) ++blank;
    const std::string_view rest = trimmed(line.substr(blank));
    // Tested before the number is parsed, so a lone token such as "4" or "abc" leaves no entry in
    // skipped_.
    if (rest.empty()) continue;
    const std::optional<std::int32_t> value = parse_wrapping_int32(line.substr(0, blank));
    if (!value) {
      skipped_.push_back(line_number);
      continue;
    }
    lines_.push_back(IdsLine{*value, rest, line_number});
  }
  by_symbol_.reserve(lines_.size());
  by_value_.reserve(lines_.size());
  for (std::uint32_t i = 0; i < lines_.size(); ++i) {
    // emplace leaves an existing key alone: of "1 Myself" and "2 myself" the value 1 stays.
    by_symbol_.emplace(lines_[i].text, lines_[i].value);
    by_value_.emplace_back(lines_[i].value, i);
  }
  std::sort(by_value_.begin(), by_value_.end());
  line_order_.reserve(by_value_.size());
  // The same positions as in by_value_ but bare indexes, so that lines_with can return a span
  // without copying.
  for (const auto& entry : by_value_) line_order_.push_back(entry.second);
}

std::optional<std::int32_t> IdsFile::value_of(std::string_view symbol) const {
  auto found = by_symbol_.find(symbol);
  if (found == by_symbol_.end()) return std::nullopt;
  return found->second;
}

std::span<const std::uint32_t> IdsFile::lines_with(std::int64_t value) const {
  // Without this check the cast would wrap, and 4294967297 would find the lines of value 1.
  if (value < INT32_MIN || value > INT32_MAX) return {};
  const auto key = static_cast<std::int32_t>(value);
  auto first = std::lower_bound(by_value_.begin(), by_value_.end(), std::make_pair(key, 0u));
  auto last = first;
  while (last != by_value_.end() && last->first == key) ++last;
  return std::span<const std::uint32_t>(line_order_.data() + (first - by_value_.begin()),
                                        static_cast<std::size_t>(last - first));
}

}  // namespace tazel
