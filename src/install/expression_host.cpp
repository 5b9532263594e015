/*
 * Answers what an expression asks about the game, the mod's files and the installed log by looking
 * it up in the RunContext that InstallerHost holds by reference, so the context has to outlive the
 * host. Questions that need a resource's bytes go through find_resource, where absence is an
 * ordinary answer that becomes false, -1 or a second try among the mod's files. A question about a
 * dialogue state takes two steps: the text is turned into the strref the game already has, then
 * the dialogue's states are searched for that number.
 */
#include "install/expression_host.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "dialog/translations.h"
#include "game/dialogue.h"
#include "game/dlg.h"
#include "game/game_id.h"
#include "lang/parse.h"

namespace tazel {
namespace {

std::optional<LoadedResource> find_resource(Game& game, std::string_view resource) {
  const SplitName name = split_ext(to_upper(resource));
  // Asking first turns absence into nullopt. What load_resource throws for a resource that does
  // exist is not caught here and reaches the caller.
  if (!tazel::resource_exists(game, name.base, name.ext)) return std::nullopt;
  return load_resource(game, Lookup::SearchFolders, name.base, name.ext);
}

// The strref a text already has in the game, without queueing it: -1 when it has none.
std::int64_t existing_strref(RunContext& ctx, const TlkString& text) {
  // Translation comes first, since its result decides the route: a TlkIndex already carries its
  // strref, a LocalString has to be searched for in the game's strings, and any other kind counts
  // as having none.
  const TlkString translated = translated_text(ctx.translations, text);
  if (const auto* index = std::get_if<TlkIndex>(&translated)) return index->strref;
  if (const auto* local = std::get_if<LocalString>(&translated)) {
    std::optional<std::int32_t> found =
        find_string(*local, ctx.game.dialog, ctx.game.female(), ctx.game.dialog_index);
    return found ? *found : -1;
  }
  return -1;
}

// The state of the dialogue that says the strref: -1 if none, -2 if several.
std::int64_t state_saying(RunContext& ctx, std::int64_t strref, std::string_view dialogue) {
  // existing_strref reports an unknown text as -1, which ends the search here before the dialogue
  // is loaded.
  if (strref < 0) return -1;
  std::optional<LoadedResource> resource = find_resource(ctx.game, std::string(dialogue) + ".DLG");
  if (!resource) return -1;
  const Dialogue loaded = load_dlg(to_upper(dialogue), resource->bytes, ctx.game.from_index);
  std::int64_t found = -1;
  for (std::size_t i = 0; i < loaded.states.size(); ++i) {
    const auto* index = std::get_if<TlkIndex>(&loaded.states[i]->say);
    if (!index || index->strref != strref) continue;
    // A second match settles the answer, so the remaining states are not looked at: if states 3
    // and 7 both say the strref, the loop stops at 7 with -2.
    if (found >= 0) return -2;
    found = static_cast<std::int64_t>(i);
  }
  return found;
}

}  // namespace

std::string normalised_tp2_name(std::string_view tp2_file) {
  std::string name = to_upper(last_path_component(tp2_file));
  // The prefix is compared in upper case, so the name must be upper-cased before this.
  // "mymod/setup-mymod.tp2" becomes "SETUP-MYMOD.TP2" and then "MYMOD.TP2"; the extension stays.
  if (name.starts_with("SETUP-")) name.erase(0, 6);
  return name;
}

bool mod_installed(const std::vector<LogEntry>& log, std::string_view tp2_file,
                   std::int64_t component) {
  const std::string wanted = normalised_tp2_name(tp2_file);
  for (const LogEntry& entry : log) {
    // An entry that was permanently uninstalled is passed over rather than ending the search, so
    // another entry for the same component can still count.
    if (entry.component == component && entry.status != LogStatus::Permanently_Uninstalled &&
        normalised_tp2_name(entry.tp2_file) == wanted)
      return true;
  }
  return false;
}

// Each takes a list of ids separated by blanks and holds when any of them does.
bool InstallerHost::game_is(std::string_view ids) {
  for (std::string_view id : split_blanks(ids))
    if (tazel::game_is(context_.game, id)) return true;
  return false;
}

bool InstallerHost::game_includes(std::string_view campaigns) {
  for (std::string_view campaign : split_blanks(campaigns))
    if (tazel::game_includes(context_.game, campaign)) return true;
  return false;
}

bool InstallerHost::engine_is(std::string_view engines) {
  for (std::string_view engine : split_blanks(engines))
    if (equal_upper(game_engine(context_.game), engine)) return true;
  return false;
}

bool InstallerHost::file_exists(std::string_view file) {
  return mod_file_exists(*context_.script, std::string(file));
}

bool InstallerHost::resource_exists(std::string_view resource) {
  if (context_.script->inline_files.find(resource)) return true;
  const SplitName name = split_ext(to_upper(resource));
  // The comparison is exact against the upper-cased name, so an entry of allowed_missing matches
  // only if it is stored in upper case.
  for (const std::string& allowed : context_.game.settings.allowed_missing)
    if (allowed == to_upper(resource)) return true;
  return tazel::resource_exists(context_.game, name.base, name.ext);
}

std::int64_t InstallerHost::file_size(std::string_view file) {
  if (const std::string* body = context_.script->inline_files.find(file))
    return static_cast<std::int64_t>(body->size());
  // A negative size is reported as 0, so expressions never see a number below zero.
  return std::max<std::int64_t>(tazel::file_size(std::string(file)), 0);
}

bool InstallerHost::file_contains(std::string_view file, std::string_view pattern) {
  // There is no existence check here, unlike in contains(), so a failure to read the file is
  // passed on instead of giving false.
  const std::string bytes = read_mod_file(*context_.script, std::string(file));
  return context_.script->regexps.get(std::string(pattern), true).found_in(bytes);
}

bool InstallerHost::contains(std::string_view name, std::string_view pattern, ContainsIn where) {
  std::optional<LoadedResource> resource = find_resource(context_.game, name);
  std::string bytes;
  // The game's resource wins over a mod file of the same name; the file is tried only when the
  // caller asked for ResourceThenFile.
  if (resource) {
    bytes = std::move(resource->bytes);
  } else if (where == ContainsIn::ResourceThenFile &&
             mod_file_exists(*context_.script, std::string(name))) {
    bytes = read_mod_file(*context_.script, std::string(name));
  } else {
    return false;
  }
  return context_.script->regexps.get(std::string(pattern), true).found_in(bytes);
}

bool InstallerHost::mod_is_installed(std::string_view tp2_file, std::int64_t component) {
  return mod_installed(context_.installer.installed_log, tp2_file, component);
}

std::int64_t InstallerHost::resolve_strref(const TlkString& text) {
  return resolve_text(context_.game, context_.translations, text).strref;
}

std::int64_t InstallerHost::state_which_says(const TlkString& text, std::string_view dialogue) {
  return state_saying(context_, existing_strref(context_, text), dialogue);
}

std::int64_t InstallerHost::state_which_says(std::int64_t number, std::string_view tra_file,
                                             std::string_view dialogue) {
  const std::string file(tra_file);
  if (!mod_file_exists(*context_.script, file)) return -1;
  const std::vector<TraEntry> entries =
      parse_tra(file, read_mod_file(*context_.script, file), TextHooks{});
  // Searching from the end lets the last entry win when a number occurs twice. The first hit
  // decides, even if no state says its text.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->number == number)
      return state_saying(context_, existing_strref(context_, entry->text), dialogue);
  }
  return -1;
}

std::int64_t InstallerHost::ids_of_symbol(std::string_view file, std::string_view symbol) {
  std::optional<LoadedResource> resource = find_resource(context_.game, std::string(file) + ".IDS");
  if (!resource) return -1;
  std::size_t start = 0;
  const std::string& bytes = resource->bytes;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::vector<std::string_view> words =
        split_blanks(std::string_view(bytes).substr(start, end - start));
    // The start moves on before any of the checks below, because each of their continues would
    // otherwise read the same line forever.
    start = end + 1;
    if (words.size() < 2) continue;
    // A line holds the value and then the symbol, so "5 FOO" gives 5 for "foo". With CRLF line
    // ends the carriage return may still cling to the symbol and has to go before the comparison.
    std::string_view name = words[1];
    while (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (!equal_upper(name, symbol)) continue;
    // A matching line whose value does not parse is skipped, and a later line with the same symbol
    // may still answer.
    if (std::optional<std::int64_t> value = parse_wrapping_int64(words[0])) return *value;
  }
  return -1;
}

std::string InstallerHost::text_of(const TlkString& text) {
  return display_text(context_.game, context_.translations, text);
}

}  // namespace tazel
