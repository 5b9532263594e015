/*
 * Carries out the four later actions that change the game's resource lists, together with the text
 * and naming helpers they use. An action expands and checks its operands, reads the tables it
 * needs, settles on a number or a set of resources, and only then writes through the transaction
 * held in the run context. The three adding actions share one pattern: look the name up in an IDS
 * table, reuse its number or pick a new one, write the files, and set a script variable. The
 * disabling action also has to keep the key held in memory in step with the file.
 */
#include "install/resource_additions.h"

#include <fmt/printf.h>

#include <algorithm>
#include <set>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"
#include "dialog/translations.h"
#include "eval/expand.h"
#include "game/key.h"
#include "game/key_edit.h"
#include "install/game_files.h"
#include "install/patches.h"
#include "install/statements.h"
#include "script/ids.h"

namespace tazel {
namespace {

// Limits only the numbers handed out here; a name that SECTYPE.IDS lists already is taken with
// whatever number it has.
constexpr std::int64_t k_max_sectype = 255;

std::string expanded(const RunContext& ctx, const std::string& text) {
  return expand(text, ctx.script->environment);
}

// The game's copy of an IDS file; `when_missing` when it has none.
std::string ids_text(RunContext& ctx, const std::string& file, const char* when_missing) {
  // A null `when_missing` skips the existence test, so the read itself has to deal with a table
  // the game lacks.
  const SplitName name = split_ext(file);
  if (when_missing && !resource_exists(ctx.game, name.base, name.ext)) return when_missing;
  return read_game_resource(ctx.game, file);
}

// Counts from 0, so a table without lines, or with negative values alone, gives 0 and the next
// number handed out is 1.
std::int64_t highest_value(const IdsFile& ids) {
  std::int64_t highest = 0;
  for (const IdsLine& line : ids.lines()) highest = std::max<std::int64_t>(highest, line.value);
  return highest;
}

// A symbol becomes one word of an IDS line.
void check_symbol(const std::string& symbol, const char* what) {
  // A blank would split the IDS line into more words and a line break would start another line.
  // The cast keeps bytes above 0x7F from comparing as negative where char is signed, which would
  // refuse them too.
  if (symbol.empty() || std::any_of(symbol.begin(), symbol.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
    throw Failure(fmt::sprintf("%s [%s] cannot be an IDS name", what, printable(symbol)));
}

// `text` has to be the table as it stands now, because the whole file is written again from it.
void add_ids_line(RunContext& ctx, const std::string& file, const std::string& text,
                  std::int64_t number, const std::string& symbol) {
  write_game_file(ctx.transaction.writer(), "override/" + file,
                  with_line(text, fmt::sprintf("%d %s", number, symbol)));
  log_or_print("Added [%d %s] to [%s]\n", number, symbol, file);
}

// The key's resources that `pick` leaves, in table order.
KeyIndex key_without(const KeyIndex& key, const ResourcePick& pick) {
  std::vector<ResourceRef> kept;
  kept.reserve(key.resources().size());
  for (const ResourceRef& resource : key.resources())
    if (!pick(resource.name, resource.type)) kept.push_back(resource);
  return KeyIndex(key.biffs(), std::move(kept));
}

std::string key_file() {
  return resolve_path("chitin.key");
}

struct SpellKind {
  const char* prefix;
  const char* name;
};
// Indexed by the spell type minus 1, so the order is fixed by the type numbers: 2304 / 1000 - 1 is
// 1, the wizard entry.
constexpr SpellKind k_spell_kinds[] = {
    {"SPPR", "priest"}, {"SPWI", "wizard"}, {"SPIN", "innate"}, {"SPCL", "class"}};

// The number of the first free slot of the kind and level.
std::int64_t free_spell_number(RunContext& ctx, const IdsFile& ids, std::int64_t type,
                               std::int64_t level) {
  // Type 2 and level 3 try 2301 to 2399. Both tests are needed, since a spell file may exist
  // without an IDS line and the reverse. The caller must have checked the type and level: within
  // their ranges the number stays between 1101 and 4999, so the resource name dereferenced here
  // exists.
  for (std::int64_t slot = 1; slot <= 99; ++slot) {
    const std::int64_t number = type * 1000 + level * 100 + slot;
    if (!ids.lines_with(number).empty()) continue;
    if (resource_exists(ctx.game, *spell_resource_name(number), "SPL")) continue;
    return number;
  }
  throw Failure(fmt::sprintf("no free %s spell slot of level %d is left",
                             k_spell_kinds[type - 1].name, level));
}

}  // namespace

std::string with_line(std::string text, const std::string& line) {
  // The file's own line ends: LF when its lines end so, else CR LF.
  const std::size_t first_break = text.find('\n');
  // A break at position 0 has no byte before it, so that case is tested before the preceding byte
  // is read.
  const char* end =
      first_break != std::string::npos && (first_break == 0 || text[first_break - 1] != '\r')
          ? "\n"
          : "\r\n";
  // Without this break the new line would run on from an unended last one, as in "1 A7 NEW". A
  // lone CR at the end counts as a break.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += end;
  text += line;
  text += end;
  return text;
}

std::optional<std::string> spell_resource_name(std::int64_t number) {
  if (number < 1000 || number >= 5000) return std::nullopt;
  // The remainder is padded to three digits, so 1005 gives SPPR005. The range test above keeps the
  // table index within 0 to 3.
  return fmt::sprintf("%s%03d", k_spell_kinds[number / 1000 - 1].prefix, number % 1000);
}

void run_later_action(RunContext& ctx, const tp::DISABLE_FROM_KEY& action) {
  // Names are held in upper case with their type, so a resource written twice, in whatever letter
  // case, counts once.
  std::set<std::pair<std::string, std::uint16_t>> picked;
  for (const std::string& written : action.files) {
    const std::string file = expanded(ctx, written);
    const SplitName name = split_ext(to_upper(file));
    std::uint16_t type = 0;
    try {
      type = type_of_ext(name.ext);
    } catch (const NotFound&) {
      throw Failure(fmt::sprintf("[%s] has no resource extension the KEY knows", printable(file)));
    }
    picked.emplace(name.base, type);
  }
  const ResourcePick pick = [&](std::string_view name, std::uint16_t type) {
    return picked.count({to_upper(name), type}) != 0;
  };
  const std::string path = key_file();
  // The edit is made on a copy in memory first; when it removes nothing, the action ends before
  // the file is written.
  const EditedKey edited = key_without_resources(load_file(path), pick);
  if (edited.removed == 0) {
    log_or_print("[%s] lists none of the %d resource(s) to disable\n", path, picked.size());
    return;
  }
  write_game_file(ctx.transaction.writer(), path, edited.bytes);
  // Follows the write, so the key in memory changes only once the write has returned.
  ctx.game.key = key_without(ctx.game.key, pick);
  log_and_print("Disabled %d resource(s) in [%s]\n", edited.removed, path);
}

void run_later_action(RunContext& ctx, const tp::ADD_PROJECTILE& action) {
  const std::string file = expanded(ctx, action.file);
  const std::string name = split_ext(last_path_component(file)).base;
  if (name.size() > 8 || name.empty())
    throw Failure(fmt::sprintf("[%s] cannot be a projectile: its name is not 1-8 bytes", file));
  check_symbol(name, "the projectile");
  const std::string bytes = read_mod_file(*ctx.script, file);
  const std::string table = ids_text(ctx, "PROJECTL.IDS", nullptr);
  const IdsFile ids("PROJECTL", table);
  std::int64_t number = 0;
  // A listed name skips the IDS write, but its .PRO file is still written below, replacing the
  // override copy.
  if (const std::optional<std::int32_t> listed = ids.value_of(name)) {
    number = *listed;
  } else {
    number = highest_value(ids) + 1;
    add_ids_line(ctx, "PROJECTL.IDS", table, number, name);
  }
  write_game_file(ctx.transaction.writer(), join_resource_name("override", name, "PRO"), bytes);
  // With 40 as the highest listed value, a new name gets line number 41 and its variable 42.
  ctx.script->environment.set(name, Value(number + 1));
  log_and_print("Added projectile [%s] as number %d\n", name, number);
}

void run_later_action(RunContext& ctx, const tp::ADD_SECTYPE& action) {
  check_symbol(action.name, "the secondary type");
  const std::string table = ids_text(ctx, "SECTYPE.IDS", "IDS V1.0\r\n");
  const IdsFile ids("SECTYPE", table);
  std::int64_t number = 0;
  if (const std::optional<std::int32_t> listed = ids.value_of(action.name)) {
    number = *listed;
  } else {
    // A highest value of 254 gives 255; a highest of 255 gives 256, which fails before the table
    // is written.
    number = highest_value(ids) + 1;
    if (number > k_max_sectype)
      throw Failure(fmt::sprintf("no secondary type is free: SECTYPE.IDS reaches %d", number - 1));
    add_ids_line(ctx, "SECTYPE.IDS", table, number, action.name);
  }
  const auto* local = std::get_if<LocalString>(&action.text);
  // A LocalString with an empty male text is passed over; a text held in another form is resolved
  // regardless.
  if (!local || !local->male_text().empty()) resolve_text(ctx.game, ctx.translations, action.text);
  ctx.script->environment.set(action.name, Value(number));
  log_and_print("Added secondary type [%s] as number %d\n", action.name, number);
}

void run_later_action(RunContext& ctx, const tp::ADD_SPELL& action) {
  Evaluation evaluation(ctx, nullptr);
  const std::int64_t type = evaluation->integer(*action.type);
  const std::int64_t level = evaluation->integer(*action.level);
  // Has to precede free_spell_number, which uses the type as a table index.
  if (type < 1 || type > 4)
    throw Failure(fmt::sprintf(
        "the type %d is none of 1 (priest), 2 (wizard), 3 (innate) and 4 (class)", type));
  if (level < 1 || level > 9) throw Failure(fmt::sprintf("the level %d is not 1-9", level));
  check_symbol(action.ids_name, "the spell");
  const std::string file = expanded(ctx, action.file);
  std::string bytes = read_mod_file(*ctx.script, file);
  const std::string table = ids_text(ctx, "SPELL.IDS", nullptr);
  const IdsFile ids("SPELL", table);
  const std::optional<std::int32_t> listed = ids.value_of(action.ids_name);
  // A listed name keeps its number even when it belongs to another type or level than the action
  // gives.
  const std::int64_t number = listed ? *listed : free_spell_number(ctx, ids, type, level);
  const std::optional<std::string> resource = spell_resource_name(number);
  if (!resource)
    throw Failure(fmt::sprintf("SPELL.IDS lists %s as %d, which names no spell resource",
                               action.ids_name, number));
  // Patching comes before both writes, so a patch that throws leaves neither a spell file nor an
  // IDS line from this action.
  bytes = apply_patches(ctx, std::move(bytes), action.patches);
  write_game_file(ctx.transaction.writer(), join_resource_name("override", *resource, "SPL"),
                  bytes);
  if (!listed) add_ids_line(ctx, "SPELL.IDS", table, number, action.ids_name);
  ctx.script->environment.set(action.ids_name, Value(*resource));
  log_and_print("Added spell [%s] as [%s], number %d\n", action.ids_name, *resource, number);
}

void reload_key_if_put_back(Game& game, const std::vector<std::string>& paths) {
  // Only a path without a slash of either kind counts, in any letter case: "Chitin.Key" does,
  // "override/chitin.key" does not.
  const bool put_back = std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
    return equal_upper(last_path_component(replace_all(path, '\\', '/')), "CHITIN.KEY") &&
           path.find_first_of("/\\") == std::string::npos;
  });
  if (!put_back) return;
  const std::string path = key_file();
  game.key = load_key(path, load_file(path));
}

}  // namespace tazel
