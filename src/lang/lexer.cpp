#include "lang/lexer.h"

#include <string>
#include <unordered_map>

#include "base/error.h"
#include "base/messages.h"

namespace tazel {
namespace {

SourcePosition& position() {
  static SourcePosition value;
  return value;
}

const std::unordered_map<std::string_view, TokenKind>& keyword_table() {
  static const std::unordered_map<std::string_view, TokenKind> table = [] {
    std::unordered_map<std::string_view, TokenKind> words = {
#define TAZEL_KEYWORD_ENTRY(name) {#name, TokenKind::name},
        TAZEL_KEYWORD_TOKENS(TAZEL_KEYWORD_ENTRY)
#undef TAZEL_KEYWORD_ENTRY
        // Short forms the parser cannot tell from the long ones.
        {"A_S_T", TokenKind::ADD_STATE_TRIGGER},
        {"A_T_T", TokenKind::ADD_TRANS_TRIGGER},
        {"CHAIN", TokenKind::CHAIN3},
        {"EXTEND", TokenKind::EXTEND_BOTTOM},
        {"I_C_T", TokenKind::INTERJECT_COPY_TRANS},
        {"I_S_I", TokenKind::IF_SIZE_IS},
        {"R_A_T", TokenKind::REPLACE_ACTION_TEXT},
        {"R_B_B", TokenKind::REPLACE_BCS_BLOCK},
        {"R_S_T", TokenKind::REPLACE_STATE_TRIGGER},
        {"R_T_T", TokenKind::REPLACE_TRIGGER_TEXT},
    };
    return words;
  }();
  return table;
}

bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
// After its first character a bare word may also hold "." and "!" (labels like ft1.3 and
// names like B!GavJ).
bool is_word_char(char c) {
  return is_alnum(c) || c == '_' || c == '-' || c == '#' || c == '.' || c == '!';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr std::string_view k_long_delimiter = "~~~~~";
constexpr std::string_view k_byte_order_mark = "\xEF\xBB\xBF";

// Decimal digits to an integer, wrapping around instead of overflowing.
std::int32_t decimal_value(std::string_view digits, bool negative) {
  std::uint32_t value = 0;
  for (char c : digits) value = value * 10u + static_cast<std::uint32_t>(c - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace

SourcePosition& source_position() {
  return position();
}

void reset_source_position() {
  position() = SourcePosition{};
}

std::string near_text() {
  const auto& last = position().last_lexer_text;
  return last ? *last : std::string("???");
}

Lexer::Lexer(std::string_view input) : input_(input), lexeme_(std::make_shared<std::string>()) {}

// A UTF-8 byte-order mark at the start of a source is no part of its text.
Lexer start_lexing(const std::string& file_name, std::string_view input) {
  SourcePosition& pos = position();
  pos.line = 1;
  pos.column = 0;
  pos.file_name = file_name;
  if (input.starts_with(k_byte_order_mark)) input.remove_prefix(k_byte_order_mark.size());
  return Lexer(input);
}

void report_lexer_error(const std::string& message) {
  const SourcePosition& pos = position();
  print_console("[%s] LEXER ERROR at line %d column %d-%d\nNear Text: %s\n\t%s\n", pos.file_name,
                pos.line, pos.column - pos.token_length, pos.column - 1, near_text(), message);
  throw ParseError();
}

void Lexer::set_lexeme(std::size_t start) {
  lexeme_->assign(input_.substr(start, pos_ - start));
}

void Lexer::count_token(int length) {
  SourcePosition& pos = position();
  pos.token_length = length;
  pos.column += length;
  pos.last_lexer_text = lexeme_;
}

void Lexer::count_newline() {
  SourcePosition& pos = position();
  pos.line += 1;
  pos.column = 1;
  pos.token_length = 0;
}

Token Lexer::next() {
  for (;;) {
    const std::size_t start = pos_;
    if (pos_ >= input_.size()) {
      lexeme_->clear();
      return Token{TokenKind::END_OF_INPUT, {}, 0};
    }
    const char c = input_[pos_];
    const char following = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
    const bool has_following = pos_ + 1 < input_.size();
    if (c == '/' && has_following && following == '*') {
      pos_ += 2;
      set_lexeme(start);
      count_token(2);
      skip_block_comment();
      continue;
    }
    if (c == '/' && has_following && following == '/') {
      pos_ += 2;
      set_lexeme(start);
      count_token(2);
      skip_line_comment();
      continue;
    }
    switch (c) {
      case ' ':
      case '\f':
      case '\r':
        ++pos_;
        set_lexeme(start);
        count_token(1);
        continue;
      case '\t': {
        ++pos_;
        set_lexeme(start);
        SourcePosition& pos = position();
        pos.column = pos.column - pos.column % 8 + 8;
        continue;
      }
      case '\n':
        ++pos_;
        set_lexeme(start);
        count_newline();
        continue;
      case '(':
      case ')':
        ++pos_;
        set_lexeme(start);
        count_token(1);
        return Token{c == '(' ? TokenKind::LPAREN : TokenKind::RPAREN, {}, 0};
      case '=':
        return lex_single_or_double(TokenKind::EQUALS, TokenKind::EQUALSEQUALS);
      case '+':
        return lex_single_or_double(TokenKind::PLUS, TokenKind::PLUSPLUS);
      case '[':
        return lex_literal(TokenKind::SOUND, 1, "]");
      case '~':
        if (opens_long_literal()) return lex_literal(TokenKind::STRING, 5, k_long_delimiter);
        return lex_literal(TokenKind::STRING, 1, "~");
      case '"':
        return lex_literal(TokenKind::STRING, 1, "\"");
      case '#':
        return lex_reference(TokenKind::STRING_REF);
      case '@':
        return lex_reference(TokenKind::TRANS_REF);
      default:
        if (is_alnum(c)) return lex_bare_word();
        invalid_character();
    }
  }
}

Token Lexer::lex_bare_word() {
  const std::size_t start = pos_;
  while (pos_ < input_.size() && is_word_char(input_[pos_])) ++pos_;
  set_lexeme(start);
  count_token(static_cast<int>(pos_ - start));
  std::string_view word = input_.substr(start, pos_ - start);
  const auto& keywords = keyword_table();
  if (auto found = keywords.find(word); found != keywords.end()) return Token{found->second, {}, 0};
  return Token{TokenKind::STRING, std::string(word), 0};
}

// "=" or "==", "+" or "++": the longer one when the character is doubled.
Token Lexer::lex_single_or_double(TokenKind single, TokenKind doubled) {
  const std::size_t start = pos_;
  const bool twice = pos_ + 1 < input_.size() && input_[pos_ + 1] == input_[pos_];
  pos_ += twice ? 2 : 1;
  set_lexeme(start);
  count_token(twice ? 2 : 1);
  return Token{twice ? doubled : single, {}, 0};
}

// Five tildes open a literal that may hold single tildes and double quotes, when five more
// close it somewhere later; otherwise the tildes are ordinary literals.
bool Lexer::opens_long_literal() const {
  return input_.substr(pos_, 5) == k_long_delimiter &&
         input_.find(k_long_delimiter, pos_ + 5) != std::string_view::npos;
}

// A literal runs to its first closing delimiter; one never closed is an invalid character.
Token Lexer::lex_literal(TokenKind kind, std::size_t open_length, std::string_view close) {
  const std::size_t start = pos_;
  const std::size_t end = input_.find(close, start + open_length);
  if (end == std::string_view::npos) invalid_character();
  pos_ = end + close.size();
  set_lexeme(start);
  SourcePosition& pos = position();
  pos.token_length = 0;
  pos.last_lexer_text = lexeme_;
  for (std::size_t i = start; i < pos_; ++i) {
    if (input_[i] == '\n') {
      count_newline();
    } else {
      pos.column += 1;
      pos.token_length += 1;
    }
  }
  return Token{kind, std::string(input_.substr(start + open_length, end - start - open_length)), 0};
}

// "#", an optional "-" and digits; or "@" and digits.
Token Lexer::lex_reference(TokenKind kind) {
  const std::size_t start = pos_;
  std::size_t digits = start + 1;
  const bool negative =
      kind == TokenKind::STRING_REF && digits < input_.size() && input_[digits] == '-';
  if (negative) ++digits;
  std::size_t end = digits;
  while (end < input_.size() && is_digit(input_[end])) ++end;
  if (end == digits) invalid_character();
  pos_ = end;
  set_lexeme(start);
  count_token(static_cast<int>(end - start));
  return Token{kind, {}, decimal_value(input_.substr(digits, end - digits), negative)};
}

void Lexer::skip_block_comment() {
  int depth = 1;
  while (depth > 0) {
    const std::size_t start = pos_;
    if (pos_ >= input_.size()) report_lexer_error("unterminated comment");
    const char c = input_[pos_];
    const bool has_following = pos_ + 1 < input_.size();
    if (c == '\n') {
      ++pos_;
      set_lexeme(start);
      count_newline();
      continue;
    }
    if (has_following &&
        ((c == '*' && input_[pos_ + 1] == '/') || (c == '/' && input_[pos_ + 1] == '*'))) {
      depth += c == '*' ? -1 : 1;
      pos_ += 2;
      set_lexeme(start);
      count_token(2);
      continue;
    }
    ++pos_;
    set_lexeme(start);
    count_token(1);
  }
}

// A line comment ends with its LF, or with the input when the last line has none.
void Lexer::skip_line_comment() {
  for (;;) {
    const std::size_t start = pos_;
    if (pos_ >= input_.size()) return;
    ++pos_;
    set_lexeme(start);
    if (input_[start] == '\n') {
      count_newline();
      return;
    }
    count_token(1);
  }
}

// The character matches no token, so the Near Text stays the last token matched.
void Lexer::invalid_character() {
  report_lexer_error("invalid character [" + std::string(input_.substr(pos_, 1)) + "]");
}

}  // namespace tazel
