/*
 * Carries out the built-in effect and ability functions on the bytes of an item, spell, creature
 * or effect-bearing file. run_effect_function evaluates the call's arguments, and
 * apply_effect_function works on a copy of the bytes: it reads their layout, checks the file kind
 * and hands over to the routine for the function. Fields are altered in place, while insertions
 * and deletions rebuild a whole effect list. Rebuilding moves offsets, so the routines go on with
 * the layout that replace_list returns. The result is the number of records or lists changed, and
 * zero leads to a note unless silent is set.
 */
#include "install/effect_functions.h"

#include <fmt/printf.h>

#include <array>
#include <utility>
#include <vector>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "game/ability_layout.h"

namespace tazel {
namespace {

struct FunctionName {
  std::string_view name;
  EffectFunction function;
};

// Read in both directions: from name to function when a call is recognised, with exact letter
// case, and back again for messages. A new function needs a row here and a larger array size, as
// well as its case in apply_to.
constexpr std::array<FunctionName, 10> k_functions{{
    {"ALTER_EFFECT", EffectFunction::AlterEffect},
    {"DELETE_EFFECT", EffectFunction::DeleteEffect},
    {"CLONE_EFFECT", EffectFunction::CloneEffect},
    {"ADD_SPELL_EFFECT", EffectFunction::AddSpellEffect},
    {"ADD_ITEM_EFFECT", EffectFunction::AddItemEffect},
    {"ADD_ITEM_EQEFFECT", EffectFunction::AddItemEqeffect},
    {"ADD_CRE_EFFECT", EffectFunction::AddCreEffect},
    {"ALTER_SPELL_HEADER", EffectFunction::AlterSpellHeader},
    {"ALTER_ITEM_HEADER", EffectFunction::AlterItemHeader},
    {"DELETE_SPELL_EFFECT", EffectFunction::DeleteSpellEffect},
}};

std::string_view name_of(EffectFunction function) {
  for (const FunctionName& entry : k_functions)
    if (entry.function == function) return entry.name;
  return {};
}

// The failure of one call: the function, the file, the reason.
class CallFailure {
 public:
  // The file name is kept as a view, so the string behind it must outlive this object.
  CallFailure(EffectFunction function, std::string_view file) : function_(function), file_(file) {}
  // layout_of, replace_list and insert_position end in a call to fail without returning a value,
  // which is valid because fail does not return.
  [[noreturn]] void fail(const std::string& reason) const { throw Failure(message(reason)); }
  // The same for a failure of the file's layout, which stays the cause.
  [[noreturn]] void fail(const Failure& cause) const {
    throw Failure(message(cause.message()), cause);
  }

 private:
  std::string message(const std::string& reason) const {
    return fmt::sprintf("%s cannot patch %s: %s", name_of(function_), file_, reason);
  }

  EffectFunction function_;
  std::string_view file_;
};

// The parameters of a call; "not given" as this module's header says.
class Parameters {
 public:
  // Both arguments are kept by reference and must outlive this object.
  Parameters(const EffectArguments& arguments, const CallFailure& failure)
      : arguments_(arguments), failure_(failure) {}

  std::optional<std::int64_t> integer(std::string_view name) const {
    const auto found = arguments_.find(name);
    if (found == arguments_.end()) return std::nullopt;
    // Text that reads as an integer is accepted; other text fails, naming the parameter.
    const std::optional<std::int64_t> value = found->second.integer();
    if (!value)
      failure_.fail(fmt::sprintf("the parameter %s is %s, not an integer", std::string(name),
                                 found->second.text()));
    // A value of -1 counts as not given: header = -1 leaves the choice of abilities open, and a
    // field given as -1 keeps its old value or its default.
    if (*value == -1) return std::nullopt;
    return value;
  }
  std::optional<std::string> text(std::string_view name) const {
    const auto found = arguments_.find(name);
    if (found == arguments_.end()) return std::nullopt;
    std::string value = found->second.text();
    // Empty text counts as not given, so a text field cannot be cleared through a parameter.
    if (value.empty()) return std::nullopt;
    return value;
  }
  // A flag that holds unless given as 0.
  bool unless_zero(std::string_view name) const { return integer(name).value_or(1) != 0; }
  // Here a missing parameter, or -1, counts as 0, the reverse of unless_zero.
  bool given_nonzero(std::string_view name) const { return integer(name).value_or(0) != 0; }
  const CallFailure& failure() const { return failure_; }

 private:
  const EffectArguments& arguments_;
  const CallFailure& failure_;
};

// The values given for the fields of a record, by field, each named `prefix` + field name.
struct FieldValues {
  // The pointers lead into the field table passed to given_fields, which must outlive these
  // values.
  std::vector<std::pair<const RecordField*, std::int64_t>> integers;
  std::vector<std::pair<const RecordField*, std::string>> texts;
};

FieldValues given_fields(const Parameters& parameters, std::span<const RecordField> fields,
                         std::string_view prefix) {
  FieldValues values;
  for (const RecordField& field : fields) {
    // With the prefix "match_" the field opcode is read from the parameter match_opcode; with an
    // empty prefix it is read from opcode. So one call can give both the value to look for and the
    // new one.
    const std::string name = std::string(prefix) + std::string(field.name);
    if (field.text) {
      if (std::optional<std::string> text = parameters.text(name)) {
        // A text that is too long fails instead of being cut; one that fills the field exactly is
        // allowed.
        if (text->size() > field.width)
          parameters.failure().fail(
              fmt::sprintf("the %s %s is longer than %d bytes", name, *text, field.width));
        values.texts.emplace_back(&field, std::move(*text));
      }
    } else if (std::optional<std::int64_t> value = parameters.integer(name)) {
      values.integers.emplace_back(&field, *value);
    }
  }
  return values;
}

std::uint32_t field_mask(const RecordField& field) {
  // A width of 1 gives 0xFF and a width of 2 gives 0xFFFF. Four bytes are handled apart because
  // shifting a 32-bit value by 32 is undefined.
  return field.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * field.width)) - 1;
}

// Each given field must agree. With no fields given every record matches, which is how a call
// without match_ parameters reaches all effects of the chosen lists.
bool fields_match(std::string_view record, const FieldValues& wanted) {
  for (const auto& [field, value] : wanted.integers)
    if (read_record_integer(record, *field) !=
        (static_cast<std::uint32_t>(value) & field_mask(*field)))
      return false;
  for (const auto& [field, text] : wanted.texts)
    if (to_upper(read_record_text(record, *field)) != to_upper(text)) return false;
  return true;
}

// Fields without a value keep their bytes. The pointer must be at the start of a complete record.
void write_fields(char* record, const FieldValues& values) {
  for (const auto& [field, value] : values.integers) write_record_integer(record, *field, value);
  for (const auto& [field, text] : values.texts) write_record_text(record, *field, text);
}

// Which lists a call looks at: the global one, and which abilities.
enum class HeaderCount { FromZero, FromOne };

// The defaults choose no list. When header and header_type are both given, an ability must satisfy
// both.
struct ListChoice {
  bool globals = false;
  bool abilities = false;
  std::optional<std::int64_t> header;  // counted as `count` says; none: every ability
  std::optional<std::int64_t> header_type;
};

ListChoice ability_choice(const Parameters& parameters, HeaderCount count) {
  ListChoice choice;
  choice.abilities = true;
  choice.header = parameters.integer("header");
  if (count == HeaderCount::FromOne) {
    // Counted from one, header 1 becomes index 0, while 0 or a negative number removes the filter.
    // Counted from zero, 0 is the first ability and a negative number other than -1 matches none.
    if (choice.header && *choice.header <= 0) choice.header.reset();
    if (choice.header) --*choice.header;
  }
  choice.header_type = parameters.integer("header_type");
  return choice;
}

bool ability_chosen(std::string_view bytes, const EffectLayout& layout, std::size_t ability,
                    const ListChoice& choice) {
  if (!choice.abilities) return false;
  if (choice.header && *choice.header != static_cast<std::int64_t>(ability)) return false;
  // The type is the first byte of the ability's record. The given value is cut to a byte, so 259
  // would match type 3.
  if (choice.header_type && read_uint8(bytes, layout.ability_offset(ability)) !=
                                (static_cast<std::uint32_t>(*choice.header_type) & 0xFF))
    return false;
  return true;
}

bool list_chosen(std::string_view bytes, const EffectLayout& layout, const EffectList& list,
                 const ListChoice& choice) {
  // A list without an ability is a global one; header and header_type do not apply to it.
  if (!list.ability) return choice.globals;
  return ability_chosen(bytes, layout, *list.ability, choice);
}

// The remaining matches multi_match allows.
class MatchBudget {
 public:
  // A budget made without parameters has no limit.
  MatchBudget() = default;
  explicit MatchBudget(const Parameters& parameters) {
    const std::optional<std::int64_t> limit = parameters.integer("multi_match");
    // Zero or a negative multi_match means no limit, the same as leaving it out.
    if (limit && *limit >= 1) {
      limited_ = true;
      left_ = *limit;
    }
  }
  // Uses up one match when it returns true, so it must be called after the record is known to
  // match. With multi_match 2 the first two calls return true and later ones false.
  bool take() {
    if (!limited_) return true;
    if (left_ == 0) return false;
    --left_;
    return true;
  }

 private:
  bool limited_ = false;
  std::int64_t left_ = 0;
};

EffectLayout layout_of(std::string_view bytes, const CallFailure& failure) {
  try {
    return read_effect_layout(bytes);
  } catch (const Failure& error) {
    failure.fail(error);
  }
}

// Reads the layout and refuses a file of the wrong kind before a routine touches the bytes.
EffectLayout checked_layout(std::string_view bytes, EffectFunction function,
                            const CallFailure& failure) {
  EffectLayout layout = layout_of(bytes, failure);
  auto require = [&](EffectFileKind kind, const char* what) {
    if (layout.kind != kind) failure.fail(fmt::sprintf("it is no %s file", what));
  };
  switch (function) {
    case EffectFunction::AddItemEffect:
    case EffectFunction::AddItemEqeffect:
    case EffectFunction::AlterItemHeader:
      require(EffectFileKind::Item, "item");
      break;
    case EffectFunction::AddSpellEffect:
    case EffectFunction::AlterSpellHeader:
    case EffectFunction::DeleteSpellEffect:
      require(EffectFileKind::Spell, "spell");
      break;
    case EffectFunction::AddCreEffect:
      require(EffectFileKind::Creature, "creature");
      break;
    // ALTER_EFFECT, DELETE_EFFECT and CLONE_EFFECT work on whatever kind of file the layout could
    // be read from.
    default:
      break;
  }
  return layout;
}

// After this call the offsets in the old layout may no longer fit the bytes; the caller must go on
// with the returned one.
EffectLayout replace_list(std::string& bytes, const EffectLayout& layout, std::size_t list,
                          std::string_view records, const CallFailure& failure) {
  try {
    return replace_list_records(bytes, layout, list, records);
  } catch (const Failure& error) {
    failure.fail(error);
  }
}

// Returns a copy, so the records can be edited apart from the bytes they came from.
std::string list_records(std::string_view bytes, const EffectLayout& layout,
                         const EffectList& list) {
  return std::string(
      bytes.substr(layout.effect_offset(list.first), list.count * layout.record_size()));
}

// What ALTER_EFFECT, DELETE_EFFECT and CLONE_EFFECT look at and match.
struct EffectSearch {
  ListChoice choice;
  FieldValues wanted;
};

EffectSearch effect_search(const Parameters& parameters, const EffectLayout& layout) {
  EffectSearch search;
  // These three functions count header from zero, unlike the ones that add effects or alter
  // abilities.
  search.choice = ability_choice(parameters, HeaderCount::FromZero);
  // Global effects and ability effects are both searched unless the matching flag is 0. The second
  // line replaces the value that ability_choice has set.
  search.choice.globals = parameters.unless_zero("check_globals");
  search.choice.abilities = parameters.unless_zero("check_headers");
  search.wanted = given_fields(parameters, effect_fields(layout.form), "match_");
  return search;
}

// Records keep their size and place here, so one layout serves the whole loop.
std::size_t alter_effects(std::string& bytes, EffectLayout layout, const Parameters& parameters) {
  const EffectSearch search = effect_search(parameters, layout);
  const FieldValues values = given_fields(parameters, effect_fields(layout.form), "");
  MatchBudget budget(parameters);
  std::size_t altered = 0;
  for (const EffectList& list : layout.lists) {
    if (!list_chosen(bytes, layout, list, search.choice)) continue;
    for (std::size_t index = list.first; index < list.first + list.count; ++index) {
      if (!fields_match(effect_record(bytes, layout, index), search.wanted)) continue;
      // The budget is shared by the lists, so once a match finds it spent there is nothing left to
      // do in later lists either.
      if (!budget.take()) return altered;
      write_fields(bytes.data() + layout.effect_offset(index), values);
      ++altered;
    }
  }
  return altered;
}

enum class Insert { Above, Below, First, Last };

Insert insert_position(const Parameters& parameters) {
  const std::optional<std::string> insert = parameters.text("insert");
  // Without the parameter a clone goes right after its original.
  if (!insert) return Insert::Below;
  const std::string word = to_upper(*insert);
  if (word == "ABOVE") return Insert::Above;
  if (word == "BELOW") return Insert::Below;
  if (word == "FIRST") return Insert::First;
  if (word == "LAST") return Insert::Last;
  parameters.failure().fail(fmt::sprintf("insert is %s, not above, below, first or last", *insert));
}

// Rewrites each chosen list that holds a match. `edit` gets each match (within the budget)
// and the list's new records so far, in three parts (before the first of the old records,
// among them, after the last), and appends what stands for the match; other records stay.
template <typename Edit>
std::size_t edit_matches(std::string& bytes, EffectLayout layout, const EffectSearch& search,
                         MatchBudget budget, const CallFailure& failure, Edit&& edit) {
  std::size_t edited = 0;
  for (std::size_t number = 0; number < layout.lists.size(); ++number) {
    // Copied, because `layout` is assigned anew further down while the loop goes on.
    const EffectList list = layout.lists[number];
    if (!list_chosen(bytes, layout, list, search.choice)) continue;
    std::string front, kept, back;
    std::size_t edited_here = 0;
    for (std::size_t index = list.first; index < list.first + list.count; ++index) {
      // The view points into `bytes`, which stay unchanged until this list has been read to its
      // end.
      const std::string_view record = effect_record(bytes, layout, index);
      // The match is tested first, so records that do not match use up none of the budget. Once it
      // is spent, further matches are kept like other records.
      if (fields_match(record, search.wanted) && budget.take()) {
        edit(record, front, kept, back);
        ++edited_here;
      } else {
        kept.append(record);
      }
    }
    // A list without an edit is not rebuilt, so its bytes stay as they are.
    if (edited_here == 0) continue;
    // For records A B C with B cloned to the front, front holds the clone and kept holds A B C,
    // giving clone A B C. The new layout is needed because the lists that follow may have moved.
    layout = replace_list(bytes, layout, number, front + kept + back, failure);
    edited += edited_here;
  }
  return edited;
}

std::size_t delete_effects(std::string& bytes, const EffectLayout& layout,
                           const Parameters& parameters) {
  // The empty edit appends nothing for a match, so the record is missing from the rebuilt list.
  return edit_matches(bytes, layout, effect_search(parameters, layout), MatchBudget(parameters),
                      parameters.failure(),
                      [](std::string_view, std::string&, std::string&, std::string&) {});
}

std::size_t clone_effects(std::string& bytes, const EffectLayout& layout,
                          const Parameters& parameters) {
  // Values and insert position are read before the search starts, so a bad parameter fails even
  // when no effect would match.
  const FieldValues values = given_fields(parameters, effect_fields(layout.form), "");
  const Insert insert = insert_position(parameters);
  return edit_matches(
      bytes, layout, effect_search(parameters, layout), MatchBudget(parameters),
      parameters.failure(),
      [&](std::string_view record, std::string& front, std::string& kept, std::string& back) {
        // The fields are written to a copy, leaving the original effect as it was. Clones are not
        // cloned again, since the loop runs over the old records.
        std::string copy(record);
        write_fields(copy.data(), values);
        switch (insert) {
          case Insert::Above:
            kept += copy;
            kept += record;
            break;
          case Insert::Below:
            kept += record;
            kept += copy;
            break;
          case Insert::First:
            // Clones of several matches gather in `front` in the order of their originals.
            front += copy;
            kept += record;
            break;
          case Insert::Last:
            kept += record;
            back += copy;
            break;
        }
      });
}

// A new effect for `function`: the given fields, the defaults for the others.
std::string new_effect(EffectFunction function, const EffectLayout& layout,
                       const Parameters& parameters) {
  const std::span<const RecordField> fields = effect_fields(layout.form);
  // An opcode of 0 is accepted; a missing one, or -1, fails.
  if (!parameters.integer("opcode")) parameters.failure().fail("no opcode was given");
  // Fields with neither a default nor a given value stay zero.
  std::string record(layout.record_size(), '\0');
  auto set_default = [&](std::string_view name, std::int64_t value) {
    // A name that this form of effect lacks is passed over, so the defaults can be set for either
    // form.
    for (const RecordField& field : fields)
      if (field.name == name) write_record_integer(record.data(), field, value);
  };
  set_default("probability1", 100);
  if (function == EffectFunction::AddItemEqeffect) {
    set_default("target", 1);
    set_default("timing", 2);
  } else if (function == EffectFunction::AddCreEffect) {
    set_default("target", 1);
    set_default("timing", 1);
  }
  // Written after the defaults so that given values win: probability1 = 50 replaces the 100 set
  // above.
  write_fields(record.data(), given_fields(parameters, fields, ""));
  return record;
}

// `record` put at insert_point of list `number`.
EffectLayout insert_into(std::string& bytes, const EffectLayout& layout, std::size_t number,
                         std::string_view record, const Parameters& parameters) {
  // The reference leads into `layout`, which the caller replaces only after this function has
  // returned.
  const EffectList& list = layout.lists[number];
  std::string records = list_records(bytes, layout, list);
  std::size_t position = list.count;
  const std::optional<std::int64_t> point = parameters.integer("insert_point");
  // In a list of 3 effects, insert_point 1 puts the record between the first and the second. A
  // point of 3 or more, a negative one or none at all appends it.
  if (point && *point >= 0 && static_cast<std::uint64_t>(*point) < list.count)
    position = static_cast<std::size_t>(*point);
  // The position counts records and is turned into a byte offset here.
  records.insert(position * layout.record_size(), record);
  return replace_list(bytes, layout, number, records, parameters.failure());
}

std::size_t add_ability_effects(std::string& bytes, EffectLayout layout, EffectFunction function,
                                const Parameters& parameters) {
  // The record is built once and the same bytes go into each chosen ability. This happens before
  // the choice, so a missing opcode fails even in a file without abilities.
  const std::string record = new_effect(function, layout, parameters);
  // The choice leaves globals false, so the global list gets no effect.
  const ListChoice choice = ability_choice(parameters, HeaderCount::FromOne);
  std::size_t added = 0;
  for (std::size_t number = 0; number < layout.lists.size(); ++number) {
    if (!list_chosen(bytes, layout, layout.lists[number], choice)) continue;
    // The next round needs the new offsets. The list number is carried over, which relies on the
    // lists keeping their order when one is replaced.
    layout = insert_into(bytes, layout, number, record, parameters);
    ++added;
  }
  return added;
}

std::size_t add_global_effect(std::string& bytes, const EffectLayout& layout,
                              EffectFunction function, const Parameters& parameters) {
  // The effect goes into list 0, so header and header_type have no influence. The new layout is
  // dropped because nothing else is changed afterwards.
  insert_into(bytes, layout, 0, new_effect(function, layout, parameters), parameters);
  return 1;
}

std::size_t alter_abilities(std::string& bytes, const EffectLayout& layout,
                            const Parameters& parameters) {
  const std::span<const RecordField> fields = ability_fields(layout.kind);
  const FieldValues values = given_fields(parameters, fields, "");
  // An ability can be matched by its icon alone, through match_icon; other match_ parameters are
  // not read. Without match_icon this stays empty and matches every ability.
  FieldValues wanted;
  for (const RecordField& field : fields)
    if (field.name == "icon")
      wanted = given_fields(parameters, std::span<const RecordField>(&field, 1), "match_");
  const ListChoice choice = ability_choice(parameters, HeaderCount::FromOne);
  std::size_t altered = 0;
  for (std::size_t ability = 0; ability < layout.ability_count; ++ability) {
    const std::size_t at = layout.ability_offset(ability);
    // Field offsets count from the start of the ability, so the comparison gets just that
    // ability's bytes. The match is made before the write, so match_icon refers to the old icon
    // even when icon gives a new one.
    if (!ability_chosen(bytes, layout, ability, choice) ||
        !fields_match(std::string_view(bytes).substr(at, layout.ability_size), wanted))
      continue;
    write_fields(bytes.data() + at, values);
    ++altered;
  }
  return altered;
}

std::size_t delete_spell_effects(std::string& bytes, const EffectLayout& layout,
                                 const Parameters& parameters) {
  EffectSearch search;
  search.choice = ability_choice(parameters, HeaderCount::FromOne);
  // The first field of the effect table is used as the opcode, so this line depends on the table's
  // order. Without opcode_to_delete nothing is required of an effect, and the chosen abilities
  // lose all of theirs.
  if (const std::optional<std::int64_t> opcode = parameters.integer("opcode_to_delete"))
    search.wanted.integers.emplace_back(&effect_fields(layout.form).front(), *opcode);
  // The default budget sets no limit, so multi_match has no effect here. Global effects stay, as
  // the choice does not include them.
  return edit_matches(bytes, layout, search, MatchBudget(), parameters.failure(),
                      [](std::string_view, std::string&, std::string&, std::string&) {});
}

std::size_t apply_to(std::string& bytes, EffectFunction function, const Parameters& parameters) {
  const EffectLayout layout = checked_layout(bytes, function, parameters.failure());
  switch (function) {
    case EffectFunction::AlterEffect:
      return alter_effects(bytes, layout, parameters);
    case EffectFunction::DeleteEffect:
      return delete_effects(bytes, layout, parameters);
    case EffectFunction::CloneEffect:
      return clone_effects(bytes, layout, parameters);
    case EffectFunction::AddSpellEffect:
    case EffectFunction::AddItemEffect:
      return add_ability_effects(bytes, layout, function, parameters);
    case EffectFunction::AddItemEqeffect:
    case EffectFunction::AddCreEffect:
      return add_global_effect(bytes, layout, function, parameters);
    case EffectFunction::AlterSpellHeader:
    case EffectFunction::AlterItemHeader:
      return alter_abilities(bytes, layout, parameters);
    case EffectFunction::DeleteSpellEffect:
      return delete_spell_effects(bytes, layout, parameters);
  }
  // Reached only for a value that is none of the enumerators.
  return 0;
}

// The note printed when a call changed nothing.
void note_nothing_done(EffectFunction function, std::string_view file) {
  // The wording follows what was counted: abilities for the functions that add to or alter them,
  // effects for the others.
  switch (function) {
    case EffectFunction::AddSpellEffect:
    case EffectFunction::AddItemEffect:
      log_or_print("%s: %s has no ability to add the effect to\n", name_of(function), file);
      return;
    case EffectFunction::AlterSpellHeader:
    case EffectFunction::AlterItemHeader:
      log_or_print("%s: no ability of %s matched\n", name_of(function), file);
      return;
    default:
      log_or_print("%s: no effect of %s matched\n", name_of(function), file);
      return;
  }
}

EffectArguments evaluate_arguments(RunContext& context, const tp::LAUNCH_FUNCTION& call,
                                   Evaluator& evaluator) {
  EffectArguments arguments;
  for (const tp::IntArgument& argument : call.int_vars)
    arguments[argument.name] = Value(evaluator.integer(*argument.value));
  // Texts are taken after the integers, so a STR_VAR with the name of an INT_VAR replaces it.
  for (const tp::StrArgument& argument : call.str_vars) {
    if (argument.value) {
      arguments[argument.name] = Value(evaluator.text(*argument.value));
    } else if (const Value* value = context.script->environment.find(argument.name)) {
      arguments[argument.name] = *value;
    }
  }
  return arguments;
}

// The name serves messages; a missing SOURCE_FILE does not stop the patch.
std::string patched_file_name(RunContext& context) {
  if (const Value* name = context.script->environment.find("SOURCE_FILE")) return name->text();
  return "the patched file";
}

}  // namespace

std::optional<EffectFunction> effect_function_named(std::string_view name) {
  for (const FunctionName& entry : k_functions)
    if (entry.name == name) return entry.function;
  return std::nullopt;
}

std::size_t apply_effect_function(EffectFunction function, const EffectArguments& arguments,
                                  std::string& bytes, std::string_view file) {
  // Declared before the parameters, which keep a reference to it.
  const CallFailure failure(function, file);
  const Parameters parameters(arguments, failure);
  // The work is done on a copy, so that a failure leaves the file as it was.
  std::string work = bytes;
  const std::size_t done = apply_to(work, function, parameters);
  // Reached only when no step has thrown, so the caller's bytes change completely or not at all.
  bytes = std::move(work);
  // Changing nothing is not a failure; the caller gets 0 and the note can be turned off with
  // silent.
  if (done == 0 && !parameters.given_nonzero("silent")) note_nothing_done(function, file);
  return done;
}

bool run_effect_function(RunContext& context, PatchTarget& target, const tp::LAUNCH_FUNCTION& call,
                         Evaluator& evaluator) {
  const std::optional<EffectFunction> function = effect_function_named(call.name);
  // An unknown name is reported with false before anything else is checked or evaluated, so the
  // caller can look for the function elsewhere.
  if (!function) return false;
  // These functions hand back no variables or arrays, so a call that asks for one fails before the
  // buffer is touched.
  if (!call.rets.empty())
    throw Failure(
        fmt::sprintf("function %s returns no variable %s", call.name, call.rets.front().callee));
  if (!call.ret_arrays.empty())
    throw Failure(
        fmt::sprintf("function %s returns no array %s", call.name, call.ret_arrays.front().callee));
  if (!target.has_buffer) throw Failure(fmt::sprintf("%s is only valid in a patch", call.name));
  // The arguments are evaluated completely before the patch, so expressions that read the buffer
  // see it unpatched.
  const EffectArguments arguments = evaluate_arguments(context, call, evaluator);
  // The temporary file name lives until this call ends, long enough for the views of it that the
  // failure object and the note use.
  apply_effect_function(*function, arguments, target.buffer, patched_file_name(context));
  return true;
}

}  // namespace tazel
