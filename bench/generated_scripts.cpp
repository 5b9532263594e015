/*
 * Builds random script text from a seed. A Vocabulary parses the sample IDS files into the trigger
 * and action signatures a script may call, and a Writer draws from it and appends whole blocks to
 * one string until the size is reached. Control runs from block() through call() and argument()
 * down to object(), number() and text(). They share the Writer's single random generator, so
 * adding, dropping or reordering a draw shifts everything drawn after it for the same seed.
 */
#include "generated_scripts.h"

#include <map>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "script/ids.h"
#include "script/signatures.h"
#include "support/random.h"
#include "support/script_files.h"

namespace tazel::bench {
namespace {

using testing::Random;

// This list and the next are written between quotes without escaping, so no entry may hold a tilde
// or a double quote.
const std::vector<std::string> k_scopes = {"GLOBAL", "LOCALS", "MYAREA", "AR0100"};
const std::vector<std::string> k_names = {"xy_met",  "Chapter",      "C#Grey",   "SHOP_STOCK",
                                          "Counter", "BD_Quest_%x%", "KillCount"};

// The signatures of the sample IDS files and the symbols of each file.
class Vocabulary {
 public:
  explicit Vocabulary(ScriptFormat format) : layout_(object_layout(format)) {
    for (const auto& [name, text] : testing::sample_ids_files())
      files_[name] = std::make_unique<IdsFile>(name, text);
    // files_ must be filled by now: collect() looks up TRIGGER and ACTION with at(), which throws
    // if either is absent.
    collect(ScriptRecordKind::Trigger, triggers_, format);
    collect(ScriptRecordKind::Action, actions_, format);
  }

  const std::vector<Signature>& triggers() const { return triggers_; }
  const std::vector<Signature>& actions() const { return actions_; }
  const ObjectLayout& layout() const { return layout_; }

  // A symbol of the file, or nothing when the sample game has no such file.
  const IdsLine* symbol(std::string_view file, Random& random) const {
    auto found = files_.find(std::string(file));
    // A file without lines counts as missing, as there is no index to draw; neither case uses up a
    // draw.
    if (found == files_.end() || found->second->lines().empty()) return nullptr;
    const auto& lines = found->second->lines();
    return &lines[random.below(static_cast<std::uint32_t>(lines.size()))];
  }

 private:
  void collect(ScriptRecordKind kind, std::vector<Signature>& out, ScriptFormat format) {
    const IdsFile& file =
        *files_.at(std::string(kind == ScriptRecordKind::Trigger ? "TRIGGER" : "ACTION"));
    for (const IdsLine& line : file.lines()) {
      std::optional<Signature> signature = parse_signature(kind, line.value, line.text);
      if (!signature || !signature->unusable.empty()) continue;
      bool usable = true;
      for (const Parameter& p : signature->parameters) {
        // argument() writes nothing for an Action parameter, so such a call would come out with a
        // gap.
        usable = usable && p.type != ParameterType::Action;
        usable = usable && !(p.type == ParameterType::Point && kind == ScriptRecordKind::Trigger &&
                             format != ScriptFormat::Torment);
      }
      // block() writes OR itself, because its count must match the triggers that follow; one drawn
      // at random would not.
      if (usable && !equal_upper(signature->name, "OR")) out.push_back(std::move(*signature));
    }
  }

  const ObjectLayout& layout_;
  std::map<std::string, std::unique_ptr<IdsFile>> files_;
  std::vector<Signature> triggers_;
  std::vector<Signature> actions_;
};

class Writer {
 public:
  Writer(const Vocabulary& vocabulary, std::uint64_t seed) : words_(vocabulary), random_(seed) {}

  void block(std::string& out);

 private:
  void call(std::string& out, const Signature& signature);
  void argument(std::string& out, const Parameter& parameter);
  void object(std::string& out, int depth);
  void number(std::string& out, std::int64_t low, std::int64_t high);
  void text(std::string& out, const std::string& value);
  void separator(std::string& out);
  void line_end(std::string& out);
  void keyword(std::string& out, const char* word);

  const Vocabulary& words_;
  Random random_;
};

// Both bounds are included, and high - low + 1 must fit in 32 bits: for -5 to 5000 the draw is 0
// to 5005, then shifted down by 5.
void Writer::number(std::string& out, std::int64_t low, std::int64_t high) {
  const std::int64_t value = low + random_.below(static_cast<std::uint32_t>(high - low + 1));
  // Hex is for positive values only: the digit loop yields nothing for zero or less, which would
  // leave a bare 0x.
  if (value > 0 && random_.chance(10)) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The lowest digit comes first, so each goes in front: 26 gives A, then 1, making 1A.
    for (std::int64_t v = value; v > 0; v /= 16) hex.insert(hex.begin(), digits[v % 16]);
    out += "0x" + hex;
  } else {
    out += std::to_string(value);
  }
}

void Writer::text(std::string& out, const std::string& value) {
  const char quote = random_.chance(20) ? '~' : '"';
  out += quote;
  out += value;
  out += quote;
}

void Writer::separator(std::string& out) {
  out += ',';
  if (random_.chance(30)) out += ' ';
}

// The note is a comment to the end of the line, so callers use this only after the line's last
// token.
void Writer::line_end(std::string& out) {
  if (random_.chance(5)) out += " // note";
  out += random_.chance(20) ? "\r\n" : "\n";
}

// The word must consist of capital letters, since each character is shifted by the same distance
// to lower case.
void Writer::keyword(std::string& out, const char* word) {
  std::string written(word);
  if (random_.chance(10))
    for (char& c : written) c = static_cast<char>(c - 'A' + 'a');
  out += written;
}

void Writer::object(std::string& out, int depth) {
  const std::uint32_t kind = random_.below(100);
  // Depths 0 to 3 may wrap another object. At depth 4 a low draw falls through to the plain symbol
  // below, which ends the recursion.
  if (kind < 25 && depth < 4) {
    const IdsLine* function = words_.symbol("OBJECT", random_);
    out += std::string(function->text) + "(";
    object(out, depth + 1);
    out += ")";
  } else if (kind < 50) {
    out += std::string(words_.symbol("OBJECT", random_)->text);
  } else if (kind < 75) {
    const ObjectLayout& layout = words_.layout();
    const std::size_t fields =
        1 + random_.below(static_cast<std::uint32_t>(layout.text_order.size()));
    out += '[';
    for (std::size_t i = 0; i < fields; ++i) {
      if (i > 0) out += '.';
      // text_order gives the index in field_files of the i-th field as written. The symbol is
      // drawn even when a number is then written, and a field whose file is absent gets a number.
      const IdsLine* symbol = words_.symbol(layout.field_files[layout.text_order[i]], random_);
      if (symbol != nullptr && random_.chance(70))
        out += std::string(symbol->text);
      else
        number(out, 0, 255);
    }
    out += ']';
  } else if (kind < 90) {
    text(out, random_.pick(k_names));
  } else {
    out += "[ANYONE]";
  }
}

void Writer::argument(std::string& out, const Parameter& parameter) {
  switch (parameter.type) {
    case ParameterType::Integer: {
      const IdsLine* symbol =
          parameter.ids_file.empty() ? nullptr : words_.symbol(parameter.ids_file, random_);
      if (symbol != nullptr && random_.chance(80))
        out += std::string(symbol->text);
      else
        number(out, -5, 5000);
      break;
    }
    case ParameterType::String:
      text(out,
           parameter.paired && parameter.scope ? random_.pick(k_scopes) : random_.pick(k_names));
      break;
    case ParameterType::Object:
      object(out, 0);
      break;
    case ParameterType::Point:
      out += '[';
      number(out, -10, 4000);
      out += '.';
      number(out, -10, 4000);
      out += ']';
      break;
    case ParameterType::Action:
      break;
  }
}

void Writer::call(std::string& out, const Signature& signature) {
  out += signature.name;
  out += '(';
  for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
    if (i > 0) separator(out);
    argument(out, signature.parameters[i]);
  }
  out += ')';
}

void Writer::block(std::string& out) {
  if (random_.chance(10)) out += "/* generated block */\n";
  keyword(out, "IF");
  line_end(out);
  // Zero triggers are possible, so THEN may follow IF at once. An OR group uses one pass but
  // writes three lines, so four passes give at most twelve.
  const std::uint32_t triggers = random_.below(5);
  for (std::uint32_t i = 0; i < triggers; ++i) {
    if (random_.chance(15)) {
      out += "  OR(2)";
      line_end(out);
      for (int k = 0; k < 2; ++k) {
        out += "    ";
        call(out, random_.pick(words_.triggers()));
        line_end(out);
      }
      continue;
    }
    out += random_.chance(30) ? "  !" : "  ";
    call(out, random_.pick(words_.triggers()));
    line_end(out);
  }
  keyword(out, "THEN");
  line_end(out);
  const std::uint32_t responses = random_.chance(70) ? 1 : 2 + random_.below(2);
  for (std::uint32_t r = 0; r < responses; ++r) {
    out += "  ";
    keyword(out, "RESPONSE");
    out += " #";
    number(out, 1, 100);
    line_end(out);
    const std::uint32_t actions = 1 + random_.below(4);
    for (std::uint32_t a = 0; a < actions; ++a) {
      out += "    ";
      // ActionOverride is put together here from an object and a whole call, since signatures
      // taking an action are not in the vocabulary.
      if (random_.chance(15)) {
        out += "ActionOverride(";
        object(out, 0);
        separator(out);
        call(out, random_.pick(words_.actions()));
        out += ')';
      } else {
        call(out, random_.pick(words_.actions()));
      }
      line_end(out);
    }
  }
  keyword(out, "END");
  line_end(out);
  out += '\n';
}

}  // namespace

// The size is checked between whole blocks, so the text ends with a complete block and overshoots
// by less than that block's length; zero bytes give an empty string.
std::string generated_baf(std::size_t bytes, std::uint64_t seed, ScriptFormat format) {
  const Vocabulary vocabulary(format);
  Writer writer(vocabulary, seed);
  std::string out;
  out.reserve(bytes + 1024);
  while (out.size() < bytes) writer.block(out);
  return out;
}

}  // namespace tazel::bench
