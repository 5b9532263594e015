#include "script/decompiler.h"

#include <fmt/printf.h>

#include <algorithm>
#include <charconv>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "script/baf_lexer.h"

namespace tazel {
namespace {

// The text is handed on in pieces of about this size.
constexpr std::size_t k_flush_size = 1 << 16;
// A trigger whose id has no line of its own may be listed with this bit set.
constexpr ScriptNumber k_trigger_bit = 0x4000;

// The slots of a trigger or an action as a signature's parameters read them.
struct RecordValues {
  std::array<ScriptNumber, 3> integers{};
  // Views and pointers into the record being printed, so a RecordValues must not outlive that
  // record.
  std::array<std::string_view, 2> strings;
  std::array<const ScriptObject*, 2> objects{};
  ScriptPoint point;
};

void append_number(std::string& out, ScriptNumber value) {
  // A signed 64-bit decimal takes at most 20 characters, so the conversion cannot run out of room.
  // No terminator is written, which is why the end pointer bounds the append.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// True if no filled slot lies beyond what the signature takes. Zero, empty and null slots never
// count against it. With 2112 and "SPWI112" both set, a signature of one object and one integer
// fails on the string.
bool covers(const Signature& signature, const RecordValues& values) {
  for (int i = 0; i < 3; ++i)
    if (values.integers[i] != 0 && i >= signature.integers) return false;
  for (int i = 0; i < 2; ++i) {
    if (!values.strings[i].empty() && i >= signature.strings) return false;
    if (values.objects[i] != nullptr && !values.objects[i]->empty() && i >= signature.objects)
      return false;
  }
  return signature.point || values.point == ScriptPoint{};
}

// A record has no slot that holds an action, so a signature with such a parameter could not be
// written out from RecordValues.
bool printable_signature(const Signature& signature) {
  return std::none_of(signature.parameters.begin(), signature.parameters.end(),
                      [](const Parameter& p) { return p.type == ParameterType::Action; });
}

class BlockPrinter {
 public:
  // Holds references only: the context, the layout and the output string must outlive the printer.
  BlockPrinter(ScriptContext& context, std::string& out)
      : context_(context), layout_(object_layout(context.format)), out_(out) {}

  void print(const BlockRecord& block);

 private:
  const Signature& signature_for(ScriptRecordKind kind, ScriptNumber id,
                                 const RecordValues& values);
  void append_call(const Signature& signature, const RecordValues& values);
  void append_value(ScriptNumber value, std::string_view ids_file);
  void append_object(const ScriptObject& object);
  void append_fields(const ScriptObject& object);

  ScriptContext& context_;
  const ObjectLayout& layout_;
  std::string& out_;
};

// Looks the id up, drops what cannot be printed and returns the first candidate that covers the
// values. The local vector holds pointers only, so the reference returned stays good after it is
// gone.
const Signature& BlockPrinter::signature_for(ScriptRecordKind kind, ScriptNumber id,
                                             const RecordValues& values) {
  const SignatureTable* table = context_.ids.signatures(kind);
  const char* what = kind == ScriptRecordKind::Trigger ? "trigger" : "action";
  if (table == nullptr) {
    const std::string file(IdsLibrary::signature_file(kind));
    const std::string text = fmt::sprintf("%s.IDS not found for [%s %d]", file, what, id);
    log_and_print("ERROR: %s\n", text);
    throw Failure(text);
  }
  std::vector<const Signature*> candidates = table->candidates(id);
  // Id 80 (0x50) without a line of its own is tried again as 0x4050. An id that does have lines is
  // not retried, even if the filter below removes them all.
  if (candidates.empty() && kind == ScriptRecordKind::Trigger && (id & k_trigger_bit) == 0)
    candidates = table->candidates(id | k_trigger_bit);
  std::erase_if(candidates, [](const Signature* s) { return !printable_signature(*s); });
  if (candidates.empty()) {
    const std::string text = fmt::sprintf("unknown %s id %d", what, id);
    log_and_print("ERROR: %s\n", text);
    throw Failure(text);
  }
  for (const Signature* candidate : candidates)
    if (covers(*candidate, values)) return *candidate;
  // The list is not empty here, so there is a first candidate to fall back on; the slots it lacks
  // are missing from the text.
  log_and_print("WARNING: parameters lost in %s\n", std::string(candidates.front()->text));
  return *candidates.front();
}

// A value through its IDS file: the first name with it that reads back as one word and
// leads back to it; otherwise the number.
void BlockPrinter::append_value(ScriptNumber value, std::string_view ids_file) {
  if (!ids_file.empty()) {
    if (const IdsFile* ids = context_.ids.file(ids_file)) {
      for (std::uint32_t line : ids->lines_with(value)) {
        const std::string_view name = ids->lines()[line].text;
        // With "2 PC" and "3 PC" listed, 3 finds the name PC, but PC leads back to 2, so 3 goes on
        // to be written as a number.
        if (is_baf_word(name) && ids->value_of(name) == value) {
          out_ += name;
          return;
        }
      }
    }
  }
  append_number(out_, value);
}

// Writes the fields in text order, which can differ from the order they are stored in, and drops
// the zeros at the end: 2 0 0 202 0 0 0 becomes [PC.0.0.MAGE_ALL].
void BlockPrinter::append_fields(const ScriptObject& object) {
  const std::vector<std::size_t>& order = layout_.text_order;
  std::size_t shown = order.size();
  while (shown > 0 && object.fields[order[shown - 1]] == 0) --shown;
  out_ += '[';
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out_ += '.';
    const ScriptNumber value = object.fields[order[i]];
    // A zero only holds its place between other fields, so it stays a digit whatever the field's
    // IDS file lists for it.
    if (value == 0)
      out_ += '0';
    else
      append_value(value, layout_.field_files[order[i]]);
  }
  out_ += ']';
}

// The object at the core (its name, its fields, or the identifier ID1), wrapped in its
// functions from ID1 outward.
void BlockPrinter::append_object(const ScriptObject& object) {
  bool has_fields = false;
  for (std::size_t i = 0; i < layout_.field_files.size(); ++i) has_fields |= object.fields[i] != 0;
  std::size_t identifiers = k_object_identifiers;
  while (identifiers > 0 && object.identifiers[identifiers - 1] == 0) --identifiers;
  // With neither a name nor fields, ID1 is itself the core and only the identifiers after it are
  // functions. For 1 99 the loop writes "99(", the core is Myself and one parenthesis closes it.
  const std::size_t first_function = !has_fields && object.name.empty() && identifiers > 0 ? 1 : 0;
  for (std::size_t i = identifiers; i > first_function; --i) {
    append_value(object.identifiers[i - 1], "OBJECT");
    out_ += '(';
  }
  if (!object.name.empty()) {
    if (has_fields)
      log_and_print("WARNING: object [%s] also has IDS fields, which its text does not show\n",
                    object.name);
    out_ += '"';
    out_ += object.name;
    out_ += '"';
  } else if (has_fields) {
    append_fields(object);
  } else if (identifiers > 0) {
    append_value(object.identifiers[0], "OBJECT");
  } else {
    out_ += "[ANYONE]";
  }
  // One closing parenthesis for each function the loop above opened.
  out_.append(identifiers - first_function, ')');
  if (object.rectangle != ScriptRectangle{}) {
    out_ += '[';
    append_number(out_, object.rectangle.left);
    out_ += '.';
    append_number(out_, object.rectangle.top);
    out_ += '.';
    append_number(out_, object.rectangle.right);
    out_ += '.';
    append_number(out_, object.rectangle.bottom);
    out_ += ']';
  }
}

// Integers and objects are taken in the order the parameters come, but strings by slot number,
// because two paired parameters read the same string.
void BlockPrinter::append_call(const Signature& signature, const RecordValues& values) {
  out_ += signature.name;
  out_ += '(';
  std::size_t next_integer = 0;
  std::size_t next_object = 0;
  bool first = true;
  for (const Parameter& parameter : signature.parameters) {
    if (!first) out_ += ',';
    first = false;
    switch (parameter.type) {
      case ParameterType::Integer:
        append_value(values.integers[next_integer++], parameter.ids_file);
        break;
      case ParameterType::String: {
        std::string_view text = values.strings[parameter.string_slot];
        if (parameter.paired) {
          // The limit keeps substr within a short string. "MYAREA:Score" splits after six
          // characters into MYAREA and :Score, while "ab" is all scope and leaves an empty name.
          const std::size_t scope = std::min(text.size(), k_scope_length);
          text = parameter.scope ? text.substr(0, scope) : text.substr(scope);
        }
        out_ += '"';
        out_ += text;
        out_ += '"';
        break;
      }
      case ParameterType::Object: {
        const ScriptObject* object = values.objects[next_object++];
        if (object != nullptr)
          append_object(*object);
        else
          out_ += "[ANYONE]";
        break;
      }
      case ParameterType::Point:
        out_ += '[';
        append_number(out_, values.point.x);
        out_ += '.';
        append_number(out_, values.point.y);
        out_ += ']';
        break;
      // Not reached through signature_for, which removes signatures with such a parameter.
      case ParameterType::Action:
        break;
    }
  }
  out_ += ')';
}

void BlockPrinter::print(const BlockRecord& block) {
  out_ += "IF\n";
  // How many of the coming triggers still belong to the last OR.
  ScriptNumber in_or_group = 0;
  for (const TriggerRecord& trigger : block.triggers) {
    RecordValues values;
    values.integers = {trigger.i0, trigger.i1, trigger.i2};
    values.strings = {trigger.s0, trigger.s1};
    values.objects = {&trigger.object, nullptr};
    values.point = trigger.point;
    const Signature& signature = signature_for(ScriptRecordKind::Trigger, trigger.id, values);
    out_ += in_or_group > 0 ? "    " : "  ";
    if (in_or_group > 0) --in_or_group;
    if (trigger.flags == 1) {
      out_ += '!';
    } else if (trigger.flags != 0) {
      out_ += '#';
      append_number(out_, trigger.flags);
      out_ += ' ';
    }
    append_call(signature, values);
    out_ += '\n';
    // Set after the OR's own line is written, so OR(2) indents the two triggers after it and not
    // itself.
    if (equal_upper(signature.name, "OR")) in_or_group = trigger.i0;
  }
  out_ += "THEN\n";
  for (const ResponseRecord& response : block.responses) {
    out_ += "  RESPONSE #";
    append_number(out_, response.weight);
    out_ += '\n';
    for (const ActionRecord& action : response.actions) {
      RecordValues values;
      values.integers = {action.i0, action.i1, action.i2};
      values.strings = {action.s0, action.s1};
      // Object 0 is no parameter of the action. It is kept from the signature choice and printed
      // below as the ActionOverride around the call.
      values.objects = {&action.objects[1], &action.objects[2]};
      values.point = action.point;
      const Signature& signature = signature_for(ScriptRecordKind::Action, action.id, values);
      out_ += "    ";
      const bool overridden = !action.objects[0].empty();
      if (overridden) {
        out_ += "ActionOverride(";
        append_object(action.objects[0]);
        out_ += ',';
      }
      append_call(signature, values);
      if (overridden) out_ += ')';
      out_ += '\n';
    }
  }
  out_ += "END\n\n";
}

}  // namespace

void decompile_block(ScriptContext& context, const BlockRecord& block, std::string& out) {
  BlockPrinter(context, out).print(block);
}

// Text is handed on only between blocks, so a piece never ends inside one. If a later block fails,
// the pieces already given to the callback stay delivered and the text not yet flushed is dropped.
std::size_t decompile_bcs(ScriptContext& context, const std::string& file_name,
                          std::string_view bytes, const ScriptOutput& out) {
  // The reader's failures name the file here; the printer's have their own messages.
  auto reported = [&file_name](auto&& read) {
    try {
      return read();
    } catch (const Failure& failure) {
      log_and_print("ERROR: [%s] %s\n", file_name, failure.message());
      throw;
    }
  };
  BcsReader reader = reported([&] { return BcsReader(bytes, context.format); });
  std::string text;
  std::size_t blocks = 0;
  BlockRecord block;
  while (reported([&] { return reader.next_block(block); })) {
    decompile_block(context, block, text);
    ++blocks;
    if (text.size() >= k_flush_size) {
      out(text);
      text.clear();
    }
  }
  // Runs for an empty script too, so the callback is called at least once, perhaps with empty
  // text.
  out(text);
  return blocks;
}

std::string decompile_bcs_text(ScriptContext& context, const std::string& file_name,
                               std::string_view bytes) {
  std::string text;
  decompile_bcs(context, file_name, bytes, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace tazel
