// The evaluation of the later .TP2 form's expressions: integers with 64-bit arithmetic that
// wraps around, texts, the string tests, and the predicates and value functions. What an
// expression needs from outside (the game, the files, the installed mods, the buffer being
// patched) it asks of an ExpressionHost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/regexp.h"
#include "eval/environment.h"
#include "lang/tp2_expression.h"

namespace tazel {

// Where a CONTAINS test looks.
enum class ContainsIn { ResourceThenFile, ResourceOnly };

class ExpressionHost {
 public:
  virtual ~ExpressionHost() = default;
  virtual bool game_is(std::string_view ids) = 0;
  virtual bool game_includes(std::string_view campaign) = 0;
  virtual bool engine_is(std::string_view engines) = 0;
  // The file is present (more than 0 bytes), inline files included.
  virtual bool file_exists(std::string_view file) = 0;
  virtual bool resource_exists(std::string_view resource) = 0;
  virtual std::int64_t file_size(std::string_view file) = 0;
  // The older FILE_CONTAINS: the file's bytes hold a match of the pattern, case ignored.
  virtual bool file_contains(std::string_view file, std::string_view pattern) = 0;
  virtual bool contains(std::string_view name, std::string_view pattern, ContainsIn where) = 0;
  virtual bool mod_is_installed(std::string_view tp2_file, std::int64_t component) = 0;
  virtual std::int64_t resolve_strref(const TlkString& text) = 0;
  virtual std::int64_t state_which_says(const TlkString& text, std::string_view dialogue) = 0;
  virtual std::int64_t state_which_says(std::int64_t number, std::string_view tra_file,
                                        std::string_view dialogue) = 0;
  virtual std::int64_t ids_of_symbol(std::string_view file, std::string_view symbol) = 0;
  // The text of @N or #N (a literal never reaches here).
  virtual std::string text_of(const TlkString& text) = 0;
};

// The buffer that the patches of a copy are changing.
struct PatchBuffer {
  const std::string* bytes = nullptr;
  std::int64_t source_size = 0;
  // The field's old value while a WRITE_* computes its new one.
  std::optional<std::int64_t> this_value;
};

// Compiled patterns by text and letter case, so that a loop compiles its pattern once.
class RegexpCache {
 public:
  const Regexp& get(const std::string& pattern, bool ignore_case);

 private:
  // Bounded, so that patterns built from data cannot grow it without end.
  static constexpr std::size_t k_max_entries = 512;
  std::unordered_map<std::string, std::unique_ptr<Regexp>> patterns_;
};

// The pattern of an EXACT_MATCH text: its special characters escaped.
std::string literal_pattern(std::string_view text);

class Evaluator {
 public:
  Evaluator(Environment& environment, ExpressionHost& host, RegexpCache& regexps,
            const PatchBuffer* buffer = nullptr)
      : environment_(environment), host_(host), regexps_(regexps), buffer_(buffer) {}

  // The integer value. Fails with "cannot convert X to an integer" for a word that is no
  // integer and names no variable holding one, with "division by zero", and for reads
  // outside the buffer.
  std::int64_t integer(const TpExpr& expression);
  bool truth(const TpExpr& expression) { return integer(expression) != 0; }
  // The text of a string operand: a word expanded; any other expression its integer's
  // decimal digits.
  std::string text(const TpExpr& expression);
  // The text of a statement's text operand, expanded once and once more per EVAL.
  std::string text(const TpText& text);
  // The name of the variable a statement names (EVAL and the keys of an element expanded).
  std::string variable_name(const VarRef& variable);
  // The integer a word stands for: its expanded text as an integer, or the integer held by
  // the variable it names.
  std::int64_t word_integer(std::string_view word);

 private:
  std::int64_t binary(const TpExpr& expression);
  std::int64_t function(const TpExpr& expression);
  std::int64_t buffer_read(const TpExpr& expression);
  std::int64_t search(const TpExpr& expression);
  const std::string& buffer_bytes(const char* what) const;
  const Regexp& pattern(const TpExpr& expression, bool ignore_case_by_default);

  Environment& environment_;
  ExpressionHost& host_;
  RegexpCache& regexps_;
  const PatchBuffer* buffer_;
};

}  // namespace tazel
