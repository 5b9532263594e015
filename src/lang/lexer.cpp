#include "lang/lexer.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/messages.h"

namespace tazel {
namespace {

#define TAZEL_KEYWORD_ENTRY(name) {#name, TokenKind::name},

// The keywords by length, each length's few compared directly: a lookup per bare word costs
// a handful of byte comparisons rather than a hash of the word.
struct KeywordTable {
  struct Entry {
    std::string_view word;
    TokenKind kind;
  };
  std::vector<std::vector<Entry>> by_length;

  std::optional<TokenKind> find(std::string_view word) const {
    if (word.size() >= by_length.size()) return {};
    for (const Entry& entry : by_length[word.size()])
      if (entry.word[0] == word[0] && entry.word == word) return entry.kind;
    return {};
  }
};

KeywordTable table_of(std::span<const KeywordTable::Entry> words) {
  KeywordTable keywords;
  for (const auto& entry : words) {
    if (entry.word.size() >= keywords.by_length.size())
      keywords.by_length.resize(entry.word.size() + 1);
    keywords.by_length[entry.word.size()].push_back(entry);
  }
  return keywords;
}

const KeywordTable& keyword_table() {
  static const KeywordTable table = [] {
    const KeywordTable::Entry words[] = {
        TAZEL_KEYWORD_TOKENS(TAZEL_KEYWORD_ENTRY)
        // Short forms the parser cannot tell from the long ones.
        {"A_S_T", TokenKind::ADD_STATE_TRIGGER},
        {"A_T_T", TokenKind::ADD_TRANS_TRIGGER},
        {"CHAIN", TokenKind::CHAIN3},
        {"EXTEND", TokenKind::EXTEND_BOTTOM},
        {"I_C_T", TokenKind::INTERJECT_COPY_TRANS},
        {"I_C_T2", TokenKind::INTERJECT_COPY_TRANS2},
        {"I_C_T3", TokenKind::INTERJECT_COPY_TRANS3},
        {"I_C_T4", TokenKind::INTERJECT_COPY_TRANS4},
        {"I_S_I", TokenKind::IF_SIZE_IS},
        {"R_A_T", TokenKind::REPLACE_ACTION_TEXT},
        {"R_B_B", TokenKind::REPLACE_BCS_BLOCK},
        {"R_S_T", TokenKind::REPLACE_STATE_TRIGGER},
        {"R_T_T", TokenKind::REPLACE_TRIGGER_TEXT},
    };
    return table_of(words);
  }();
  return table;
}

// The keywords that only the later .TP2 form knows, with their short forms.
const KeywordTable& tp2_keyword_table() {
  static const KeywordTable table = [] {
    const KeywordTable::Entry words[] = {
        TAZEL_TP2_KEYWORD_TOKENS(TAZEL_KEYWORD_ENTRY){"ACTION_INCLUDE", TokenKind::INCLUDE},
        {"BUT_ONLY_IF_IT_CHANGES", TokenKind::BUT_ONLY},
        {"LAF", TokenKind::LAUNCH_ACTION_FUNCTION},
        {"LAM", TokenKind::LAUNCH_ACTION_MACRO},
        {"LPF", TokenKind::LAUNCH_PATCH_FUNCTION},
        {"LPM", TokenKind::LAUNCH_PATCH_MACRO},
        {"NULL", TokenKind::NULL_WORD},
        {"OUTER_INNER_PATCH", TokenKind::OUTER_PATCH},
        {"OUTER_INNER_PATCH_SAVE", TokenKind::OUTER_PATCH_SAVE},
        {"PATCH_PHP_EACH", TokenKind::PHP_EACH},
        {"STR_CMP", TokenKind::STRING_COMPARE_CASE},
        {"STR_EQ", TokenKind::STRING_EQUAL_CASE},
        {"WRITE_EVALUATED_ASCII", TokenKind::WRITE_ASCIIE},
    };
    return table_of(words);
  }();
  return table;
}

// What each byte may be in a bare word: its first byte (a letter or digit), or a later one,
// which may also be "_", "-", "#", "." or "!" (labels like ft1.3, names like B!GavJ).
enum WordByte : unsigned char { k_not_word = 0, k_word_start = 1, k_word_rest = 2 };

constexpr std::array<unsigned char, 256> word_bytes() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum) table[c] = k_word_start | k_word_rest;
    if (c == '_' || c == '-' || c == '#' || c == '.' || c == '!') table[c] = k_word_rest;
  }
  return table;
}
constexpr std::array<unsigned char, 256> k_word_bytes = word_bytes();

bool is_alnum(char c) {
  return k_word_bytes[static_cast<unsigned char>(c)] & k_word_start;
}
bool is_word_char(char c) {
  return k_word_bytes[static_cast<unsigned char>(c)] & k_word_rest;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr std::string_view k_long_delimiter = "~~~~~";
constexpr std::string_view k_byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view k_inline_start = "<<<<<<<<";
constexpr std::string_view k_inline_end = ">>>>>>>>";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Decimal digits to an integer, wrapping around instead of overflowing.
std::int32_t decimal_value(std::string_view digits, bool negative) {
  std::uint32_t value = 0;
  for (char c : digits) value = value * 10u + static_cast<std::uint32_t>(c - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::string_view keyword_name(TokenKind kind) {
  static constexpr std::string_view names[] = {
#define TAZEL_KEYWORD_TEXT(name) #name,
      TAZEL_KEYWORD_TOKENS(TAZEL_KEYWORD_TEXT) TAZEL_TP2_KEYWORD_TOKENS(TAZEL_KEYWORD_TEXT)
#undef TAZEL_KEYWORD_TEXT
  };
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(names) ? names[index] : std::string_view();
}

Lexer::Lexer(std::string file_name, std::string_view input, LexerDialect dialect)
    : input_(input), dialect_(dialect) {
  position_.file_name = std::move(file_name);
}

TokenKind Lexer::peek_kind() {
  const std::size_t pos = pos_;
  const std::size_t lexeme_start = lexeme_start_;
  const SourcePosition position = position_;
  const bool counted = counted_;
  const bool later_form = later_form_;
  const std::size_t inline_count = inline_files_.size();
  const TokenKind kind = next().kind;
  pos_ = pos;
  lexeme_start_ = lexeme_start;
  position_ = position;
  counted_ = counted;
  later_form_ = later_form;
  inline_files_.resize(inline_count);
  return kind;
}

std::string Lexer::near_text() const {
  return counted_ ? std::string(lexeme()) : std::string("???");
}

SourceSpan Lexer::last_token_span() const {
  return SourceSpan{position_.file_name, position_.line, position_.column - position_.token_length,
                    position_.column - 1};
}

void Lexer::report_error(const std::string& message) const {
  const SourceSpan where = last_token_span();
  print_console("[%s] LEXER ERROR at line %d column %d-%d\nNear Text: %s\n\t%s\n", where.file_name,
                where.line, where.first_column, where.last_column, near_text(), message);
  throw ParseError(where);
}

// A UTF-8 byte-order mark at the start of a source is no part of its text.
Lexer start_lexing(const std::string& file_name, std::string_view input, LexerDialect dialect) {
  if (input.starts_with(k_byte_order_mark)) input.remove_prefix(k_byte_order_mark.size());
  return Lexer(file_name, input, dialect);
}

// Each LF advances the line, every other byte the column and the token length, counted
// from the literal's start: so a literal spanning lines leaves the length of its last line.
void Lexer::count_literal(std::size_t start) {
  const char* first = input_.data() + start;
  const std::size_t length = pos_ - start;
  const std::size_t newline = std::string_view(first, length).rfind('\n');
  const char* last_newline = newline == std::string_view::npos ? nullptr : first + newline;
  if (last_newline == nullptr) {
    position_.column += static_cast<int>(length);
    position_.token_length = static_cast<int>(length);
  } else {
    int lines = 0;
    for (const char* p = first; p <= last_newline; ++lines)
      p = static_cast<const char*>(std::memchr(p, '\n', last_newline + 1 - p)) + 1;
    const int after = static_cast<int>(first + length - (last_newline + 1));
    position_.line += lines;
    position_.column = 1 + after;
    position_.token_length = after;
  }
  counted_ = true;
}

Token Lexer::next() {
  for (;;) {
    const std::size_t start = pos_;
    if (pos_ >= input_.size()) {
      lexeme_start_ = pos_;
      return Token{TokenKind::END_OF_INPUT, {}, 0};
    }
    const char c = input_[pos_];
    const bool later = dialect_ == LexerDialect::Tp2;
    if (later) {
      if (c == '<' && input_.substr(pos_, k_inline_start.size()) == k_inline_start) {
        skip_inline_file();
        continue;
      }
      Token token;
      if (lex_later_token(c, token)) return token;
    }
    switch (c) {
      case '/': {
        const char following = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
        if (following != '*' && following != '/') invalid_character();
        pos_ += 2;
        lexeme_start_ = start;
        count_token(2);
        if (following == '*')
          skip_block_comment();
        else
          skip_line_comment();
        continue;
      }
      case ' ':
      case '\f':
      case '\r':
        skip_blanks();
        continue;
      case '\t':
        lexeme_start_ = pos_++;
        position_.column = position_.column - position_.column % 8 + 8;
        continue;
      case '\n':
        lexeme_start_ = pos_++;
        count_newline();
        continue;
      case '(':
      case ')':
        lexeme_start_ = pos_++;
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
        if (is_alnum(c) || (later && c == '_')) return lex_bare_word();
        invalid_character();
    }
  }
}

// The tokens that only the later .TP2 form has. Comments and the older tokens are left to
// the caller.
bool Lexer::lex_later_token(char c, Token& token) {
  const char following = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
  switch (c) {
    case '/':
      if (following == '*' || following == '/') return false;
      token = following == '=' ? lex_operator(TokenKind::SLASHEQUALS, 2)
                               : lex_operator(TokenKind::SLASH, 1);
      return true;
    case '*':
      token = following == '=' ? lex_operator(TokenKind::STAREQUALS, 2)
                               : lex_operator(TokenKind::STAR, 1);
      return true;
    case '-':
      if (following == '-')
        token = lex_operator(TokenKind::MINUSMINUS, 2);
      else if (following == '=')
        token = lex_operator(TokenKind::MINUSEQUALS, 2);
      else
        token = lex_operator(TokenKind::MINUS, 1);
      return true;
    case '+':
      if (following != '=') return false;
      token = lex_operator(TokenKind::PLUSEQUALS, 2);
      return true;
    case '=':
      if (following != '>') return false;
      token = lex_operator(TokenKind::ARROW, 2);
      return true;
    case '!':
      token = following == '=' ? lex_operator(TokenKind::NOTEQUALS, 2)
                               : lex_operator(TokenKind::BANG, 1);
      return true;
    case '<':
      if (following == '=')
        token = lex_operator(TokenKind::LESSEQUALS, 2);
      else if (following == '<')
        token = lex_operator(TokenKind::SHIFTLEFT, 2);
      else
        token = lex_operator(TokenKind::LESS, 1);
      return true;
    case '>':
      if (following == '=')
        token = lex_operator(TokenKind::GREATEREQUALS, 2);
      else if (following == '>')
        token = lex_operator(TokenKind::SHIFTRIGHT, 2);
      else
        token = lex_operator(TokenKind::GREATER, 1);
      return true;
    case '&':
    case '|':
      if (following != c) return false;
      token = lex_operator(c == '&' ? TokenKind::ANDAND : TokenKind::OROR, 2);
      return true;
    case '?':
      token = lex_operator(TokenKind::QUESTION, 1);
      return true;
    case ':':
      token = lex_operator(TokenKind::COLON, 1);
      return true;
    case ',':
      token = lex_operator(TokenKind::COMMA, 1);
      return true;
    case ';':
      token = lex_operator(TokenKind::SEMICOLON, 1);
      return true;
    case '$':
      token = lex_operator(TokenKind::DOLLAR, 1);
      return true;
    case '%':
      token = lex_percent_string();
      return true;
    default:
      return false;
  }
}

Token Lexer::lex_operator(TokenKind kind, int length) {
  later_form_ = true;
  lexeme_start_ = pos_;
  pos_ += static_cast<std::size_t>(length);
  count_token(length);
  return Token{kind, {}, 0};
}

// A lone %name% is a string that keeps both percent signs, so that it expands like any
// string; the name holds no "%" and no white space.
Token Lexer::lex_percent_string() {
  std::size_t end = pos_ + 1;
  while (end < input_.size() && input_[end] != '%' && !is_blank(input_[end])) ++end;
  if (end == pos_ + 1 || end >= input_.size() || input_[end] != '%') invalid_character();
  const std::size_t start = pos_;
  pos_ = end + 1;
  lexeme_start_ = start;
  count_token(static_cast<int>(pos_ - start));
  later_form_ = true;
  return Token{TokenKind::STRING, input_.substr(start, pos_ - start), 0};
}

// "<<<<<<<< name" to the end of its line, then the body up to ">>>>>>>>", which may stand
// anywhere: the indentation before it stays in the body.
void Lexer::skip_inline_file() {
  const std::size_t start = pos_;
  const std::size_t line_end = input_.find('\n', start);
  const std::size_t marker = line_end == std::string_view::npos
                                 ? std::string_view::npos
                                 : input_.find(k_inline_end, line_end + 1);
  if (marker == std::string_view::npos) {
    lexeme_start_ = start;
    pos_ = start + k_inline_start.size();
    count_token(static_cast<int>(k_inline_start.size()));
    report_error("unterminated inline file");
  }
  std::string_view name =
      input_.substr(start + k_inline_start.size(), line_end - start - k_inline_start.size());
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '\r'))
    name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
    name.remove_suffix(1);
  const std::size_t body_start = line_end + 1;
  inline_files_.push_back(
      InlineFile{std::string(name), std::string(input_.substr(body_start, marker - body_start))});
  later_form_ = true;
  pos_ = marker + k_inline_end.size();
  lexeme_start_ = start;
  count_literal(start);
}

// Spaces, form feeds and CRs are one-byte tokens each; a run of them is counted at once.
void Lexer::skip_blanks() {
  const std::size_t start = pos_;
  while (pos_ < input_.size() &&
         (input_[pos_] == ' ' || input_[pos_] == '\f' || input_[pos_] == '\r'))
    ++pos_;
  lexeme_start_ = pos_ - 1;
  position_.column += static_cast<int>(pos_ - start);
  position_.token_length = 1;
  counted_ = true;
}

Token Lexer::lex_bare_word() {
  const std::size_t start = pos_;
  while (pos_ < input_.size() && is_word_char(input_[pos_])) ++pos_;
  // In a .TP2 file, "v--" is v decremented, not a word that ends in dashes.
  if (dialect_ == LexerDialect::Tp2 && pos_ - start > 2 && input_[pos_ - 1] == '-' &&
      input_[pos_ - 2] == '-')
    pos_ -= 2;
  lexeme_start_ = start;
  count_token(static_cast<int>(pos_ - start));
  std::string_view word = input_.substr(start, pos_ - start);
  if (std::optional<TokenKind> keyword = keyword_table().find(word)) return Token{*keyword, {}, 0};
  if (dialect_ == LexerDialect::Tp2) {
    if (std::optional<TokenKind> keyword = tp2_keyword_table().find(word)) {
      later_form_ = true;
      return Token{*keyword, {}, 0};
    }
  }
  return Token{TokenKind::STRING, word, 0};
}

// "=" or "==", "+" or "++": the longer one when the character is doubled.
Token Lexer::lex_single_or_double(TokenKind single, TokenKind doubled) {
  const bool twice = pos_ + 1 < input_.size() && input_[pos_ + 1] == input_[pos_];
  lexeme_start_ = pos_;
  pos_ += twice ? 2 : 1;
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
  lexeme_start_ = start;
  count_literal(start);
  return Token{kind, input_.substr(start + open_length, end - start - open_length), 0};
}

// "#", an optional "-" and digits; or "@" and digits.
Token Lexer::lex_reference(TokenKind kind) {
  const std::size_t start = pos_;
  std::size_t digits = start + 1;
  const bool signed_kind = kind == TokenKind::STRING_REF || dialect_ == LexerDialect::Tra;
  const bool negative = signed_kind && digits < input_.size() && input_[digits] == '-';
  if (negative) ++digits;
  std::size_t end = digits;
  while (end < input_.size() && is_digit(input_[end])) ++end;
  if (end == digits) invalid_character();
  pos_ = end;
  lexeme_start_ = start;
  count_token(static_cast<int>(end - start));
  return Token{kind, {}, decimal_value(input_.substr(digits, end - digits), negative)};
}

// Inside a block comment every byte but a line end is a one-byte token, and "*/" and "/*"
// two-byte ones; a run of ordinary bytes is counted at once.
void Lexer::skip_block_comment() {
  int depth = 1;
  while (depth > 0) {
    if (pos_ >= input_.size()) report_error("unterminated comment");
    const char c = input_[pos_];
    if (c == '\n') {
      lexeme_start_ = pos_++;
      count_newline();
      continue;
    }
    if (pos_ + 1 < input_.size() &&
        ((c == '*' && input_[pos_ + 1] == '/') || (c == '/' && input_[pos_ + 1] == '*'))) {
      depth += c == '*' ? -1 : 1;
      lexeme_start_ = pos_;
      pos_ += 2;
      count_token(2);
      continue;
    }
    const std::size_t start = pos_++;
    while (pos_ < input_.size() && input_[pos_] != '\n' && input_[pos_] != '*' &&
           input_[pos_] != '/')
      ++pos_;
    lexeme_start_ = pos_ - 1;
    position_.column += static_cast<int>(pos_ - start);
    position_.token_length = 1;
    counted_ = true;
  }
}

// A line comment ends with its LF, or with the input when the last line has none; each byte
// before the LF is a one-byte token.
void Lexer::skip_line_comment() {
  const std::size_t rest = input_.size() - pos_;
  const char* newline = static_cast<const char*>(std::memchr(input_.data() + pos_, '\n', rest));
  const std::size_t end = newline != nullptr ? newline - input_.data() : input_.size();
  if (end > pos_) {
    position_.column += static_cast<int>(end - pos_);
    position_.token_length = 1;
    lexeme_start_ = end - 1;
    pos_ = end;
  }
  if (newline == nullptr) return;
  lexeme_start_ = pos_++;
  count_newline();
}

// The character matches no token, so the Near Text stays the last token matched.
void Lexer::invalid_character() {
  report_error("invalid character [" + std::string(input_.substr(pos_, 1)) + "]");
}

}  // namespace tazel
