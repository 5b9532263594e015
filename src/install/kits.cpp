#include "install/kits.h"

#include <fmt/printf.h>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "dialog/translations.h"
#include "install/tables.h"

namespace tazel {
namespace {

// Some games lack these two tables; a kit is added to them only where they exist.
const std::vector<std::string> k_tables_a_kit_may_miss = {"LUABBR.2DA", "25STWEAP.2DA"};

std::int32_t kit_string(RunContext& context, const TlkString& text, const char* which) {
  try {
    return resolve_text(context.game, context.translations, text).strref;
  } catch (const Error& e) {
    log_and_print("ERROR: cannot resolve KIT %s string\n", which);
    throw Failure("resolve", e);
  }
}

TpAction append(const std::string& file, const std::string& row) {
  return {tp::APPEND{file, row, {}}};
}

TpAction copy(const std::string& source, const std::string& destination) {
  return {tp::COPY{false, {{source, destination}}, {}, {}}};
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  for (std::string_view word : split_blanks(text)) result.emplace_back(word);
  return result;
}

// Two empty items (for a table's signature and default value lines), then `rest`.
std::vector<std::string> after_two_empty(std::vector<std::string> rest) {
  rest.insert(rest.begin(), 2, std::string());
  return rest;
}

// What the kit's number and texts give: every count is taken here, before any table
// changes, so that a table named twice gets two rows of the same number.
struct KitNumbers {
  std::int32_t lower = 0;
  std::int32_t mixed = 0;
  std::int32_t help = 0;
  int kit = 0;
  int weapon_columns = 0;
  std::vector<std::pair<std::string, std::string>> class_rows;  // (table, row)
};

// A kit's or a song's number under its name: for %NAME% in the texts the older form
// substitutes into, and for the later form's expressions and expansions alike.
void define_number(RunContext& context, const std::string& name, int number) {
  context.script->define_older_variable(name, Value(std::int64_t{number}));
}

KitNumbers kit_numbers(RunContext& context, const KitDefinition& kit) {
  Game& game = context.game;
  KitNumbers numbers;
  numbers.lower = kit_string(context, kit.lower_name, "lower");
  numbers.mixed = kit_string(context, kit.mixed_name, "mixed");
  numbers.help = kit_string(context, kit.help_text, "help");
  numbers.kit = count_2da_rows(game, "KITLIST.2DA");
  numbers.weapon_columns = count_2da_columns(game, "WEAPPROF.2DA");
  for (const std::string& table : words(kit.class_tables)) {
    const std::string file = table + ".2DA";
    numbers.class_rows.emplace_back(
        file, fmt::sprintf("%d  %d", count_2da_rows(game, file), numbers.kit));
  }
  return numbers;
}

std::vector<TpAction> kit_actions(const KitDefinition& kit, const KitNumbers& n) {
  const std::string ability = to_upper(last_path_component(kit.ability_file));
  const std::string kitlist_row =
      fmt::sprintf("%d  %s %d %d %d %s %d %s", n.kit, kit.kit_name, n.lower, n.mixed, n.help,
                   split_ext(ability).base, n.weapon_columns, kit.kitlist_tail);
  std::vector<std::string> stweap = kit.stweap_25;
  stweap.insert(stweap.begin(), kit.kit_name);
  std::vector<TpAction> actions = {
      append("CLASWEAP.2DA", kit.clasweap),
      {tp::APPEND_COL{"WEAPPROF.2DA", after_two_empty(words(kit.weapprof)), {}}},
      append("ABCLASRQ.2DA", kit.abclasrq),
      append("ABDCDSRQ.2DA", kit.abdcdsrq),
      append("ABDCSCRQ.2DA", kit.abdcscrq),
      append("ALIGNMNT.2DA", kit.alignmnt),
      copy(kit.ability_file, "override/" + ability),
      append("KITLIST.2DA", kitlist_row),
      append("LUABBR.2DA", fmt::sprintf("%s     %s", kit.kit_name, kit.abbreviation)),
      {tp::SetColumn{"25STWEAP.2DA", after_two_empty(std::move(stweap)), n.weapon_columns + 1}},
      append("ABCLSMOD.2DA", kit.abclsmod),
      append("DUALCLAS.2DA", kit.dualclas),
  };
  for (const auto& [table, row] : n.class_rows) actions.push_back(append(table, row));
  return actions;
}

}  // namespace

void run_add_kit(RunContext& context, const tp::ADD_KIT& action, const RunActions& run_actions) {
  const KitDefinition& kit = action.kit;
  log_and_print("Adding %s Kit ...\n", kit.kit_name);
  const KitNumbers numbers = kit_numbers(context, kit);
  {
    AllowedMissing missing(context.game, k_tables_a_kit_may_miss);
    run_actions(kit_actions(kit, numbers));
  }
  define_number(context, kit.kit_name, numbers.kit);
  log_and_print("Added %s Kit\n", kit.kit_name);
}

void run_add_music(RunContext& context, const tp::ADD_MUSIC& action,
                   const RunActions& run_actions) {
  log_and_print("Adding %s Music ...\n", action.name);
  const int number = count_2da_rows(context.game, "SONGLIST.2DA");
  const std::string file = last_path_component(action.file);
  run_actions({append("SONGLIST.2DA", fmt::sprintf("%d %s %s", number, action.name, file)),
               copy(action.file, "music/" + file)});
  define_number(context, action.name, number);
  log_and_print("Added %s Music\n", action.name);
}

}  // namespace tazel
