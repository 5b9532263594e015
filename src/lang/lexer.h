// The one lexer of the four source languages (.D, .TP2, .TRA, installed-mods log): tokens,
// comments, and the source position that every message of one parse prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "lang/tp2_keywords.h"

namespace tazel {

// The keywords, each giving the token of its own name. This list is the only place a
// keyword is written: the build adds it to the grammar's tokens (cmake/keyword_tokens.cmake),
// so a new keyword is added here and then used in the rules of lang/grammar.yy.
// clang-format off
#define TAZEL_KEYWORD_TOKENS(X)                                                            \
  X(ACTION_IF) X(ADD_KIT) X(ADD_MUSIC) X(ADD_STATE_TRIGGER) X(ADD_TRANS_TRIGGER)           \
  X(ALLOW_MISSING) X(AND) X(APPEND) X(APPENDI) X(APPEND_COL) X(AT_EXIT)                    \
  X(AT_INTERACTIVE_EXIT) X(AT_INTERACTIVE_UNINSTALL) X(AT_UNINSTALL) X(AUTHOR) X(AUTO_TRA) \
  X(BACKUP) X(BEGIN) X(CHAIN2) X(CHAIN3) X(COMPILE) X(COPY) X(COPY_EXISTING) X(COPY_TRANS) \
  X(DECOMPILE_AND_PATCH) X(DELETE_BYTES) X(DO) X(ELSE) X(END) X(EXIT) X(EXTEND_BOTTOM) X(EXTEND_TOP) X(EXTERN)    \
  X(FAIL) X(FILE_CONTAINS) X(FILE_EXISTS) X(FILE_EXISTS_IN_GAME) X(FILE_SIZE) X(FLAGS)     \
  X(FORBID_FILE) X(GOTO) X(IF) X(IF_SIZE_IS) X(INSERT_BYTES) X(INTERJECT)                  \
  X(INTERJECT_COPY_TRANS) X(JOURNAL) X(LANGUAGE) X(MENU_STYLE) X(MKDIR) X(NOT) X(OR)       \
  X(PRINT) X(REPLACE) X(REPLACE_ACTION_TEXT) X(REPLACE_BCS_BLOCK) X(REPLACE_SAY)           \
  X(REPLACE_STATE_TRIGGER) X(REPLACE_TEXTUALLY) X(REPLACE_TRIGGER_TEXT) X(REPLY)           \
  X(REQUIRE_FILE) X(SAY) X(SET_WEIGHT) X(SOLVED_JOURNAL) X(STRING_SET) X(THEN) X(UNLESS)   \
  X(UNSOLVED_JOURNAL) X(USING) X(WEIGHT) X(WRITE_ASCII) X(WRITE_BYTE) X(WRITE_LONG)         \
  X(WRITE_SHORT)                                                                            \
  X(ADD_TRANS_ACTION) X(ALTER_TRANS) X(BRANCH) X(COPY_TRANS_LATE) X(IF_FILE_EXISTS)         \
  X(INTERJECT_COPY_TRANS2) X(INTERJECT_COPY_TRANS3) X(INTERJECT_COPY_TRANS4)                \
  X(REPLACE_ACTION_TEXT_REGEXP) X(REPLACE_TRANS_ACTION) X(REPLACE_TRANS_TRIGGER)            \
  X(REPLACE_TRIGGER_TEXT_REGEXP)

enum class TokenKind {
#define TAZEL_KEYWORD_ENUMERATOR(name) name,
  TAZEL_KEYWORD_TOKENS(TAZEL_KEYWORD_ENUMERATOR)
  TAZEL_TP2_KEYWORD_TOKENS(TAZEL_KEYWORD_ENUMERATOR)
#undef TAZEL_KEYWORD_ENUMERATOR
  EQUALS,        // =
  EQUALSEQUALS,  // ==
  PLUS,          // +
  PLUSPLUS,      // ++
  LPAREN,
  RPAREN,
  END_OF_INPUT,
  STRING,      // a literal between tildes, five tildes or double quotes, or a bare word: `text`
  SOUND,       // a literal between square brackets: `text`
  STRING_REF,  // #N: `number`
  TRANS_REF,   // @N: `number`
  // The operators of the later .TP2 form.
  MINUS,         // -
  MINUSMINUS,    // --
  PLUSEQUALS,    // +=
  MINUSEQUALS,   // -=
  STAREQUALS,    // *=
  SLASHEQUALS,   // /=
  STAR,          // *
  SLASH,         // /
  NOTEQUALS,     // !=
  BANG,          // !
  LESS,          // <
  LESSEQUALS,    // <=
  GREATER,       // >
  GREATEREQUALS, // >=
  SHIFTLEFT,     // <<
  SHIFTRIGHT,    // >>
  ANDAND,        // &&
  OROR,          // ||
  QUESTION,      // ?
  COLON,         // :
  ARROW,         // =>
  COMMA,         // ,
  SEMICOLON,     // ;
  DOLLAR,        // $
};
// clang-format on

// Which source language a lexer reads: the older languages (.D files and installed-mods
// logs), .TRA files (which may also hold @-N entries), or the later .TP2 form (.TP2 files
// and the files they include), which adds its keywords, its operators, words starting with
// "_", the lone %name% string and inline files.
enum class LexerDialect { Classic, Tra, Tp2 };

// An inline file of a .TP2 file: the lines between "<<<<<<<< name" and ">>>>>>>>".
struct InlineFile {
  std::string name;
  std::string body;
};

// The keyword a token kind stands for (its long form), or the empty text for any other
// kind. The text is static.
std::string_view keyword_name(TokenKind kind);

// A STRING or SOUND token's text is a view into the lexer's input.
struct Token {
  TokenKind kind = TokenKind::END_OF_INPUT;
  std::string_view text;
  std::int32_t number = 0;
};

// Where one lexer stands, which every lexer and parse message of its parse prints.
struct SourcePosition {
  int line = 1;
  int column = 0;        // just after the last token read
  int token_length = 0;  // of the last token read
  std::string file_name;
};

class Lexer {
 public:
  // Reads `input` (which must outlive the lexer) from its start, line 1 column 0, for
  // messages naming `file_name`.
  Lexer(std::string file_name, std::string_view input,
        LexerDialect dialect = LexerDialect::Classic);

  // The next token; END_OF_INPUT after the last one, on every call.
  Token next();
  // The kind of the token after the next one would be, the lexer left as it was.
  TokenKind peek_kind();

  LexerDialect dialect() const { return dialect_; }
  // The inline files read so far, in the order of the file.
  std::vector<InlineFile> take_inline_files() { return std::move(inline_files_); }
  // Whether a keyword, operator, %name% string or inline file of the later .TP2 form has
  // been read.
  bool read_later_form() const { return later_form_; }

  // The most recent token text: the last token matched, or the last blank, line end or
  // comment character skipped; empty at the end of the input.
  std::string_view lexeme() const { return input_.substr(lexeme_start_, pos_ - lexeme_start_); }

  const SourcePosition& position() const { return position_; }
  // The text that messages show as Near Text: the most recent token text, or "???" before
  // the first token of this lexer's input.
  std::string near_text() const;
  // Where the last token read stands, for the error that names it.
  SourceSpan last_token_span() const;

  // Prints the LEXER ERROR message on standard output and throws ParseError.
  [[noreturn]] void report_error(const std::string& message) const;

 private:
  Token lex_bare_word();
  Token lex_single_or_double(TokenKind single, TokenKind doubled);
  // The later form's operators and literals, starting with `c`; false when `c` starts none.
  bool lex_later_token(char c, Token& token);
  Token lex_operator(TokenKind kind, int length);
  Token lex_percent_string();
  void skip_inline_file();
  bool opens_long_literal() const;
  Token lex_literal(TokenKind kind, std::size_t open_length, std::string_view close);
  Token lex_reference(TokenKind kind);
  void skip_blanks();
  void skip_block_comment();
  void skip_line_comment();
  [[noreturn]] void invalid_character();

  // A token of `length` bytes on one line, ending at pos_: advances the column and is the
  // token messages name.
  void count_token(int length) {
    position_.token_length = length;
    position_.column += length;
    counted_ = true;
  }
  // The bytes input_[start, pos_) of a literal, which may span lines.
  void count_literal(std::size_t start);
  void count_newline() {
    position_.line += 1;
    position_.column = 1;
    position_.token_length = 0;
  }
  std::string_view input_;
  std::size_t pos_ = 0;
  std::size_t lexeme_start_ = 0;  // the most recent token text is input_[lexeme_start_, pos_)
  SourcePosition position_;
  // Whether a token has been counted yet: until then messages show no Near Text.
  bool counted_ = false;
  LexerDialect dialect_;
  std::vector<InlineFile> inline_files_;
  bool later_form_ = false;
};

// A lexer reading `input` from its start, past a UTF-8 byte-order mark. The input must
// outlive the lexer.
Lexer start_lexing(const std::string& file_name, std::string_view input,
                   LexerDialect dialect = LexerDialect::Classic);
inline Token next_token(Lexer& lexer) {
  return lexer.next();
}

}  // namespace tazel
