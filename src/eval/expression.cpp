/*
 * Evaluates expression trees by recursion. integer() handles leaves and the lazy operators itself
 * and passes the rest to binary() or function(), which hands buffer work on to search() and
 * buffer_read(). text() gives the string form of an operand and falls back on integer(), while the
 * string tests inside integer() call text(), so the two recurse into each other. Variables, host
 * and pattern cache are shared by reference with the caller, and errors leave as a Failure.
 */
#include "eval/expression.h"

#include <fmt/printf.h>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "eval/expand.h"

namespace tazel {
namespace {

// Signed overflow is undefined in C++, while unsigned arithmetic wraps modulo 2^64, so the
// wrapping operators compute in this form and return through from_bits().
std::uint64_t bits(std::int64_t value) {
  return static_cast<std::uint64_t>(value);
}
std::int64_t from_bits(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

std::int64_t divide(std::int64_t a, std::int64_t b) {
  if (b == 0) throw Failure("division by zero");
  // The hardware or the compiler may trap on that quotient, so -1 never reaches the plain
  // division. Other quotients truncate toward zero: -7 / 2 is -3.
  if (b == -1) return from_bits(0 - bits(a));  // INT64_MIN / -1 wraps around
  return a / b;
}

std::int64_t modulo(std::int64_t a, std::int64_t b) {
  if (b == 0) throw Failure("division by zero");
  // INT64_MIN % -1 is undefined in C++ although the remainder by -1 is 0 for every number.
  if (b == -1) return 0;
  return a % b;
}

// Counts outside 0-63 shift every bit out.
std::int64_t shift_left(std::int64_t a, std::int64_t count) {
  // The range test has to come first: C++ leaves a shift by a negative count or by 64 and more
  // undefined.
  return count < 0 || count > 63 ? 0 : from_bits(bits(a) << count);
}
std::int64_t shift_right(std::int64_t a, std::int64_t count) {
  // Shifting the unsigned form brings in zeros, not copies of the sign: -1 shifted by 60 gives 15.
  return count < 0 || count > 63 ? 0 : from_bits(bits(a) >> count);
}

std::int64_t compare_texts(std::string_view a, std::string_view b) {
  const int order = a.compare(b);
  // string_view::compare() promises only the sign of its result, but expressions can compare this
  // value with numbers, so it is narrowed to -1, 0 or 1.
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

const char* read_name(ExprOp op) {
  switch (op) {
    case ExprOp::ByteAt:
      return "BYTE_AT";
    case ExprOp::ShortAt:
      return "SHORT_AT";
    case ExprOp::LongAt:
      return "LONG_AT";
    case ExprOp::SByteAt:
      return "SBYTE_AT";
    case ExprOp::SShortAt:
      return "SSHORT_AT";
    default:
      return "SLONG_AT";
  }
}

}  // namespace

// The returned reference survives a rehash, because the map holds pointers, but not the emptying
// of the table. It is good until a get() of a new pattern finds 512 entries.
const Regexp& RegexpCache::get(const std::string& pattern, bool ignore_case) {
  // The leading letter keeps the two compilations of one pattern apart: "iabc" and "cabc" are
  // separate entries.
  std::string key = (ignore_case ? "i" : "c") + pattern;
  auto found = patterns_.find(key);
  if (found != patterns_.end()) return *found->second;
  if (patterns_.size() >= k_max_entries) patterns_.clear();
  // Compiled before anything is stored, so an exception from the constructor leaves no entry
  // behind.
  auto compiled = std::make_unique<Regexp>(pattern, ignore_case);
  return *patterns_.emplace(std::move(key), std::move(compiled)).first->second;
}

// Puts a backslash before each of the eight characters tested below and copies the others: "a.b*"
// becomes "a\.b\*".
std::string literal_pattern(std::string_view text) {
  std::string pattern;
  pattern.reserve(text.size());
  for (char c : text) {
    if (c == '.' || c == '*' || c == '+' || c == '?' || c == '[' || c == '^' || c == '$' ||
        c == '\\')
      pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// A readable number wins over a variable of the same name. Only one lookup follows: if name holds
// "cls" and cls holds 5, the word name fails, because "cls" is not itself looked up.
std::int64_t Evaluator::word_integer(std::string_view word) {
  const std::string text = expand(word, environment_);
  if (std::optional<std::int64_t> number = read_integer(text)) return *number;
  if (const Value* value = environment_.find(text)) {
    if (std::optional<std::int64_t> number = value->integer()) return *number;
  }
  throw Failure(fmt::sprintf("cannot convert %s to an integer", text));
}

std::string Evaluator::variable_name(const VarRef& variable) {
  // The name is expanded only when the reference is marked as evaluated, but the keys of an
  // element are expanded regardless.
  std::string name = variable.evaluated ? expand(variable.name, environment_) : variable.name;
  if (!variable.element) return name;
  ArrayKey key;
  key.reserve(variable.keys.size());
  for (const std::string& part : variable.keys) key.push_back(expand(part, environment_));
  return element_name(name, key);
}

std::string Evaluator::text(const TpExpr& expression) {
  switch (expression.op) {
    case ExprOp::Word:
    case ExprOp::Number:
      // A number gives its source spelling here, so 0x10 stays "0x10" although integer() returns
      // 16.
      return expand(expression.text, environment_);
    case ExprOp::Eval:
      // The inner text() has already expanded a word once, so this is its second pass.
      return expand(text(*expression.operands[0]), environment_);
    case ExprOp::Variable: {
      const std::string name = variable_name(expression.variable);
      if (const Value* value = environment_.find(name)) return value->text();
      // A named variable must exist, unlike an unset %name% inside a word, which stays in the
      // text.
      throw Failure(fmt::sprintf("variable %s is not set", name));
    }
    default:
      return std::to_string(integer(expression));
  }
}

std::string Evaluator::text(const TpText& value) {
  std::string result = std::holds_alternative<LocalString>(value.text)
                           ? std::string(std::get<LocalString>(value.text).male_text())
                           : host_.text_of(value.text);
  // Runs evaluations + 1 times. With name = cls and cls = 5, "%%name%%" becomes "%cls%" after one
  // pass and "5" after two.
  for (int i = 0; i <= value.evaluations; ++i) result = expand(result, environment_);
  return result;
}

std::int64_t Evaluator::integer(const TpExpr& e) {
  switch (e.op) {
    case ExprOp::Number:
      return e.number;
    case ExprOp::Word:
      return word_integer(e.text);
    case ExprOp::Eval:
      return word_integer(text(*e.operands[0]));
    case ExprOp::Variable: {
      const std::string name = variable_name(e.variable);
      const Value* value = environment_.find(name);
      // An unset variable and one whose text is no number end in the same error, which carries the
      // full name with its keys.
      std::optional<std::int64_t> number = value ? value->integer() : std::nullopt;
      if (!number) throw Failure(fmt::sprintf("cannot convert %s to an integer", name));
      return *number;
    }
    case ExprOp::This:
      if (!buffer_ || !buffer_->this_value) throw Failure("THIS is only valid inside a WRITE");
      return *buffer_->this_value;
    case ExprOp::Negate:
      // Negated in unsigned form, so INT64_MIN yields itself.
      return from_bits(0 - bits(integer(*e.operands[0])));
    case ExprOp::BitNot:
      return ~integer(*e.operands[0]);
    case ExprOp::Not:
      return integer(*e.operands[0]) == 0;
    case ExprOp::And:
      // The second operand is evaluated only if the first is true, so 0 AND 1 / 0 gives 0 without
      // an error. The result is 0 or 1, not an operand's value: 1 && 2 is 1.
      return truth(*e.operands[0]) && truth(*e.operands[1]);
    case ExprOp::Or:
      return truth(*e.operands[0]) || truth(*e.operands[1]);
    case ExprOp::Conditional:
      return truth(*e.operands[0]) ? integer(*e.operands[1]) : integer(*e.operands[2]);
    default:
      break;
  }
  // Relies on the declaration order of ExprOp: the operators for binary() must lie between Add and
  // StringContains. An enumerator put into that range is sent there as soon as it has two
  // operands.
  if (e.operands.size() == 2 && e.op >= ExprOp::Add && e.op <= ExprOp::StringContains)
    return binary(e);
  return function(e);
}

std::int64_t Evaluator::binary(const TpExpr& e) {
  switch (e.op) {
    case ExprOp::StringEqual:
      // Equality gives 1 here, while the comparisons below give 0 for equal texts and the regexp
      // tests give 0 for a match.
      return text(*e.operands[0]) == text(*e.operands[1]);
    case ExprOp::StringEqualCase:
      return equal_upper(text(*e.operands[0]), text(*e.operands[1]));
    case ExprOp::StringCompare:
      return compare_texts(text(*e.operands[0]), text(*e.operands[1]));
    case ExprOp::StringCompareCase:
      return compare_texts(to_upper(text(*e.operands[0])), to_upper(text(*e.operands[1])));
    case ExprOp::StringMatches: {
      const std::string subject = text(*e.operands[0]);
      // Both operand texts are finished before get() runs, so no nested evaluation can empty the
      // cache while this reference is in use.
      const Regexp& regexp = regexps_.get(text(*e.operands[1]), true);
      // The match must begin at the first byte but need not reach the end: "xsword" matches "x"
      // and not "sword".
      const std::optional<Match> match = regexp.match_at(subject, 0);
      return match ? 0 : 1;
    }
    case ExprOp::StringContains: {
      const std::string subject = text(*e.operands[0]);
      return regexps_.get(text(*e.operands[1]), true).found_in(subject) ? 0 : 1;
    }
    default:
      break;
  }
  // Reached only by numeric operators. The string operators have returned above, since converting
  // a text such as "abc" to an integer would fail.
  const std::int64_t a = integer(*e.operands[0]);
  const std::int64_t b = integer(*e.operands[1]);
  switch (e.op) {
    case ExprOp::Add:
      return from_bits(bits(a) + bits(b));
    case ExprOp::Subtract:
      return from_bits(bits(a) - bits(b));
    case ExprOp::Multiply:
      return from_bits(bits(a) * bits(b));
    case ExprOp::Divide:
      return divide(a, b);
    case ExprOp::Modulo:
      return modulo(a, b);
    case ExprOp::BitAnd:
      return a & b;
    case ExprOp::BitOr:
      return a | b;
    case ExprOp::BitXor:
      return a ^ b;
    case ExprOp::ShiftLeft:
      return shift_left(a, b);
    case ExprOp::ShiftRight:
      return shift_right(a, b);
    case ExprOp::Equal:
      return a == b;
    case ExprOp::NotEqual:
      return a != b;
    case ExprOp::Less:
      return a < b;
    case ExprOp::LessEqual:
      return a <= b;
    case ExprOp::Greater:
      return a > b;
    default:
      // GreaterEqual has no case of its own, so an operator added to the range without a case
      // would also compute >=.
      return a >= b;
  }
}

std::int64_t Evaluator::function(const TpExpr& e) {
  auto arg = [&](std::size_t i) { return text(*e.operands[i]); };
  switch (e.op) {
    case ExprOp::GameIs:
      return host_.game_is(arg(0));
    case ExprOp::GameIncludes:
      return host_.game_includes(arg(0));
    case ExprOp::EngineIs:
      return host_.engine_is(arg(0));
    case ExprOp::FileExists:
      return host_.file_exists(arg(0));
    case ExprOp::FileExistsInGame:
      return host_.resource_exists(arg(0));
    case ExprOp::FileSize:
      // The expected size is stored in the node as a number, not as an operand, and the result is
      // whether the two sizes agree.
      return host_.file_size(arg(0)) == e.number;
    case ExprOp::FileContains:
      return host_.file_contains(arg(0), arg(1));
    case ExprOp::FileContainsEvaluated:
      return host_.contains(arg(0), arg(1), ContainsIn::ResourceThenFile);
    case ExprOp::ResourceContains:
      return host_.contains(arg(0), arg(1), ContainsIn::ResourceOnly);
    case ExprOp::ModIsInstalled:
      return host_.mod_is_installed(arg(0), integer(*e.operands[1]));
    case ExprOp::VariableIsSet:
      return environment_.is_set(variable_name(e.variable));
    case ExprOp::IsAnInt: {
      // The name is expanded even without EVAL. With cls = 5, %cls% becomes "5", which counts as
      // an integer without a lookup. An unset name gives 0 and no error.
      const std::string name = expand(variable_name(e.variable), environment_);
      if (read_integer(name)) return 1;
      const Value* value = environment_.find(name);
      return value && value->integer().has_value();
    }
    case ExprOp::ResolveStrRef:
      return host_.resolve_strref(e.tlk);
    case ExprOp::StateWhichSays:
      // Three operands are a state number, a translation file and a dialogue; otherwise the text
      // to look for is in e.tlk and the dialogue is operand 0.
      if (e.operands.size() == 3)
        return host_.state_which_says(integer(*e.operands[0]), arg(1), arg(2));
      return host_.state_which_says(e.tlk, arg(0));
    case ExprOp::IdsOfSymbol:
      return host_.ids_of_symbol(arg(0), arg(1));
    case ExprOp::StringLength:
      return static_cast<std::int64_t>(arg(0).size());
    case ExprOp::BufferLength:
      return static_cast<std::int64_t>(buffer_bytes("BUFFER_LENGTH").size());
    case ExprOp::SourceSize:
      // Called for its check alone: it throws when there is no buffer, so buffer_ can be
      // dereferenced on the next line.
      buffer_bytes("SOURCE_SIZE");
      return buffer_->source_size;
    case ExprOp::CountRegexpInstances:
    case ExprOp::IndexBuffer:
    case ExprOp::RindexBuffer:
      return search(e);
    default:
      // Any operator without a case above is taken for a buffer read, and one unknown there too is
      // read as SLONG_AT.
      return buffer_read(e);
  }
}

const std::string& Evaluator::buffer_bytes(const char* what) const {
  if (!buffer_ || !buffer_->bytes) throw Failure(fmt::sprintf("%s is only valid in a patch", what));
  return *buffer_->bytes;
}

std::int64_t Evaluator::buffer_read(const TpExpr& e) {
  const char* name = read_name(e.op);
  const std::string& bytes = buffer_bytes(name);
  const std::int64_t offset = integer(*e.operands[0]);
  const std::int64_t width = e.op == ExprOp::ByteAt || e.op == ExprOp::SByteAt     ? 1
                             : e.op == ExprOp::ShortAt || e.op == ExprOp::SShortAt ? 2
                                                                                   : 4;
  // Checked before the pointer is formed, for negative offsets too. LONG_AT 10 needs bytes 10 to
  // 13, so it fails on a buffer of 12.
  if (!fits(offset, width, bytes.size()))
    throw Failure(
        fmt::sprintf("%s: offset %d is outside the %d bytes", name, offset, bytes.size()));
  const std::string_view field(bytes.data() + offset, static_cast<std::size_t>(width));
  switch (e.op) {
    case ExprOp::ByteAt:
      return static_cast<unsigned char>(field[0]);
    case ExprOp::SByteAt:
      // The narrow signed cast supplies the sign before widening: the byte 0xFF is -1 here and 255
      // for BYTE_AT.
      return static_cast<signed char>(field[0]);
    case ExprOp::ShortAt:
      return read_uint16(field, 0);
    case ExprOp::SShortAt:
      return static_cast<std::int16_t>(read_uint16(field, 0));
    case ExprOp::LongAt:
      return read_uint32(field, 0);
    default:
      return static_cast<std::int32_t>(read_uint32(field, 0));
  }
}

const Regexp& Evaluator::pattern(const TpExpr& e, bool ignore_case_by_default) {
  std::string text_pattern = text(*e.operands[0]);
  // Escaped after expansion, so special characters that came from a variable's value are literal
  // as well.
  if (e.flags & k_regexp_exact) text_pattern = literal_pattern(text_pattern);
  bool ignore_case = ignore_case_by_default;
  if (e.flags & k_regexp_case_insensitive) ignore_case = true;
  // Tested last, so the case-sensitive flag wins when both are set.
  if (e.flags & k_regexp_case_sensitive) ignore_case = false;
  return regexps_.get(text_pattern, ignore_case);
}

std::int64_t Evaluator::search(const TpExpr& e) {
  const char* name = e.op == ExprOp::CountRegexpInstances ? "COUNT_REGEXP_INSTANCES"
                     : e.op == ExprOp::IndexBuffer        ? "INDEX_BUFFER"
                                                          : "RINDEX_BUFFER";
  const std::string& bytes = buffer_bytes(name);
  const Regexp& regexp = pattern(e, false);
  if (e.op == ExprOp::CountRegexpInstances) {
    std::int64_t count = 0;
    std::size_t start = 0;
    // The end position is included because an empty match is possible there.
    while (start <= bytes.size()) {
      const std::optional<Match> match = regexp.search(bytes, start);
      if (!match) break;
      ++count;
      // Counting resumes at the end of a match, so matches do not overlap: "aa" occurs twice in
      // "aaaa". An empty match moves on by one byte, without which the loop would not end.
      start = static_cast<std::size_t>(match->end() > match->start() ? match->end()
                                                                     : match->start() + 1);
    }
    return count;
  }
  // The slot for the start can be present yet null, so both its existence and its content are
  // tested.
  const bool has_start = e.operands.size() > 1 && e.operands[1];
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  if (e.op == ExprOp::IndexBuffer) {
    const std::int64_t start = has_start ? integer(*e.operands[1]) : 0;
    if (start < 0 || start > size) return -1;
    const std::optional<Match> match = regexp.search(bytes, static_cast<std::size_t>(start));
    return match ? match->start() : -1;
  }
  const std::int64_t limit = has_start ? integer(*e.operands[1]) : size;
  if (limit < 0) return -1;
  // Tries the pattern at one position after another, going down from the limit, which is itself
  // included. With "bc" at 7 and 10, a limit of 9 finds 7, and a limit past the end is cut to the
  // size.
  for (std::int64_t at = std::min(limit, size); at >= 0; --at) {
    if (regexp.match_at(bytes, static_cast<std::size_t>(at))) return at;
  }
  return -1;
}

}  // namespace tazel
