/*
 * Cuts script text into tokens, one for each call of next(). That call skips white space and
 * comments, then picks a reader by the first byte: punctuation, a delimited string, or a run of
 * word bytes that is sorted afterwards into reference, number, keyword or word. The readers share
 * pos_, line_ and line_start_, and columns are computed from pos_ minus line_start_, so whatever
 * moves pos_ over a newline must update the other two. Errors print a message and throw
 * ParseError.
 */
#include "script/baf_lexer.h"

#include <array>
#include <cstring>

#include "base/bytes.h"
#include "base/messages.h"

namespace tazel {
namespace {

// The bounds join the signed and the unsigned 32-bit ranges, so both -2147483648 and 4294967295
// are accepted.
constexpr std::int64_t k_lowest = -2147483648LL;
constexpr std::int64_t k_highest = 4294967295LL;

// Words run over every byte but white space and ( ) , [ ] . " ~ ! /.
constexpr std::array<bool, 256> word_bytes() {
  // Bytes from 128 up stay word bytes, and so do `-`, `@` and `#`, which lex_run sorts out once it
  // has the whole run.
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = true;
  for (unsigned char c : std::string_view(" \t\r\n\f(),[].\"~!/")) table[c] = false;
  return table;
}
constexpr std::array<bool, 256> k_word_bytes = word_bytes();

bool is_word_byte(char c) {
  // Without the cast a byte from 128 up could be a negative char and index before the table.
  return k_word_bytes[static_cast<unsigned char>(c)];
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Returns -1 for a byte that is no hexadecimal digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const unsigned char upper = upper_byte(static_cast<unsigned char>(c));
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

// Whether the run has the shape of a number (so that one out of range is an error rather
// than a word): digits after an optional "-".
bool looks_numeric(std::string_view run) {
  // Only the first byte after the "-" is looked at: `12abc` passes, while `-` and `-x` do not.
  if (!run.empty() && run.front() == '-') run.remove_prefix(1);
  return !run.empty() && is_digit(run.front());
}

BafTokenKind keyword_or_word(std::string_view run) {
  // Choosing by length first means a run is compared with one keyword at most.
  switch (run.size()) {
    case 2:
      if (equal_upper(run, "IF")) return BafTokenKind::If;
      break;
    case 3:
      if (equal_upper(run, "END")) return BafTokenKind::EndKeyword;
      break;
    case 4:
      if (equal_upper(run, "THEN")) return BafTokenKind::Then;
      break;
    case 8:
      if (equal_upper(run, "RESPONSE")) return BafTokenKind::Response;
      break;
    default:
      break;
  }
  return BafTokenKind::Word;
}

}  // namespace

// Strips the sign, gathers the digits in 64 bits, applies the sign and checks the range last. The
// whole text must be used up, so `12abc` and a lone `-` give nothing.
std::optional<std::int64_t> baf_number(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::int64_t value = 0;
  // A bare `0x` is too short for this branch and goes to the decimal one, which rejects it at the
  // `x`.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    for (char c : text) {
      const int digit = hex_digit(c);
      // Testing before each multiplication keeps `value` far below the 64-bit limit, however many
      // digits follow.
      if (digit < 0 || value > k_highest) return std::nullopt;
      value = value * 16 + digit;
    }
    // Hexadecimal writes the bits of a 32-bit value, as IDS files do: 0x80101FEF is negative.
    if (value > k_highest) return std::nullopt;
    // 0xFFFFFFFF becomes 4294967295 - 4294967296 = -1, while 0x7FFFFFFF stays positive. Decimal
    // 4294967295 is not folded this way.
    if (value > INT32_MAX) value -= 4294967296LL;
  } else {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
      if (!is_digit(c) || value > k_highest) return std::nullopt;
      value = value * 10 + (c - '0');
    }
  }
  if (negative) value = -value;
  // Catches what the last digit adds: 4294967296 leaves the loop above intact and is turned down
  // here, as is -2147483649.
  if (value < k_lowest || value > k_highest) return std::nullopt;
  return value;
}

bool is_baf_word(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_word_byte(c)) return false;
  // Anything that begins like a number is refused, `12abc` included.
  if (looks_numeric(text)) return false;
  if ((text.front() == '@' || text.front() == '#') && text.size() > 1) {
    std::string_view digits = text.substr(1);
    // Only `#` takes a sign, as in lex_run: `#-5` is a reference, but `@-5` is a word.
    if (text.front() == '#' && digits.front() == '-') digits.remove_prefix(1);
    if (!digits.empty() && is_digit(digits.front())) return false;
  }
  return keyword_or_word(text) == BafTokenKind::Word;
}

BafLexer::BafLexer(std::string file_name, std::string_view input)
    : file_name_(std::move(file_name)), input_(input) {}

// The caller passes the place, so an unclosed string or comment is reported where it opens and not
// where the input ran out.
void BafLexer::fail(const std::string& message, BafPlace place, std::string_view near) const {
  print_console("[%s] LEXER ERROR at line %d column %d-%d\nNear Text: %s\n\t%s\n", file_name_,
                place.line, place.first_column, place.last_column, std::string(near), message);
  throw ParseError(SourceSpan{file_name_, place.line, place.first_column, place.last_column});
}

// Moves over bytes that may hold newlines, keeping line_ and line_start_ right. There is no bounds
// check: `count` must not reach past the input.
void BafLexer::advance(std::size_t count) {
  for (std::size_t end = pos_ + count; pos_ < end; ++pos_) {
    if (input_[pos_] == '\n') {
      ++line_;
      line_start_ = pos_ + 1;
    }
  }
}

void BafLexer::skip_block_comment() {
  const BafPlace start{line_, static_cast<int>(pos_ - line_start_ + 1),
                       static_cast<int>(pos_ - line_start_ + 2)};
  int depth = 0;
  do {
    // Both tests below read two bytes, and a single byte left over could not close the comment
    // anyway.
    if (pos_ + 1 >= input_.size()) fail("unterminated comment", start, "/*");
    if (input_[pos_] == '/' && input_[pos_ + 1] == '*') {
      ++depth;
      pos_ += 2;
    } else if (input_[pos_] == '*' && input_[pos_ + 1] == '/') {
      --depth;
      pos_ += 2;
    } else {
      advance(1);
    }
  } while (depth > 0);
}

void BafLexer::skip_space_and_comments() {
  // Locals, so that the loop keeps them in registers rather than in the lexer.
  const char* const data = input_.data();
  const std::size_t size = input_.size();
  std::size_t pos = pos_;
  while (pos < size) {
    const char c = data[pos];
    if (c == '\n') {
      ++pos;
      ++line_;
      line_start_ = pos;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
      ++pos;
    } else if (c == '/' && pos + 1 < size && data[pos + 1] == '/') {
      const void* newline = std::memchr(data + pos, '\n', size - pos);
      // Stops on the newline, not after it, so that the branch above counts the line.
      pos = newline == nullptr ? size : static_cast<const char*>(newline) - data;
    } else if (c == '/' && pos + 1 < size && data[pos + 1] == '*') {
      // skip_block_comment works on the member, so the local position is stored before the call
      // and read back after it.
      pos_ = pos;
      skip_block_comment();
      pos = pos_;
    } else {
      break;
    }
  }
  pos_ = pos;
}

BafToken BafLexer::single(BafTokenKind kind) {
  BafToken token;
  token.kind = kind;
  token.text = input_.substr(pos_, 1);
  const int column = static_cast<int>(pos_ - line_start_ + 1);
  token.place = BafPlace{line_, column, column};
  ++pos_;
  return token;
}

// Runs to the next `close` byte with no escapes; the other delimiter and newlines are plain
// content.
BafToken BafLexer::lex_string(char close) {
  BafToken token;
  token.kind = BafTokenKind::String;
  const std::size_t start = pos_;
  token.place.line = line_;
  token.place.first_column = static_cast<int>(pos_ - line_start_ + 1);
  const std::size_t end = input_.find(close, start + 1);
  if (end == std::string_view::npos) {
    const int column = token.place.first_column;
    fail("unterminated string", BafPlace{line_, column, column}, input_.substr(start, 1));
  }
  token.text = input_.substr(start + 1, end - start - 1);
  // The delimiters are stepped over singly and the content through advance(), which counts its
  // newlines. For `~ab~` at the start of a line pos_ goes 1, 3, 4, giving last column 4. For a
  // longer text the last column belongs to the line where it closes.
  ++pos_;
  advance(end - pos_);
  ++pos_;
  token.place.last_column = static_cast<int>(pos_ - line_start_);
  return token;
}

// next() has already dealt with every byte that is not a word byte, so the run holds at least one
// byte and front() is valid.
BafToken BafLexer::lex_run() {
  const std::size_t start = pos_;
  const char* const data = input_.data();
  std::size_t end = start;
  while (end < input_.size() && is_word_byte(data[end])) ++end;
  pos_ = end;
  BafToken token;
  token.text = input_.substr(start, pos_ - start);
  token.place = BafPlace{line_, static_cast<int>(start - line_start_ + 1),
                         static_cast<int>(pos_ - line_start_)};
  const std::string_view run = token.text;
  const char first = run.front();
  if (first == '@' || first == '#') {
    std::string_view digits = run.substr(1);
    // `@12`, `#12` and `#-2` count as references; `@-2` and a lone `#` fall through and become
    // words.
    const bool reference =
        !digits.empty() &&
        (is_digit(digits.front()) ||
         (first == '#' && digits.size() > 1 && digits.front() == '-' && is_digit(digits[1])));
    if (reference) {
      std::optional<std::int64_t> value = baf_number(digits);
      if (!value) fail("invalid reference", token.place, run);
      token.kind = first == '@' ? BafTokenKind::TransRef : BafTokenKind::StringRef;
      token.number = *value;
      return token;
    }
  }
  if (looks_numeric(run)) {
    if (std::optional<std::int64_t> value = baf_number(run)) {
      token.kind = BafTokenKind::Integer;
      token.number = *value;
      return token;
    }
    // Separates the two reasons for having no value: 4294967296 is all digits and an error,
    // `12abc` is a word.
    bool digits_only = true;
    for (char c : run.substr(run.front() == '-' ? 1 : 0)) digits_only = digits_only && is_digit(c);
    if (digits_only) fail("number out of range", token.place, run);
  }
  token.kind = keyword_or_word(run);
  return token;
}

BafToken BafLexer::next() {
  skip_space_and_comments();
  if (pos_ >= input_.size()) {
    // A default token has kind End. pos_ does not move, so further calls give the same token.
    BafToken end;
    const int column = static_cast<int>(pos_ - line_start_ + 1);
    end.place = BafPlace{line_, column, column};
    return end;
  }
  switch (input_[pos_]) {
    case '(':
      return single(BafTokenKind::LeftParen);
    case ')':
      return single(BafTokenKind::RightParen);
    case ',':
      return single(BafTokenKind::Comma);
    case '[':
      return single(BafTokenKind::LeftBracket);
    case ']':
      return single(BafTokenKind::RightBracket);
    case '.':
      return single(BafTokenKind::Dot);
    case '!':
      return single(BafTokenKind::Bang);
    case '"':
      return lex_string('"');
    case '~':
      return lex_string('~');
    case '/': {
      const int column = static_cast<int>(pos_ - line_start_ + 1);
      // Comments were skipped above, so this slash opens none. fail() does not return, which is
      // why no break follows.
      fail("invalid character [/]", BafPlace{line_, column, column}, "/");
    }
    default:
      return lex_run();
  }
}

}  // namespace tazel
