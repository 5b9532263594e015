/*
 * Turns the location and value texts of a patch into 32-bit numbers. A location text is looked up
 * in one constant table of field names first and read as an integer second, while a value text is
 * read as an integer only. The lookup uses a hash map built from the table, and the listing
 * printed for an unknown name walks the table itself, so both follow from the same entries. A text
 * that cannot be read ends in one shared failure, which keeps the wording the same.
 */
#include "install/locations.h"

#include <fmt/printf.h>

#include <string>
#include <unordered_map>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"

namespace tazel {
namespace {

// Note the spellings EXISTANCE1 to EXISTANCE5, and that there is no first compliment
// response: these names are what mods write.
constexpr SymbolicLocation k_locations[] = {
    {"AREA_CITY", 0xfc},
    {"AREA_DAY", 0x104},
    {"AREA_DUNGEON", 0x100},
    {"AREA_FOREST", 0xf8},
    {"AREA_NIGHT", 0x108},
    {"ATTACK1", 0xdc},
    {"ATTACK2", 0xe0},
    {"ATTACK3", 0xe4},
    {"ATTACK4", 0xe8},
    {"BATTLE_CRY1", 0xc8},
    {"BATTLE_CRY2", 0xcc},
    {"BATTLE_CRY3", 0xd0},
    {"BATTLE_CRY4", 0xd4},
    {"BATTLE_CRY5", 0xd8},
    {"BIO", 0x1cc},
    {"BORED", 0xc4},
    {"COMPLIMENT1", 0x160},
    {"COMPLIMENT2", 0x164},
    {"COMPLIMENT3", 0x168},
    {"CRITICAL_HIT", 0x1a8},
    {"CRITICAL_MISS", 0x1ac},
    {"DAMAGE", 0xec},
    {"DESC", 0x54},
    {"DIALOGUE_DEFAULT", 0x19c},
    {"DIALOGUE_HOSTILE", 0x198},
    {"DYING", 0xf0},
    {"EXISTANCE1", 0x1bc},
    {"EXISTANCE2", 0x1c0},
    {"EXISTANCE3", 0x1c4},
    {"EXISTANCE4", 0x1c8},
    {"EXISTANCE5", 0x1cc},
    {"HAPPY", 0xac},
    {"HIDDEN_IN_SHADOWS", 0x1bc},
    {"HURT", 0xf4},
    {"INITIAL_MEETING", 0xa4},
    {"INSULT", 0x154},
    {"INTERACTION1", 0x140},
    {"INTERACTION2", 0x144},
    {"INTERACTION3", 0x148},
    {"INTERACTION4", 0x14c},
    {"INTERACTION5", 0x150},
    {"INVENTORY_FULL", 0x1b4},
    {"LEADER", 0xbc},
    {"MISCELLANEOUS", 0x180},
    {"MORALE", 0xa8},
    {"NAME1", 0x8},
    {"NAME2", 0xc},
    {"PICKED_POCKET", 0x1b8},
    {"REACT_TO_DIE_GENERAL", 0x178},
    {"REACT_TO_DIE_SPECIFIC", 0x17c},
    {"RESPONSE_TO_COMPLIMENT2", 0x184},
    {"RESPONSE_TO_COMPLIMENT3", 0x188},
    {"RESPONSE_TO_INSULT1", 0x18c},
    {"RESPONSE_TO_INSULT2", 0x190},
    {"RESPONSE_TO_INSULT3", 0x194},
    {"SELECT_ACTION1", 0x124},
    {"SELECT_ACTION2", 0x128},
    {"SELECT_ACTION3", 0x12c},
    {"SELECT_ACTION4", 0x130},
    {"SELECT_ACTION5", 0x134},
    {"SELECT_ACTION6", 0x138},
    {"SELECT_ACTION7", 0x13c},
    {"SELECT_COMMON1", 0x10c},
    {"SELECT_COMMON2", 0x110},
    {"SELECT_COMMON3", 0x114},
    {"SELECT_COMMON4", 0x118},
    {"SELECT_COMMON5", 0x11c},
    {"SELECT_COMMON6", 0x120},
    {"SELECT_RARE1", 0x1a0},
    {"SELECT_RARE2", 0x1a4},
    {"SET_A_TRAP", 0x1c4},
    {"SPECIAL1", 0x16c},
    {"SPECIAL2", 0x170},
    {"SPECIAL3", 0x174},
    {"SPELL_DISRUPTED", 0x1c0},
    {"STORE_NAME", 0xc},
    {"TARGET_IMMUNE", 0x1b0},
    {"TIRED", 0xc0},
    {"UNHAPPY_ANNOYED", 0xb0},
    {"UNHAPPY_BREAKING", 0xb8},
    {"UNHAPPY_SERIOUS", 0xb4},
    {"UNIDENTIFIED_DESC", 0x50},
};

// Being noreturn lets the functions that end in this call leave out a return after it.
[[noreturn]] void fail_not_an_integer(std::string_view text) {
  throw Failure(fmt::sprintf("[%s] is not an integer", text));
}

}  // namespace

// The span views the constant array, so it stays valid for the whole run. Names that share an
// offset are separate entries, such as NAME2 and STORE_NAME at 0xc.
std::span<const SymbolicLocation> symbolic_locations() {
  return k_locations;
}

std::optional<std::int32_t> symbolic_location(std::string_view name) {
  // Built once, on the first call. The keys are views of string literals, so they outlive the map;
  // a name entered twice would keep its first offset, as emplace does not overwrite.
  static const std::unordered_map<std::string_view, std::int32_t> by_name = [] {
    std::unordered_map<std::string_view, std::int32_t> map;
    for (const SymbolicLocation& location : k_locations)
      map.emplace(location.name, location.offset);
    return map;
  }();
  auto found = by_name.find(name);
  if (found == by_name.end()) return std::nullopt;
  return found->second;
}

std::int32_t integer_value(std::string_view text) {
  if (std::optional<std::int32_t> value = parse_wrapping_int32(text)) return *value;
  fail_not_an_integer(text);
}

// The offset is not checked against any buffer here: 0xFFFFFFFF comes back as -1, and the range
// check is left to the code that writes.
std::int32_t resolve_location(std::string_view text) {
  // A text such as 0x54 is no name, so it falls through to the integer reading and gives 84, the
  // offset of DESC.
  if (std::optional<std::int32_t> offset = symbolic_location(text)) return *offset;
  if (std::optional<std::int32_t> offset = parse_wrapping_int32(text)) return *offset;
  log_and_print("ERROR: unknown symbolic patch location [%s]\n", text);
  for (const SymbolicLocation& location : k_locations)
    log_and_print("\tKnown symbolic location [%s] means 0x%x\n", location.name, location.offset);
  fail_not_an_integer(text);
}

}  // namespace tazel
