/*
 * Turns the lines of TRIGGER.IDS or ACTION.IDS into signatures and looks them up by name or by
 * number. parse_signature splits a line into name and parameters, packs_variables decides how its
 * strings are stored, and assign_slots then hands out the slots and marks signatures that do not
 * fit a record. SignatureTable keeps the parsed results, with one index from file line to
 * signature and one from name to signatures. Both choose and candidates rest on these, and
 * candidates also calls choose, so that the two agree on which line a name means.
 */
#include "script/signatures.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"

namespace tazel {
namespace {

// The functions whose scope and name are stored as one string, scope first. Every other
// function stores its strings one to a slot.
constexpr std::array k_packed_triggers = {
    "Global",
    "GlobalGT",
    "GlobalLT",
    "GlobalBAND",
    "BitCheck",
    "BitCheckExact",
    "Xor",
    "BitGlobal",
    "GlobalEqualsGlobal",
    "GlobalLTGlobal",
    "GlobalGTGlobal",
    "GlobalANDGlobal",
    "GlobalORGlobal",
    "GlobalBANDGlobal",
    "GlobalBANDGlobalExact",
    "GlobalBitGlobal",
    "TriggerSetGlobal",
};
// Kept apart from the trigger list because the kind matters: "SetGlobal" packs as an action,
// "Global" as a trigger, and a few names such as "BitGlobal" stand in both.
constexpr std::array k_packed_actions = {
    "SetGlobal",
    "GlobalSet",
    "IncrementGlobal",
    "IncrementGlobalOnce",
    "SetGlobalRandom",
    "SetGlobalRandomPlus",
    "SetGlobalTimer",
    "RealSetGlobalTimer",
    "SetGlobalTimerOnce",
    "SetGlobalTimerRandom",
    "BitSet",
    "BitClear",
    "BitGlobal",
    "GlobalBitGlobal",
    "GlobalBAND",
    "GlobalBOR",
    "GlobalXOR",
    "GlobalSHL",
    "GlobalSHR",
    "GlobalMAX",
    "GlobalMIN",
    "GlobalBANDGlobal",
    "GlobalBORGlobal",
    "GlobalXORGlobal",
    "GlobalSHLGlobal",
    "GlobalSHRGlobal",
    "GlobalMAXGlobal",
    "GlobalMINGlobal",
    "GlobalSetGlobal",
    "GlobalAddGlobal",
    "GlobalSubGlobal",
    "GlobalANDGlobal",
    "GlobalORGlobal",
    "MoveToSavedLocation",
    "MoveToSavedLocationn",
    "SetTokenGlobal",
    "SaveLocation",
    "SaveObjectLocation",
    "CreateCreatureAtLocation",
    "CreateItemGlobal",
    "CreateItemNumGlobal",
    "PlaySequenceGlobal",
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<ParameterType> type_of(char letter) {
  switch (upper_byte(static_cast<unsigned char>(letter))) {
    case 'I':
      return ParameterType::Integer;
    case 'S':
      return ParameterType::String;
    case 'O':
      return ParameterType::Object;
    case 'P':
      return ParameterType::Point;
    case 'A':
      return ParameterType::Action;
    default:
      return std::nullopt;
  }
}

// Reads one parameter such as "I:Value*Faction": the first letter gives the type Integer, the text
// up to the star the label "Value", and the text after it the IDS file "FACTION". The colon may be
// absent. Without a star the whole rest is the label, and with nothing after the star, as in
// "S:Name*", ids_file is empty. An empty text or an unknown type letter gives nothing, which makes
// parse_signature reject the whole line.
std::optional<Parameter> parse_parameter(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  std::optional<ParameterType> type = type_of(text.front());
  if (!type) return std::nullopt;
  text.remove_prefix(1);
  if (!text.empty() && text.front() == ':') text.remove_prefix(1);
  Parameter parameter;
  parameter.type = *type;
  const std::size_t star = text.find('*');
  parameter.label = trimmed(text.substr(0, star));
  if (star != std::string_view::npos) parameter.ids_file = to_upper(trimmed(text.substr(star + 1)));
  return parameter;
}

bool labels_scope(std::string_view label) {
  for (const char* scope : {"Area", "Area1", "Area2", "Scope"})
    if (equal_upper(label, scope)) return true;
  return false;
}

// Gives every string parameter its slot: packed pairs share one, the scope of each pair
// marked; counts the slots of each kind and notes what cannot be stored.
void assign_slots(ScriptRecordKind kind, Signature& signature) {
  // Pointers into signature.parameters, valid because the vector does not grow in this function.
  std::vector<Parameter*> strings;
  for (Parameter& p : signature.parameters) {
    switch (p.type) {
      case ParameterType::Integer:
        ++signature.integers;
        break;
      case ParameterType::String:
        strings.push_back(&p);
        break;
      case ParameterType::Object:
        ++signature.objects;
        break;
      case ParameterType::Point:
        // Each later check that fails overwrites the reason, so `unusable` holds the last one
        // found. Such a signature stays in the table, where choose can still return it; candidates
        // leaves it out.
        if (signature.point) signature.unusable = "more than one point";
        signature.point = true;
        break;
      case ParameterType::Action:
        break;
    }
  }
  if (signature.packed) {
    // Strings 0 and 1 go to slot 0, strings 2 and 3 to slot 1.
    for (std::size_t i = 0; i < strings.size(); ++i)
      strings[i]->string_slot = static_cast<int>(i / 2);
    // With an odd count the last string has no partner: of three strings the third gets slot 1 to
    // itself, stays unpaired, and the count below becomes (3 + 1) / 2 = 2.
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
      strings[i]->paired = strings[i + 1]->paired = true;
      // When the first label is not a scope label, the second string is taken as the scope
      // whatever its label. In Global(S:Name*,S:Area*,I:Value*) that marks Area; in
      // SaveObjectLocation(S:Area*,S:Global*,O:Object*) the first string is marked.
      const bool first_is_scope = labels_scope(strings[i]->label);
      (first_is_scope ? strings[i] : strings[i + 1])->scope = true;
    }
    if (strings.size() > 4) signature.unusable = "more than 4 strings to pack";
    signature.strings = static_cast<int>((strings.size() + 1) / 2);
  } else {
    for (std::size_t i = 0; i < strings.size(); ++i) strings[i]->string_slot = static_cast<int>(i);
    if (strings.size() > 2) signature.unusable = "more than 2 strings";
    signature.strings = static_cast<int>(strings.size());
  }
  if (signature.integers > 3) signature.unusable = "more than 3 numbers";
  // An Action parameter is not counted as an object, so ActionOverride(O:Actor*,A:Action*) uses
  // one of the two.
  const int most_objects = kind == ScriptRecordKind::Trigger ? 1 : 2;
  if (signature.objects > most_objects) signature.unusable = "too many objects";
}

}  // namespace

bool packs_variables(ScriptRecordKind kind, std::string_view name) {
  auto matches = [name](const char* entry) { return equal_upper(name, entry); };
  if (kind == ScriptRecordKind::Trigger)
    return std::any_of(k_packed_triggers.begin(), k_packed_triggers.end(), matches);
  return std::any_of(k_packed_actions.begin(), k_packed_actions.end(), matches);
}

std::optional<Signature> parse_signature(ScriptRecordKind kind, std::int32_t value,
                                         std::string_view text) {
  // The first "(" and the last ")" bound the list, and text after the last ")" is ignored in
  // parsing.
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  Signature signature;
  signature.value = value;
  signature.text = text;
  signature.name = trimmed(text.substr(0, open));
  if (signature.name.empty()) return std::nullopt;
  const std::string_view list = text.substr(open + 1, close - open - 1);
  // A blank list, as in "True()", means no parameters. Otherwise each piece between commas must
  // parse, so a trailing comma rejects the line.
  if (!trimmed(list).empty()) {
    for (std::size_t start = 0;;) {
      const std::size_t comma = list.find(',', start);
      // For the last piece `comma` is npos, and substr cuts the oversized length down to the end
      // of the list.
      std::optional<Parameter> parameter = parse_parameter(list.substr(start, comma - start));
      if (!parameter) return std::nullopt;
      signature.parameters.push_back(*parameter);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  // Has to be set before assign_slots, which picks the slot scheme by it.
  signature.packed = packs_variables(kind, signature.name);
  assign_slots(kind, signature);
  return signature;
}

// A line that does not parse keeps -1 in signature_of_line_, so line indexes and signature indexes
// can drift apart. The map by_name_ lists signature indexes in file order, which choose needs to
// find the last line first.
SignatureTable::SignatureTable(ScriptRecordKind kind, const IdsFile& file)
    : kind_(kind), file_(file), signature_of_line_(file.lines().size(), -1) {
  const auto& lines = file.lines();
  signatures_.reserve(lines.size());
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    std::optional<Signature> signature = parse_signature(kind, lines[i].value, lines[i].text);
    if (!signature) continue;
    signature_of_line_[i] = static_cast<int>(signatures_.size());
    signatures_.push_back(std::move(*signature));
  }
  for (std::uint32_t i = 0; i < signatures_.size(); ++i) by_name_[signatures_[i].name].push_back(i);
}

bool SignatureTable::known_name(std::string_view name) const {
  return by_name_.find(name) != by_name_.end();
}

// Both passes run from the end of the file, so the last matching line wins, unlike
// IdsFile::value_of, where the first does. An exact parameter count is preferred; failing that,
// the last signature with more parameters is taken, even if another is closer in count. With forms
// of two and three parameters, four arguments give nullptr.
const Signature* SignatureTable::choose(std::string_view name, std::size_t arguments) const {
  auto found = by_name_.find(name);
  if (found == by_name_.end()) return nullptr;
  const std::vector<std::uint32_t>& lines = found->second;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (signatures_[*it].parameters.size() == arguments) return &signatures_[*it];
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (signatures_[*it].parameters.size() > arguments) return &signatures_[*it];
  return nullptr;
}

// Finds the signatures that can stand for a number, in file order. In a file with both "31
// Spell(O:Target*,I:Spell*Spell)" and "31 SpellRES(S:RES*,O:Target*)", id 31 gives both. An id
// outside 32 bits gives an empty list, as lines_with does.
std::vector<const Signature*> SignatureTable::candidates(std::int64_t id) const {
  std::vector<const Signature*> found;
  for (std::uint32_t line : file_.lines_with(id)) {
    const int index = signature_of_line_[line];
    if (index < 0) continue;
    const Signature& signature = signatures_[index];
    const Signature* chosen = choose(signature.name, signature.parameters.size());
    // A later line may give the same name and parameter count another number. choose would then
    // return that line, so the name no longer means `id` and is dropped.
    if (chosen == nullptr || chosen->value != id || !chosen->unusable.empty()) continue;
    // Two lines with the same number, name and parameter count lead to the same chosen signature,
    // which is listed once.
    if (std::find(found.begin(), found.end(), chosen) == found.end()) found.push_back(chosen);
  }
  return found;
}

}  // namespace tazel
