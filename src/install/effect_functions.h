// The built-in effect patch functions, which change the effects and abilities of the item,
// spell or creature file a copy patches (layouts and offset fix-ups in game/ability_layout).
//
// Parameters. Every integer parameter left out, or given as -1, and every text left out, or
// given as "", is "not given". Integers may come as INT_VAR or STR_VAR, texts as STR_VAR;
// parameters a function does not know are ignored, and RET names nothing. A field value is
// written as its low bits; a resource name longer than 8 bytes fails. An integer `match_`
// value matches a field whose bits equal its low bits, `match_resource` and `match_icon`
// ignore case.
// - Effect fields: opcode target power parameter1 parameter2 timing resist_dispel duration
//   probability1 probability2 resource dicenumber dicesize savingthrow savebonus special.
// - Lists: a file's effects are its global list (an item's equipped effects, a spell's
//   casting effects, a creature's effects) and one list per ability. "In order" means the
//   global list, then the abilities in file order, each list's effects in table order.
// - header_type selects abilities whose byte 0 (an item's attack type, a spell's form)
//   equals it.
//
// ALTER_EFFECT, DELETE_EFFECT, CLONE_EFFECT (item, spell or creature):
// - The candidates are the global list unless check_globals is 0, and the abilities'
//   lists unless check_headers is 0, restricted to ability `header` (counted from 0) and to
//   header_type when given. A candidate matches when every given `match_<field>` holds.
// - multi_match, when 1 or more, stops after that many matches, in order.
// - ALTER_EFFECT writes the given fields into each match. DELETE_EFFECT removes the
//   matches. CLONE_EFFECT copies each match, writes the given fields into the copy, and
//   puts it, per `insert`: "below" (the default) after the match, "above" before it,
//   "first" at the start of the match's list (copies in match order), "last" at its end.
//   Copies are never matched themselves.
//
// ADD_ITEM_EFFECT (item), ADD_SPELL_EFFECT (spell): add one new effect to each ability, or
// to ability `header` alone when it is 1 or more (counted from 1), restricted to
// header_type when given; at position insert_point (counted from 0) of the ability's list,
// or at its end when insert_point is not given or past it.
// ADD_ITEM_EQEFFECT (item): adds one new effect to the equipped list, at insert_point.
// ADD_CRE_EFFECT (creature): adds one new effect to the creature's list, at insert_point,
// in the form its effect version gives (a 48-byte block or a 264-byte record).
// A new effect needs an opcode; any other field not given is 0, except probability1 (100),
// and, for an equipped effect, target 1 (the wearer) and timing 2 (while equipped), for a
// creature's effect, target 1 (itself) and timing 1 (permanent).
//
// ALTER_ITEM_HEADER (item), ALTER_SPELL_HEADER (spell): write the given ability fields
// (game/ability_layout's ability_fields: location target target_count range speed dicesize
// dicenumber damage_type charges depletion projectile icon, and for items identify
// launcher thac0_bonus school sectype damage_bonus flags overhand backhand thrust arrow
// bolt bullet, for spells min_level times_per_day enchanted) into each ability, or ability
// `header` alone when it is 1 or more (counted from 1), restricted to header_type and to
// abilities whose icon is match_icon when given.
//
// DELETE_SPELL_EFFECT (spell): removes from the abilities' lists (restricted to ability
// `header` when it is 1 or more, counted from 1, and to header_type when given) every effect
// whose opcode is opcode_to_delete, or every effect when it is not given.
//
// Every change to the lists goes through replace_list_records, which keeps the abilities'
// first indexes, the global list's index and count, the creature's effect count and the
// offsets of the tables after the effects right. A file that is not of the kind the function
// takes, too short, or whose tables lie outside it fails the component with a message naming
// the function and the file. When nothing matched or no ability took the effect, a note says
// so unless silent is 1.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "eval/expression.h"
#include "eval/value.h"
#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

enum class EffectFunction {
  AlterEffect,
  DeleteEffect,
  CloneEffect,
  AddSpellEffect,
  AddItemEffect,
  AddItemEqeffect,
  AddCreEffect,
  AlterSpellHeader,
  AlterItemHeader,
  DeleteSpellEffect,
};

// The function a call names (the names are upper case, as mods write them).
std::optional<EffectFunction> effect_function_named(std::string_view name);

// The arguments of one call, by parameter name.
using EffectArguments = std::map<std::string, Value, std::less<>>;

// Applies `function` to `bytes`, the file named `file` in messages: returns how many effects
// or abilities it changed, removed or added. Fails with a Failure naming the function and the
// file, leaving `bytes` as it was.
std::size_t apply_effect_function(EffectFunction function, const EffectArguments& arguments,
                                  std::string& bytes, std::string_view file);

// Runs the effect function `call` names on the copy's buffer; false when it names none.
bool run_effect_function(RunContext& context, PatchTarget& target, const tp::LAUNCH_FUNCTION& call,
                         Evaluator& evaluator);

}  // namespace tazel
