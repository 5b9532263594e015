/*
 * Compiles BAF text to the compiled script form, one block at a time. The parser yields a tree;
 * BlockCompiler picks a signature for each call by name and argument count, and the signature's
 * parameters decide how each argument is read and which slot of the record it fills. Finished
 * records are written to a buffer that is handed on in pieces. A call that fails prints its
 * message and is counted, and compiling goes on to find further errors, but no more blocks are
 * written and the first error is thrown at the end.
 */
#include "script/compiler.h"

#include <fmt/printf.h>

#include <array>
#include <exception>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "script/baf_parser.h"
#include "script/bcs.h"

namespace tazel {
namespace {

// The compiled bytes are handed on in pieces of about this size.
constexpr std::size_t k_flush_size = 1 << 16;

constexpr std::string_view k_action_override = "ActionOverride";
constexpr std::string_view k_action_override_signature = "ActionOverride(O:Actor*,A:Action*)";
constexpr std::string_view k_trigger_override = "TriggerOverride";
constexpr std::string_view k_next_trigger_object = "NextTriggerObject";

// A call that cannot be compiled; its message has been printed.
struct CallFailed {};

// Where a call's arguments go in the trigger or action being compiled.
struct Slots {
  // These point into one record, which must not move while fill writes through them. Integers and
  // objects are used in order, strings by the slot number of their parameter.
  std::array<ScriptNumber*, 3> integers;
  std::array<std::string*, 2> strings;
  std::array<ScriptObject*, 2> objects;  // null for a slot the record does not have
  ScriptPoint* point;
};

// The parameter an argument stands for, for messages.
struct ParameterName {
  std::string_view label;
  std::string_view signature;
};

class BlockCompiler {
 public:
  // The context and the file name are kept by reference and must outlive the compiler. The blank
  // records start from empty_object, so has_rectangle already has the value the format needs.
  BlockCompiler(ScriptContext& context, const std::string& file_name)
      : context_(context), layout_(object_layout(context.format)), file_name_(file_name) {
    const ScriptObject empty = empty_object(context.format);
    blank_trigger_.object = empty;
    blank_action_.objects = {empty, empty, empty};
  }

  // Compiles one block; a call that fails is left out and counted.
  void compile(const BafBlock& block, BlockRecord& record);

  int errors() const { return errors_; }
  // Needs first_error_ to be set. That holds once a CallFailed was thrown, as each place that
  // throws one first records an error if there was none.
  [[noreturn]] void rethrow_first() const { std::rethrow_exception(first_error_); }

 private:
  template <typename Step>
  void guarded(Step&& step);
  [[noreturn]] void fail(const BafNode& at, const std::string& text,
                         std::string_view searched = {});
  void warn(int line, const std::string& text) const;

  void compile_trigger(const BafTrigger& trigger, std::vector<TriggerRecord>& out);
  void compile_trigger_call(const BafNode& at, std::string_view name, std::int32_t first_argument,
                            std::int32_t count, ScriptNumber flags, TriggerRecord& record);
  void compile_action(std::int32_t call, std::vector<ActionRecord>& out);
  void compile_action_call(const BafNode& call, ActionRecord& record);
  void check_or_counts(const BafBlock& block);

  const SignatureTable& signatures(ScriptRecordKind kind, const BafNode& at, std::string_view name);
  const Signature& choose(ScriptRecordKind kind, const BafNode& at, std::string_view name,
                          std::int32_t count);
  void fill(ScriptRecordKind kind, const BafNode& at, const Signature& signature,
            std::int32_t first_argument, std::int32_t count, const Slots& slots);

  ScriptNumber number_argument(const BafNode& node, const Parameter& parameter,
                               const Signature& signature);
  ScriptNumber symbol_value(const BafNode& node, std::string_view ids_file,
                            ParameterName parameter);
  ScriptNumber text_number(const BafNode& node, const TlkString& text);
  std::string string_argument(const BafNode& node, ParameterName parameter);
  ScriptPoint point_argument(const BafNode& node, ParameterName parameter);
  // Fills `object`, which is empty.
  void object_argument(const BafNode& node, ParameterName parameter, ScriptObject& object);
  ScriptNumber object_identifier(const BafNode& node, ParameterName parameter);
  void object_fields(const BafNode& bracket, ScriptObject& object, ParameterName parameter);
  void object_rectangle(const BafNode& bracket, ScriptObject& object);
  void check_storable(const BafNode& node, std::string_view text);

  const BafNode& node(std::int32_t index) const { return block_->nodes[index]; }
  // The library's file, remembered by where its name is stored: the names come from the
  // signatures and the object layout, which stay put while a file is compiled.
  const IdsFile* ids_file(std::string_view name);

  ScriptContext& context_;
  const ObjectLayout& layout_;
  const std::string& file_name_;
  // Set at the start of compile and read by node(), so an index has a meaning only for the block
  // being compiled.
  const BafBlock* block_ = nullptr;
  // Records with every slot unused, as each trigger and action starts.
  TriggerRecord blank_trigger_;
  ActionRecord blank_action_;
  std::vector<std::pair<std::string_view, const IdsFile*>> files_seen_;
  int errors_ = 0;
  std::exception_ptr first_error_;
};

// Runs one trigger or action and turns its CallFailed into a count, so that the next one is still
// compiled. Other exceptions pass through and end the compilation.
template <typename Step>
void BlockCompiler::guarded(Step&& step) {
  try {
    step();
  } catch (const CallFailed&) {
    ++errors_;
  }
}

// Prints at once but records only the first failure, so later ones are seen in the output alone.
// `searched` names the IDS file that was looked in, without its extension.
void BlockCompiler::fail(const BafNode& at, const std::string& text, std::string_view searched) {
  log_and_print("ERROR: [%s] line %d: %s\n", file_name_, at.place.line, text);
  const std::string near(at.kind == BafNodeKind::Bracket ? std::string_view("[") : at.text);
  if (searched.empty())
    log_and_print("\tat column %d-%d, near [%s]\n", at.place.first_column, at.place.last_column,
                  near);
  else
    log_and_print("\tat column %d-%d, near [%s], searched %s.IDS\n", at.place.first_column,
                  at.place.last_column, near, std::string(searched));
  if (!first_error_) first_error_ = std::make_exception_ptr(Failure(text));
  throw CallFailed{};
}

void BlockCompiler::warn(int line, const std::string& text) const {
  log_and_print("WARNING: [%s] line %d: %s\n", file_name_, line, text);
}

const SignatureTable& BlockCompiler::signatures(ScriptRecordKind kind, const BafNode& at,
                                                std::string_view name) {
  // A missing table ends the whole compilation: the CallFailed is caught before guarded can count
  // it and go on. What is thrown instead is the first error recorded, which may come from an
  // earlier call.
  const SignatureTable* table = context_.ids.signatures(kind);
  if (table == nullptr) {
    // No call of this kind can be compiled: one message is enough.
    const std::string_view file = IdsLibrary::signature_file(kind);
    try {
      fail(at, fmt::sprintf("%s.IDS not found for [%s]", std::string(file), std::string(name)),
           file);
    } catch (const CallFailed&) {
      rethrow_first();
    }
  }
  return *table;
}

// A name with no fitting signature has two causes, told apart by known_name: the name exists but
// takes fewer arguments, or it is unknown. Giving fewer arguments than the signature has is only a
// warning, and fill leaves the rest at their defaults.
const Signature& BlockCompiler::choose(ScriptRecordKind kind, const BafNode& at,
                                       std::string_view name, std::int32_t count) {
  const SignatureTable& table = signatures(kind, at, name);
  const Signature* signature = table.choose(name, static_cast<std::size_t>(count));
  if (signature == nullptr) {
    if (table.known_name(name))
      fail(at, fmt::sprintf("too many arguments for %s", std::string(name)));
    const char* what =
        kind == ScriptRecordKind::Trigger ? "unknown trigger [%s]" : "unknown action [%s]";
    fail(at, fmt::sprintf(what, std::string(name)), IdsLibrary::signature_file(kind));
  }
  if (!signature->unusable.empty())
    fail(at, fmt::sprintf("%s cannot be compiled: %s", std::string(signature->text),
                          signature->unusable));
  if (static_cast<std::size_t>(count) < signature->parameters.size())
    warn(at.place.line, fmt::sprintf("%s has %d arguments, %s takes %d: the others are defaults",
                                     std::string(name), count, std::string(signature->text),
                                     signature->parameters.size()));
  return *signature;
}

// A BAF string between tildes may hold a double quote, as ~b"~ does, but the compiled form cannot
// mark one inside a string, so it has to be refused before it is stored.
void BlockCompiler::check_storable(const BafNode& node, std::string_view text) {
  if (text.find('"') != std::string_view::npos || text.find('\n') != std::string_view::npos)
    fail(node, fmt::sprintf("string [%s] cannot be stored: it holds a double quote or a line break",
                            std::string(text)));
}

// Compares address and length, not characters, so `name` must not be a temporary: its memory could
// later hold another name and match the wrong file. The same name at a second address just gets a
// second entry. A file that was not found is remembered too, as null.
const IdsFile* BlockCompiler::ids_file(std::string_view name) {
  for (const auto& [seen, file] : files_seen_)
    if (seen.data() == name.data() && seen.size() == name.size()) return file;
  const IdsFile* file = context_.ids.file(name);
  files_seen_.emplace_back(name, file);
  return file;
}

ScriptNumber BlockCompiler::symbol_value(const BafNode& node, std::string_view ids_file,
                                         ParameterName parameter) {
  const std::string word(node.text);
  // The parameter hides the method of the same name, hence `this->`.
  const IdsFile* ids = this->ids_file(ids_file);
  if (ids == nullptr)
    fail(node, fmt::sprintf("%s.IDS not found for [%s]", std::string(ids_file), word), ids_file);
  std::optional<std::int32_t> value = ids->value_of(node.text);
  if (!value)
    fail(node,
         fmt::sprintf("[%s] is not in %s.IDS (parameter %s of %s)", word, std::string(ids_file),
                      std::string(parameter.label), std::string(parameter.signature)),
         ids_file);
  return *value;
}

ScriptNumber BlockCompiler::text_number(const BafNode& node, const TlkString& text) {
  if (!context_.texts.string_number) fail(node, "texts cannot be given string numbers here");
  try {
    return context_.texts.string_number(text);
  } catch (const Error&) {
    // An unbound @N: its own message has been printed.
    if (!first_error_) first_error_ = std::current_exception();
    throw CallFailed{};
  }
}

// An integer or a `#n` reference goes in as it is, so #-2 gives -2. A word is looked up in the
// parameter's own IDS file, while a string or `@n` is a text that text_number exchanges for a
// string number.
ScriptNumber BlockCompiler::number_argument(const BafNode& node, const Parameter& parameter,
                                            const Signature& signature) {
  const ParameterName name{parameter.label, signature.text};
  switch (node.kind) {
    case BafNodeKind::Integer:
    case BafNodeKind::StringRef:
      return node.number;
    case BafNodeKind::Word:
      if (parameter.ids_file.empty())
        fail(node, fmt::sprintf("symbol [%s] given for parameter %s, which has no IDS file",
                                std::string(node.text), std::string(parameter.label)));
      return symbol_value(node, parameter.ids_file, name);
    case BafNodeKind::String:
      return text_number(node, LocalString(node.text, ""));
    case BafNodeKind::TransRef:
      // Checked before the cast to 32 bits, which would change a larger number.
      if (node.number > INT32_MAX) fail(node, "translation number out of range");
      return text_number(node, TransString{static_cast<std::int32_t>(node.number)});
    default:
      fail(node, fmt::sprintf("parameter %s of %s takes a number", std::string(parameter.label),
                              std::string(signature.text)));
  }
}

std::string BlockCompiler::string_argument(const BafNode& node, ParameterName parameter) {
  std::string text;
  if (node.kind == BafNodeKind::String) {
    text = node.text;
  } else if (node.kind == BafNodeKind::TransRef && context_.texts.translation &&
             node.number <= INT32_MAX) {
    try {
      text = context_.texts.translation(static_cast<std::int32_t>(node.number));
    } catch (const Error&) {
      if (!first_error_) first_error_ = std::current_exception();
      throw CallFailed{};
    }
  } else {
    fail(node, fmt::sprintf("parameter %s of %s takes a string", std::string(parameter.label),
                            std::string(parameter.signature)));
  }
  // A translated text can hold quotes or line breaks as well, so the check comes after `@n` is
  // resolved.
  check_storable(node, text);
  return text;
}

ScriptPoint BlockCompiler::point_argument(const BafNode& bracket, ParameterName parameter) {
  // Two children are required before `x.next` is followed, since only then does it name a node. A
  // point is written [500.600] here, with a dot, while the compiled form has a comma.
  if (bracket.kind == BafNodeKind::Bracket && bracket.children == 2) {
    const BafNode& x = node(bracket.first_child);
    const BafNode& y = node(x.next);
    if (x.kind == BafNodeKind::Integer && y.kind == BafNodeKind::Integer)
      return {x.number, y.number};
  }
  fail(bracket, fmt::sprintf("parameter %s of %s takes a point [x.y]", std::string(parameter.label),
                             std::string(parameter.signature)));
}

// A function of OBJECT.IDS (or a number standing for one).
ScriptNumber BlockCompiler::object_identifier(const BafNode& at, ParameterName parameter) {
  if (at.kind == BafNodeKind::Integer) return at.number;
  // The name of a call can be a number as well; it is then the identifier itself and OBJECT.IDS is
  // not needed.
  if (std::optional<std::int64_t> number = baf_number(at.text)) return *number;
  return symbol_value(at, "OBJECT", parameter);
}

// Written and compiled order can differ: for the i-th atom, text_order gives the index of the
// field it fills, and field_files the IDS file for that field. [ENEMY.0.-1] sets the fields
// text_order[0] to text_order[2], and the others stay 0. The check on the count keeps that index
// within text_order.
void BlockCompiler::object_fields(const BafNode& bracket, ScriptObject& object,
                                  ParameterName parameter) {
  if (static_cast<std::size_t>(bracket.children) > layout_.text_order.size())
    fail(bracket, fmt::sprintf("[...] holds %d fields; this game's objects have %d",
                               bracket.children, layout_.text_order.size()));
  std::size_t i = 0;
  for (std::int32_t at = bracket.first_child; at >= 0; at = node(at).next, ++i) {
    const BafNode& atom = node(at);
    const std::size_t field = layout_.text_order[i];
    if (atom.kind == BafNodeKind::Integer) {
      object.fields[field] = atom.number;
      continue;
    }
    const std::string_view file = layout_.field_files[field];
    const IdsFile* ids = ids_file(file);
    if (std::optional<std::int32_t> value = ids ? ids->value_of(atom.text) : std::nullopt) {
      object.fields[field] = *value;
    } else if (equal_upper(atom.text, "ANYONE")) {
      // ANYONE is every object, whether or not the game's EA.IDS lists it.
      object.fields[field] = 0;
    } else {
      // The lookup is repeated for its message: it fails again, and tells a missing file from a
      // missing symbol.
      object.fields[field] = symbol_value(atom, file, parameter);
    }
  }
}

// has_rectangle is not set here, because the object started from empty_object, which took it from
// the same layout flag that is checked first.
void BlockCompiler::object_rectangle(const BafNode& bracket, ScriptObject& object) {
  if (!layout_.rectangle) fail(bracket, "this game's objects have no rectangle");
  std::array<ScriptNumber, 4> corners{};
  std::size_t i = 0;
  for (std::int32_t at = bracket.first_child; at >= 0; at = node(at).next, ++i) {
    if (i == 4 || node(at).kind != BafNodeKind::Integer) break;
    corners[i] = node(at).number;
  }
  // Both tests are needed. With five numbers the loop leaves i at 4 and only the child count
  // tells; with [1.2.X.4] the count is 4 but i stops at 2.
  if (i != 4 || bracket.children != 4)
    fail(bracket, "a rectangle is four numbers [left.top.right.bottom]");
  object.rectangle = {corners[0], corners[1], corners[2], corners[3]};
}

// Unwraps nested functions from the outside in, then numbers them from the inside out.
// F(G(Myself)) collects F and G around the core Myself, and the identifiers become Myself, G, F,
// 0, 0. A bracket or a string as the core takes no identifier, so in NearestEnemyOf([ENEMY.0.-1])
// the function is the first one. A call without arguments ends the unwrapping and is itself the
// core.
void BlockCompiler::object_argument(const BafNode& argument, ParameterName parameter,
                                    ScriptObject& object) {
  // The functions from the outermost in, then what they apply to.
  std::array<const BafNode*, k_object_identifiers + 1> functions{};
  std::size_t function_count = 0;
  const BafNode* core = &argument;
  while (core->kind == BafNodeKind::Call && core->children > 0) {
    if (core->children > 1)
      fail(*core, fmt::sprintf("object function %s takes one object", std::string(core->text)));
    // Guards the array, which has one place more than an object has identifiers; the real limit is
    // checked on the sum further down.
    if (function_count == functions.size()) fail(argument, "objects nest deeper than 5");
    functions[function_count++] = core;
    core = &node(core->first_child);
    if (core->rectangle >= 0)
      fail(node(core->rectangle), "a rectangle goes after the whole object");
  }
  std::array<ScriptNumber, k_object_identifiers + 1> identifiers{};
  std::size_t count = 0;
  switch (core->kind) {
    case BafNodeKind::Word:
      identifiers[count++] = symbol_value(*core, "OBJECT", parameter);
      break;
    case BafNodeKind::Integer:
    case BafNodeKind::Call:
      identifiers[count++] = object_identifier(*core, parameter);
      break;
    case BafNodeKind::String:
      check_storable(*core, core->text);
      object.name = core->text;
      break;
    case BafNodeKind::Bracket:
      object_fields(*core, object, parameter);
      break;
    default:
      fail(*core, fmt::sprintf("parameter %s of %s takes an object", std::string(parameter.label),
                               std::string(parameter.signature)));
  }
  // A word, a number or a call as the core uses one of the five identifiers and leaves four for
  // functions; a bracket or a string leaves all five. Checking before the loop keeps `count`
  // within the array.
  if (count + function_count > k_object_identifiers) fail(argument, "objects nest deeper than 5");
  // The innermost function is the first identifier after the object it applies to.
  while (function_count > 0)
    identifiers[count++] = object_identifier(*functions[--function_count], parameter);
  for (std::size_t i = 0; i < k_object_identifiers; ++i) object.identifiers[i] = identifiers[i];
  if (argument.rectangle >= 0) object_rectangle(node(argument.rectangle), object);
}

// Walks the signature's parameters and the linked arguments side by side. Integers and objects
// take their slots in order of appearance, and one that is left out still uses its slot up. A
// missing integer is stored as 0; a missing string, object or point keeps the value of the blank
// record.
void BlockCompiler::fill(ScriptRecordKind kind, const BafNode& at, const Signature& signature,
                         std::int32_t first_argument, std::int32_t count, const Slots& slots) {
  std::size_t next_integer = 0;
  std::size_t next_object = 0;
  std::int32_t argument = first_argument;
  for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
    const Parameter& parameter = signature.parameters[i];
    const ParameterName name{parameter.label, signature.text};
    // `count` decides here, not the end of the list: for the object of a TriggerOverride only the
    // first of two linked arguments may be read.
    const BafNode* given = i < static_cast<std::size_t>(count) ? &node(argument) : nullptr;
    if (given != nullptr) argument = given->next;
    if (given != nullptr && given->rectangle >= 0 && parameter.type != ParameterType::Object)
      fail(node(given->rectangle), "a rectangle follows only an object");
    const BafNode& place = given != nullptr ? *given : at;
    switch (parameter.type) {
      case ParameterType::Integer:
        *slots.integers[next_integer++] = given ? number_argument(*given, parameter, signature) : 0;
        break;
      case ParameterType::String:
        if (given != nullptr) {
          // A packed pair's scope goes before its name, whichever is written first.
          std::string& stored = *slots.strings[parameter.string_slot];
          const std::string text = string_argument(*given, name);
          // The name xy_met and the scope GLOBAL become GLOBALxy_met in either order: the scope is
          // inserted at 0 and the name after whatever is stored already.
          const bool scope = parameter.paired && parameter.scope;
          if (scope && text.size() != k_scope_length)
            warn(given->place.line,
                 fmt::sprintf("scope [%s] of %s is not %d characters long; joined as written",
                              text, std::string(signature.name), k_scope_length));
          stored.insert(scope ? 0 : stored.size(), text);
        }
        break;
      case ParameterType::Object:
        if (given != nullptr) object_argument(*given, name, *slots.objects[next_object]);
        ++next_object;
        break;
      case ParameterType::Point:
        // Checked even when the argument is left out, since the compiled trigger has no place for
        // a point in such a layout.
        if (kind == ScriptRecordKind::Trigger && !layout_.trigger_point)
          fail(place, fmt::sprintf("parameter %s of %s is a point, which this game's triggers "
                                   "cannot hold",
                                   std::string(parameter.label), std::string(signature.text)));
        if (given != nullptr) *slots.point = point_argument(*given, name);
        break;
      case ParameterType::Action:
        fail(place, fmt::sprintf("only ActionOverride takes an action (parameter %s of %s)",
                                 std::string(parameter.label), std::string(signature.text)));
    }
  }
}

// `at` serves the messages and `name` the lookup; they differ for a TriggerOverride, whose first
// half is compiled under another name. A trigger has a single object, so the second object slot is
// null.
void BlockCompiler::compile_trigger_call(const BafNode& at, std::string_view name,
                                         std::int32_t first_argument, std::int32_t count,
                                         ScriptNumber flags, TriggerRecord& record) {
  const Signature& signature = choose(ScriptRecordKind::Trigger, at, name, count);
  record.id = signature.value;
  record.flags = flags;
  fill(ScriptRecordKind::Trigger, at, signature, first_argument, count,
       Slots{{&record.i0, &record.i1, &record.i2},
             {&record.s0, &record.s1},
             {&record.object, nullptr},
             &record.point});
}

// A call that fails leaves its record half filled; the block is then not written.
void BlockCompiler::compile_trigger(const BafTrigger& trigger, std::vector<TriggerRecord>& out) {
  const BafNode& call = node(trigger.call);
  if (!equal_upper(call.text, k_trigger_override)) {
    compile_trigger_call(call, call.text, call.first_child, call.children, trigger.flags,
                         out.emplace_back(blank_trigger_));
    return;
  }
  // TriggerOverride(object, trigger) is the trigger that sets the object of the next one,
  // then that one, which the negation applies to.
  const BafNode* inner = call.children == 2 ? &node(node(call.first_child).next) : nullptr;
  if (inner == nullptr || inner->kind != BafNodeKind::Call)
    fail(inner != nullptr ? *inner : call, "TriggerOverride takes an object and a trigger");
  // With `!TriggerOverride(Myself,See(X))` this gives NextTriggerObject(Myself) with flags 0, then
  // See(X) with flags 1. The count of 1 keeps the inner trigger from being read as an argument.
  // Each record is filled before the next emplace_back, which may move the earlier ones and leave
  // a reference dangling.
  compile_trigger_call(call, k_next_trigger_object, call.first_child, 1, 0,
                       out.emplace_back(blank_trigger_));
  compile_trigger_call(*inner, inner->text, inner->first_child, inner->children, trigger.flags,
                       out.emplace_back(blank_trigger_));
}

// Only objects 1 and 2 are offered to fill; object 0 stays blank unless compile_action puts an
// actor there.
void BlockCompiler::compile_action_call(const BafNode& call, ActionRecord& record) {
  const Signature& signature = choose(ScriptRecordKind::Action, call, call.text, call.children);
  record.id = signature.value;
  fill(ScriptRecordKind::Action, call, signature, call.first_child, call.children,
       Slots{{&record.i0, &record.i1, &record.i2},
             {&record.s0, &record.s1},
             {&record.objects[1], &record.objects[2]},
             &record.point});
}

void BlockCompiler::compile_action(std::int32_t index, std::vector<ActionRecord>& out) {
  const BafNode& call = node(index);
  ActionRecord& record = out.emplace_back(blank_action_);
  if (!equal_upper(call.text, k_action_override)) {
    compile_action_call(call, record);
    return;
  }
  // The inner action, with the actor in its object 0.
  const BafNode* actor = call.children == 2 ? &node(call.first_child) : nullptr;
  const BafNode* inner = actor != nullptr ? &node(actor->next) : nullptr;
  if (inner == nullptr || inner->kind != BafNodeKind::Call)
    fail(inner != nullptr ? *inner : call, "ActionOverride takes an actor and an action");
  if (equal_upper(inner->text, k_action_override))
    fail(*inner, "ActionOverride cannot hold another ActionOverride");
  // Nothing is added to `out` in between, so `record` is still valid for the actor. The actor does
  // not pass through fill, so its parameter name for messages is given by hand.
  compile_action_call(*inner, record);
  object_argument(*actor, {"Actor", k_action_override_signature}, record.objects[0]);
}

// Warns when an OR asks for more triggers than are left in the block. With OR(3) second of four
// triggers, `following` is 4 - 1 - 1 = 2, so it warns. The count is of triggers as written: a
// TriggerOverride is one, though it compiles to two, and a trigger that failed still counts. A
// count that is not a plain integer is passed over.
void BlockCompiler::check_or_counts(const BafBlock& block) {
  for (std::size_t i = 0; i < block.triggers.size(); ++i) {
    const BafNode& call = node(block.triggers[i].call);
    if (!equal_upper(call.text, "OR") || call.children != 1) continue;
    const BafNode& count = node(call.first_child);
    const std::size_t following = block.triggers.size() - i - 1;
    if (count.kind == BafNodeKind::Integer && count.number > static_cast<ScriptNumber>(following))
      warn(call.place.line,
           fmt::sprintf("OR(%d) is followed by %d triggers", count.number, following));
  }
}

// Each trigger and action is guarded on its own, so a block with errors still yields a record,
// with some entries half filled; the caller has to look at errors() before writing it. `record` is
// cleared first and can be reused from block to block.
void BlockCompiler::compile(const BafBlock& block, BlockRecord& record) {
  block_ = &block;
  record.triggers.clear();
  record.responses.clear();
  for (const BafTrigger& trigger : block.triggers)
    guarded([&] { compile_trigger(trigger, record.triggers); });
  check_or_counts(block);
  for (const BafResponse& response : block.responses) {
    ResponseRecord& compiled = record.responses.emplace_back();
    compiled.weight = response.weight;
    if (response.weight > 255)
      warn(response.place.line, fmt::sprintf("response weight %d is above 255", response.weight));
    for (std::int32_t i = 0; i < response.action_count; ++i)
      guarded([&] { compile_action(block.actions[response.first_action + i], compiled.actions); });
  }
}

}  // namespace

// Pieces reach `out` while later blocks are still unread, so when this throws, `out` may already
// have received the start of a script. A syntax error ends the work at once, while errors in calls
// are held back until the last block has been compiled. Returns the number of blocks.
std::size_t compile_baf(ScriptContext& context, const std::string& file_name, std::string_view text,
                        const ScriptOutput& out) {
  BafParser parser(file_name, text);
  BlockCompiler compiler(context, file_name);
  std::string buffer(k_script_frame);
  BafBlock block;
  BlockRecord record;
  std::size_t blocks = 0;
  while (parser.next_block(block)) {
    compiler.compile(block, record);
    ++blocks;
    // From the first error on, the remaining blocks are compiled only for their messages.
    if (compiler.errors() > 0) continue;
    write_block(buffer, record, context.format);
    // Pieces are cut between blocks, so one can be longer than k_flush_size by up to the last
    // block written.
    if (buffer.size() >= k_flush_size) {
      out(buffer);
      buffer.clear();
    }
  }
  if (compiler.errors() > 0) compiler.rethrow_first();
  // The closing frame is added and handed on even if there were no blocks, which gives "SC", "SC".
  buffer += k_script_frame;
  out(buffer);
  return blocks;
}

std::string compile_baf_text(ScriptContext& context, const std::string& file_name,
                             std::string_view text) {
  std::string bytes;
  // The pieces are views of a buffer that is cleared after each call, so they are copied here. If
  // compiling throws, the bytes gathered so far are dropped.
  compile_baf(context, file_name, text, [&bytes](std::string_view piece) { bytes += piece; });
  return bytes;
}

}  // namespace tazel
