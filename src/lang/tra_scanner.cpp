#include "lang/tra_scanner.h"

#include <optional>
#include <utility>

#include "lang/grammar_support.h"
#include "lang/lexer.h"

namespace tazel {
namespace {

// Reads the entries token by token. A text is complete, and handed to the hooks, at the
// same token the grammar completes it: a strref or @ reference at once, a literal text only
// once the token after it shows that no sound or female text follows.
class TraScanner {
 public:
  TraScanner(const std::string& file_name, std::string_view text, const TextHooks& hooks)
      : lexer_(start_lexing(file_name, text, LexerDialect::Tra)), hooks_(hooks) {}

  std::vector<TraEntry> entries() {
    std::vector<TraEntry> entries;
    for (;;) {
      const Token number = take();
      if (number.kind == TokenKind::END_OF_INPUT) return entries;
      if (number.kind != TokenKind::TRANS_REF) syntax_error();
      if (take().kind != TokenKind::EQUALS) syntax_error();
      entries.push_back(TraEntry{number.number, text()});
    }
  }

 private:
  TlkString text() {
    const Token first = take();
    switch (first.kind) {
      case TokenKind::STRING_REF:
        return offer_text(hooks_, TlkIndex{first.number});
      case TokenKind::TRANS_REF:
        return offer_text(hooks_, TransString{first.number});
      case TokenKind::STRING:
        return literal(first.text);
      default:
        syntax_error();
    }
  }

  // A literal text, its sound and its female text and sound, each present or not.
  TlkString literal(std::string_view male) {
    const std::string_view male_sound = optional_sound();
    Token next = take();
    if (next.kind != TokenKind::STRING) {
      ahead_ = next;
      return offer_text(hooks_, pool_.make(male, male_sound));
    }
    const std::string_view female_sound = optional_sound();
    return offer_text(hooks_, pool_.make(male, male_sound, next.text, female_sound));
  }

  // The sound of the token that comes next, if it is one; otherwise that token waits.
  std::string_view optional_sound() {
    Token next = take();
    if (next.kind == TokenKind::SOUND) return next.text;
    ahead_ = next;
    return {};
  }

  Token take() {
    if (ahead_) return *std::exchange(ahead_, std::nullopt);
    return lexer_.next();
  }

  [[noreturn]] void syntax_error() const { report_parse_error(lexer_, "syntax error"); }

  Lexer lexer_;
  const TextHooks& hooks_;
  LocalStringPool pool_;
  std::optional<Token> ahead_;  // read and not yet used
};

}  // namespace

std::vector<TraEntry> scan_tra(const std::string& file_name, std::string_view text,
                               const TextHooks& hooks) {
  return TraScanner(file_name, text, hooks).entries();
}

}  // namespace tazel
