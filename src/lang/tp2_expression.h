// The expressions of the later .TP2 form as the parser builds them: numbers, words and
// strings, variables and array elements, operators, and the predicates and value
// functions; and the texts and variable names that statements take.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/dialogue.h"

namespace tazel {

struct TpExpr;
using TpExprPtr = std::shared_ptr<const TpExpr>;

// A variable as a statement names it: a name as written (never expanded), or with EVAL a
// text expanded when the statement runs; with keys, the element of an array ($a(k1 k2)),
// whose keys are expanded too.
struct VarRef {
  std::string name;
  bool evaluated = false;  // EVAL name
  bool element = false;    // $name(keys)
  std::vector<std::string> keys;
};

// A text operand of a statement: a literal (expanded when the statement runs), @N (its
// translation, expanded) or #N; each EVAL in front expands it once more.
struct TpText {
  TlkString text;
  int evaluations = 0;
};

enum class ExprOp : std::uint8_t {
  // Atoms.
  Number,    // `number`
  Word,      // `text`: a string or bare word, expanded, then an integer or a variable's name
  Variable,  // `variable`: an array element (or an EVAL name)
  This,      // the field's old value inside a WRITE_*
  // Prefix operators.
  Negate,
  BitNot,
  Not,
  // Binary operators, operands[0] and operands[1].
  Add,
  Subtract,
  Multiply,
  Divide,
  Modulo,
  BitAnd,
  BitOr,
  BitXor,
  ShiftLeft,
  ShiftRight,
  Equal,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  And,
  Or,
  // String tests of the texts of two operands.
  StringEqual,
  StringEqualCase,
  StringCompare,
  StringCompareCase,
  StringMatches,   // 0 on a match anchored at the start, case ignored
  StringContains,  // 0 when the pattern matches anywhere, case ignored
  // operands[0] ? operands[1] : operands[2]
  Conditional,
  // Predicates and value functions; their string operands are expressions whose text is
  // used.
  GameIs,                 // operands: ids
  GameIncludes,           // campaign
  EngineIs,               // ids
  FileExists,             // file
  FileExistsInGame,       // resource
  FileSize,               // file; `number`: the size
  FileContains,           // file, pattern (the older, unexpanded-file form)
  FileContainsEvaluated,  // file or resource, pattern
  ResourceContains,       // resource, pattern
  ModIsInstalled,         // tp2, component
  VariableIsSet,          // `variable`
  IsAnInt,                // `variable` (its name) or operand text
  ResolveStrRef,          // `text`
  StateWhichSays,         // `text`, or operands: number, tra file; the last operand: dialogue
  IdsOfSymbol,            // file, symbol
  StringLength,           // text
  Eval,                   // the text of the operand expanded once more
  // Reads of the buffer being patched.
  ByteAt,
  ShortAt,
  LongAt,
  SByteAt,
  SShortAt,
  SLongAt,
  BufferLength,
  SourceSize,
  CountRegexpInstances,  // pattern; `flags`
  IndexBuffer,           // pattern [start]; `flags`
  RindexBuffer,          // pattern [start]; `flags`
};

// How a regular expression of a statement is read.
enum RegexpFlags : std::uint8_t {
  k_regexp_default = 0,
  k_regexp_case_insensitive = 1,
  k_regexp_case_sensitive = 2,
  k_regexp_exact = 4,     // EXACT_MATCH: the text matched literally
  k_regexp_evaluate = 8,  // EVALUATE_REGEXP
};

struct TpExpr {
  ExprOp op = ExprOp::Number;
  std::int64_t number = 0;
  std::string text;
  VarRef variable;
  TlkString tlk;
  std::uint8_t flags = k_regexp_default;
  std::vector<TpExprPtr> operands;
  // Written in parentheses (the older predicates group by their own precedence).
  bool parenthesized = false;
  // Made only of the older predicates with AND, OR, NOT and parentheses.
  bool older_form = false;
  int depth = 1;
};

}  // namespace tazel
