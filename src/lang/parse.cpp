#include "lang/parse.h"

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

Parser::symbol_type start_symbol(SourceKind kind) {
  switch (kind) {
    case SourceKind::D:
      return Parser::make_START_D();
    case SourceKind::TRA:
      return Parser::make_START_TRA();
    case SourceKind::TP2:
      return Parser::make_START_TP2();
    case SourceKind::LOG:
      break;
  }
  return Parser::make_START_LOG();
}

Parser::symbol_type grammar_symbol(Token token) {
  switch (token.kind) {
#define TAZEL_KEYWORD_SYMBOL(name) \
  case TokenKind::name:            \
    return Parser::make_##name();
    TAZEL_KEYWORD_TOKENS(TAZEL_KEYWORD_SYMBOL)
#undef TAZEL_KEYWORD_SYMBOL
    case TokenKind::EQUALS:
      return Parser::make_EQUALS();
    case TokenKind::EQUALSEQUALS:
      return Parser::make_EQUALSEQUALS();
    case TokenKind::PLUS:
      return Parser::make_PLUS();
    case TokenKind::PLUSPLUS:
      return Parser::make_PLUSPLUS();
    case TokenKind::LPAREN:
      return Parser::make_LPAREN();
    case TokenKind::RPAREN:
      return Parser::make_RPAREN();
    case TokenKind::STRING:
      return Parser::make_STRING(std::move(token.text));
    case TokenKind::SOUND:
      return Parser::make_SOUND(std::move(token.text));
    case TokenKind::STRING_REF:
      return Parser::make_STRING_REF(token.number);
    case TokenKind::TRANS_REF:
      return Parser::make_TRANS_REF(token.number);
    case TokenKind::END_OF_INPUT:
      break;
  }
  return Parser::make_YYEOF();
}

}  // namespace

// The first token selects the kind of file; the lexer gives the rest.
Parser::symbol_type yylex(ParseContext& ctx) {
  if (!ctx.start_sent) {
    ctx.start_sent = true;
    return start_symbol(ctx.kind);
  }
  return grammar_symbol(ctx.lexer.next());
}

}  // namespace grammar

namespace {

template <typename Result>
Result run_parser(const std::string& file_name, std::string_view text, SourceKind kind,
                  Result ParseContext::*result) {
  Lexer lexer = start_lexing(file_name, text);
  ParseContext context(lexer, kind);
  grammar::Parser parser(context);
  // Errors throw from inside; a non-zero result is the parser giving up on its own.
  if (parser.parse() != 0) throw ParseError();
  return std::move(context.*result);
}

}  // namespace

std::vector<DAction> parse_d(const std::string& file_name, std::string_view text) {
  return run_parser(file_name, text, SourceKind::D, &ParseContext::d);
}

std::vector<TraEntry> parse_tra(const std::string& file_name, std::string_view text) {
  return run_parser(file_name, text, SourceKind::TRA, &ParseContext::tra);
}

TpFile parse_tp2(const std::string& file_name, std::string_view text) {
  return run_parser(file_name, text, SourceKind::TP2, &ParseContext::tp);
}

std::vector<LogLine> parse_log(const std::string& file_name, std::string_view text) {
  return run_parser(file_name, text, SourceKind::LOG, &ParseContext::log);
}

std::string read_source_file(const std::string& file_name) {
  std::string bytes = read_whole_file(file_name);
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  return text;
}

std::vector<TraEntry> parse_tra_file(const std::string& file_name) {
  std::vector<TraEntry> entries = timed(
      "parsing .TRA files", [&] { return parse_tra(file_name, read_source_file(file_name)); });
  log_or_print("[%s] parsed (%d translation strings)\n", file_name, entries.size());
  return entries;
}

TpFile parse_tp2_file(const std::string& file_name) {
  TpFile file =
      timed("parsing .TP files", [&] { return parse_tp2(file_name, read_source_file(file_name)); });
  log_or_print("[%s] parsed (for uninstall)\n", file_name);
  return file;
}

}  // namespace tazel
