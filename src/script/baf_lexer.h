// The tokens of .BAF script text: words, numbers, strings, @ and # references, the
// punctuation of calls, points and objects, and the four keywords; comments as in the other
// source files (nested block comments included). Tokens are views into the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tazel {

enum class BafTokenKind {
  End,
  LeftParen,
  RightParen,
  Comma,
  LeftBracket,
  RightBracket,
  Dot,
  Bang,
  Word,
  Integer,
  String,     // between double quotes or tildes; `text` without them
  TransRef,   // @N
  StringRef,  // #N
  If,
  Then,
  Response,
  EndKeyword,
};

// Where a token stands: its line and first and last column (from 1).
struct BafPlace {
  int line = 0;
  int first_column = 0;
  int last_column = 0;
};

struct BafToken {
  BafTokenKind kind = BafTokenKind::End;
  std::string_view text;    // the token's bytes (a string's without its delimiters)
  std::int64_t number = 0;  // Integer, TransRef, StringRef
  BafPlace place;
};

class BafLexer {
 public:
  // Reads `input` (which must outlive the lexer); messages name `file_name`.
  BafLexer(std::string file_name, std::string_view input);

  // The next token; End after the last, on every call. A byte that starts no token, an
  // unclosed string or comment, or a number out of range prints the LEXER ERROR message
  // and throws ParseError.
  BafToken next();

  const std::string& file_name() const { return file_name_; }

 private:
  void skip_space_and_comments();
  void skip_block_comment();
  BafToken lex_run();
  BafToken lex_string(char close);
  BafToken single(BafTokenKind kind);
  void advance(std::size_t count);
  [[noreturn]] void fail(const std::string& message, BafPlace place, std::string_view near) const;

  std::string file_name_;
  std::string_view input_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
};

// The value of a number as script text writes it (an optional "-", then decimal digits or
// 0x and hexadecimal ones), within the range compiled scripts hold; nothing otherwise.
std::optional<std::int64_t> baf_number(std::string_view text);

// Whether `text` reads back as one word: a run of word bytes that is not a number, a
// reference or a keyword.
bool is_baf_word(std::string_view text);

}  // namespace tazel
