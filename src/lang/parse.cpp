/*
 * Turns the text of a source file into its syntax tree or list of entries. Except for .TRA texts,
 * which normally go to a separate scanner, run_parser sets up a Lexer, a ParseContext and a Parser
 * for each call. The parser pulls tokens through yylex, which first sends a made-up start token
 * for the kind of file and then translates what the lexer reads. The grammar leaves its result in
 * a member of the context, and run_parser moves it out. The file-level functions add reading,
 * line-end conversion, timing and a log message.
 */
#include "lang/parse.h"

#include <cstdint>
#include <cstring>

#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/timers.h"
#include "grammar.hpp"
#include "lang/grammar_context.h"
#include "lang/lexer.h"

namespace tazel {

namespace grammar {

namespace {

using Tokens = Parser::token;

// These tokens stand for no text in the file; they let one grammar serve all the kinds. LOG leaves
// the switch to reach the final return, so the function returns a value on every path.
int start_token(SourceKind kind) {
  switch (kind) {
    case SourceKind::D:
      return Tokens::TOK_START_D;
    case SourceKind::TRA:
      return Tokens::TOK_START_TRA;
    case SourceKind::TP2:
      return Tokens::TOK_START_TP2;
    case SourceKind::TPA:
      return Tokens::TOK_START_TPA;
    case SourceKind::TPP:
      return Tokens::TOK_START_TPP;
    case SourceKind::LOG:
      break;
  }
  return Tokens::TOK_START_LOG;
}

// Included action and patch files share the .TP2 dialect, which also turns on the search for
// assignment targets in yylex.
LexerDialect dialect_of(SourceKind kind) {
  switch (kind) {
    case SourceKind::TRA:
      return LexerDialect::Tra;
    case SourceKind::TP2:
    case SourceKind::TPA:
    case SourceKind::TPP:
      return LexerDialect::Tp2;
    case SourceKind::D:
    case SourceKind::LOG:
      break;
  }
  return LexerDialect::Classic;
}

// Whether a word followed by this token is the target of an assignment.
bool assigns(TokenKind kind) {
  switch (kind) {
    case TokenKind::EQUALS:
    case TokenKind::PLUSEQUALS:
    case TokenKind::MINUSEQUALS:
    case TokenKind::STAREQUALS:
    case TokenKind::SLASHEQUALS:
    case TokenKind::PLUSPLUS:
    case TokenKind::MINUSMINUS:
      return true;
    // EQUALSEQUALS falls here, so a word before a comparison stays an ordinary string.
    default:
      return false;
  }
}

// Translates the lexer's kind into the parser's token number and fills `value` only for tokens
// that carry a text or a number. For the others `value` is left as it came.
int grammar_token(const Token& token, Parser::semantic_type& value) {
  switch (token.kind) {
#define TAZEL_KEYWORD_SYMBOL(name) \
  case TokenKind::name:            \
    return Tokens::TOK_##name;
    // The lists expand to one case for each keyword, so a keyword added to them also needs a
    // grammar token of the same name with the TOK_ prefix.
    TAZEL_KEYWORD_TOKENS(TAZEL_KEYWORD_SYMBOL)
    TAZEL_TP2_KEYWORD_TOKENS(TAZEL_KEYWORD_SYMBOL)
#undef TAZEL_KEYWORD_SYMBOL
#define TAZEL_OPERATOR_SYMBOL(name) \
  case TokenKind::name:             \
    return Tokens::TOK_##name;
    TAZEL_OPERATOR_SYMBOL(MINUS)
    TAZEL_OPERATOR_SYMBOL(MINUSMINUS)
    TAZEL_OPERATOR_SYMBOL(PLUSEQUALS)
    TAZEL_OPERATOR_SYMBOL(MINUSEQUALS)
    TAZEL_OPERATOR_SYMBOL(STAREQUALS)
    TAZEL_OPERATOR_SYMBOL(SLASHEQUALS)
    TAZEL_OPERATOR_SYMBOL(STAR)
    TAZEL_OPERATOR_SYMBOL(SLASH)
    TAZEL_OPERATOR_SYMBOL(NOTEQUALS)
    TAZEL_OPERATOR_SYMBOL(BANG)
    TAZEL_OPERATOR_SYMBOL(LESS)
    TAZEL_OPERATOR_SYMBOL(LESSEQUALS)
    TAZEL_OPERATOR_SYMBOL(GREATER)
    TAZEL_OPERATOR_SYMBOL(GREATEREQUALS)
    TAZEL_OPERATOR_SYMBOL(SHIFTLEFT)
    TAZEL_OPERATOR_SYMBOL(SHIFTRIGHT)
    TAZEL_OPERATOR_SYMBOL(ANDAND)
    TAZEL_OPERATOR_SYMBOL(OROR)
    TAZEL_OPERATOR_SYMBOL(QUESTION)
    TAZEL_OPERATOR_SYMBOL(COLON)
    TAZEL_OPERATOR_SYMBOL(ARROW)
    TAZEL_OPERATOR_SYMBOL(COMMA)
    TAZEL_OPERATOR_SYMBOL(SEMICOLON)
    TAZEL_OPERATOR_SYMBOL(DOLLAR)
#undef TAZEL_OPERATOR_SYMBOL
    case TokenKind::EQUALS:
      return Tokens::TOK_EQUALS;
    case TokenKind::EQUALSEQUALS:
      return Tokens::TOK_EQUALSEQUALS;
    case TokenKind::PLUS:
      return Tokens::TOK_PLUS;
    case TokenKind::PLUSPLUS:
      return Tokens::TOK_PLUSPLUS;
    case TokenKind::LPAREN:
      return Tokens::TOK_LPAREN;
    case TokenKind::RPAREN:
      return Tokens::TOK_RPAREN;
    case TokenKind::STRING:
      // The length goes along with the address because a text may contain NUL bytes.
      value.text = Span{token.text.data(), token.text.size()};
      return Tokens::TOK_STRING;
    case TokenKind::SOUND:
      value.text = Span{token.text.data(), token.text.size()};
      return Tokens::TOK_SOUND;
    case TokenKind::STRING_REF:
      value.number = token.number;
      return Tokens::TOK_STRING_REF;
    case TokenKind::TRANS_REF:
      value.number = token.number;
      return Tokens::TOK_TRANS_REF;
    case TokenKind::END_OF_INPUT:
      break;
  }
  // END_OF_INPUT, like a kind without a case above, is given to the parser as the end of the file.
  return Tokens::TOK_YYEOF;
}

}  // namespace

// The largest language or component number of the installed-mods log.
constexpr std::uint64_t k_max_log_number = 2147483647;

// Whether a "#N" token of the log (its text) holds a number a language or component can
// have. The lexer's numbers wrap around, which would make #4294967297 name component 1.
bool is_log_number(std::string_view text) {
  // The limit is tested after each digit, so the 64-bit value cannot wrap however long the number
  // is. For #4294967297 the value is 429496729 after nine digits and passes the limit at the
  // tenth. A minus sign is not a digit, so #-0 fails too.
  std::uint64_t value = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > k_max_log_number) return false;
  }
  return true;
}

// The first token selects the kind of file; the lexer gives the rest. In the later .TP2
// form a word followed by an assignment is the assignment's target, which the grammar
// could not tell from a file name otherwise (COPY ~a~ ~b~ x = 1).
int yylex(Parser::semantic_type* value, Parser::location_type* location, ParseContext& ctx) {
  // The start token goes out once per parse, before the lexer is asked for anything, so the first
  // real token is still there for the next call.
  if (!ctx.start_sent) {
    ctx.start_sent = true;
    return start_token(ctx.kind);
  }
  const Token token = ctx.lexer.next();
  // The check needs the written digits, since token.number may already have wrapped, and so it
  // must come before the lexer moves past this lexeme.
  if (ctx.kind == SourceKind::LOG && token.kind == TokenKind::STRING_REF &&
      !is_log_number(ctx.lexer.lexeme()))
    ctx.report_error("Number Out Of Range (0 to 2147483647)");
  const int kind = grammar_token(token, *value);
  // Line and keyword are recorded before the look-ahead below, while this token is the lexer's
  // latest.
  location->line = ctx.lexer.position().line;
  location->keyword = keyword_name(token.kind);
  // The lexer looks ahead only after a STRING in the .TP2 dialect. In COPY ~a~ ~b~ x = 1, the
  // token after ~b~ is x, so ~b~ stays a STRING; the token after x is EQUALS, so x becomes a
  // TARGET.
  if (kind == Tokens::TOK_STRING && ctx.lexer.dialect() == LexerDialect::Tp2 &&
      assigns(ctx.lexer.peek_kind())) {
    // An assignment may be written without a keyword, so its target is recorded as SET. Its text
    // is already in `value`, filled in as for a STRING.
    location->keyword = "SET";
    return Tokens::TOK_TARGET;
  }
  return kind;
}

}  // namespace grammar

namespace {

// `result` names the context member that the grammar fills for `kind`, and the two must agree. The
// result type follows from that member.
template <typename Result>
Result run_parser(const std::string& file_name, std::string_view text, SourceKind kind,
                  const TextHooks& hooks, Result ParseContext::*result,
                  ChainLabels* chain_labels = nullptr) {
  // Lexer, context and parser are locals, which is what lets one parse run inside another.
  Lexer lexer = start_lexing(file_name, text, grammar::dialect_of(kind));
  ParseContext context(lexer, kind, hooks, chain_labels);
  grammar::Parser parser(context);
  // Errors throw from inside; a non-zero result is the parser giving up on its own.
  if (parser.parse() != 0) throw ParseError(lexer.last_token_span());
  // A member reached through a pointer is not moved implicitly on return; without std::move the
  // whole tree would be copied.
  return std::move(context.*result);
}

}  // namespace

std::vector<DAction> parse_d(const std::string& file_name, std::string_view text,
                             ChainLabels& chain_labels, const TextHooks& hooks) {
  return run_parser(file_name, text, SourceKind::D, hooks, &ParseContext::d, &chain_labels);
}

std::vector<TraEntry> parse_tra(const std::string& file_name, std::string_view text,
                                const TextHooks& hooks) {
  return scan_tra(file_name, text, hooks);
}

std::vector<TraEntry> parse_tra_by_grammar(const std::string& file_name, std::string_view text,
                                           const TextHooks& hooks) {
  return run_parser(file_name, text, SourceKind::TRA, hooks, &ParseContext::tra);
}

TpFile parse_tp2(const std::string& file_name, std::string_view text, const TextHooks& hooks) {
  return run_parser(file_name, text, SourceKind::TP2, hooks, &ParseContext::tp);
}

TpActionFile parse_tpa(const std::string& file_name, std::string_view text,
                       const TextHooks& hooks) {
  return run_parser(file_name, text, SourceKind::TPA, hooks, &ParseContext::tpa);
}

TpPatchFile parse_tpp(const std::string& file_name, std::string_view text, const TextHooks& hooks) {
  return run_parser(file_name, text, SourceKind::TPP, hooks, &ParseContext::tpp);
}

std::vector<LogLine> parse_log(const std::string& file_name, std::string_view text) {
  // The empty hooks keep file names in the log from being collected or translated as game texts.
  return run_parser(file_name, text, SourceKind::LOG, TextHooks{}, &ParseContext::log);
}

// Each CR that ends a line is dropped in place: the bytes between two of them move down at
// once.
std::string read_source_file(const std::string& file_name) {
  std::string text = read_whole_file(file_name);
  char* const begin = text.data();
  const char* const end = begin + text.size();
  char* out = begin;
  const char* in = begin;
  // `out` never gets ahead of `in`, so no unread byte is overwritten. For a CR CR LF the first CR
  // is kept and the second dropped, giving a CR LF; the LF itself moves with the next run, which
  // starts right after the dropped CR.
  while (const char* cr = static_cast<const char*>(std::memchr(in, '\r', end - in))) {
    // The bound comes first: a CR that is the last byte has no follower to look at, and is kept.
    const bool line_end = cr + 1 < end && cr[1] == '\n';
    const char* kept_end = line_end ? cr : cr + 1;
    // Source and target can overlap, which memmove allows and memcpy does not. Until the first CR
    // is dropped the bytes are already in place.
    if (out != in) std::memmove(out, in, kept_end - in);
    out += kept_end - in;
    in = cr + 1;
  }
  // Moves what follows the last CR, or nothing when the text ends there.
  if (out != in) std::memmove(out, in, end - in);
  out += end - in;
  text.resize(out - begin);
  return text;
}

std::vector<TraEntry> parse_tra_file(const std::string& file_name) {
  // Reading happens inside the lambda, so the timer covers it too. The text is a temporary that is
  // gone once the lambda returns, so the entries must not point into it.
  std::vector<TraEntry> entries = timed(
      "parsing .TRA files", [&] { return parse_tra(file_name, read_source_file(file_name)); });
  log_or_print("[%s] parsed (%d translation strings)\n", file_name, entries.size());
  return entries;
}

TpFile parse_tp2_file(const std::string& file_name) {
  TpFile file =
      timed("parsing .TP files", [&] { return parse_tp2(file_name, read_source_file(file_name)); });
  // A parse that throws never gets here, so the message stands only for a file parsed to its end.
  log_or_print("[%s] parsed (for uninstall)\n", file_name);
  return file;
}

}  // namespace tazel
