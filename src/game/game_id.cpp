#include "game/game_id.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "game/game.h"

namespace tazel {
namespace {

// One game: its id, its name, the engine that runs it, the markers it has and lacks, the
// other ids it answers to, and the campaigns it holds. Lists are space-separated.
struct GameRow {
  const char* id;
  const char* name;
  const char* engine;
  const char* has;
  const char* lacks;
  const char* also_is;
  const char* includes;
};

// The games, tried in this order; the first row whose markers the game has and whose
// absent markers it lacks is the game. A marker counts when it is in the KEY or in the
// game's override folder (the converted games, Tutu and BGT, keep their areas there).
//
// The markers are to be confirmed on real games: no installation was at hand when the table
// was written, so each row says why its markers should tell its game apart.
//
// - UI.MENU, the Enhanced Edition engines' interface file, is in every Enhanced Edition and
//   in no classic game, so the Enhanced Editions come first and the classic rows need not
//   say that they lack it.
// - eet: the Enhanced Edition Trilogy is BG2:EE with Baldur's Gate and Siege of Dragonspear
//   brought in. It has BG2's AR0602.ARE (Irenicus's dungeon, where Shadows of Amn starts)
//   and ToB's AR6200.ARE, and, unlike BG2:EE alone, SoD's BD0103.ARE, whose BD names clash
//   with nothing in BG2 and so keep their names.
// - bg2ee: BG2:EE has both BG2 markers and UI.MENU; the eet row above takes the trilogy.
// - iwdee: IWD:EE holds Heart of Winter, so it has AR9100.ARE (Lonelywood, where Heart of
//   Winter begins); no Baldur's Gate game numbers its areas that high.
// - pstee: PST:EE has Torment's FACTION.IDS, the script field that only Torment's objects
//   have (its object records carry a faction and a team).
// - sod: Baldur's Gate:EE with Siege of Dragonspear installed has UI.MENU, Candlekeep's
//   AR2600.ARE, SoD's BD0103.ARE, and not AR0602.ARE. It is still BGEE for mods that ask
//   whether the game is bgee.
// - bgee: UI.MENU and AR2600.ARE without AR0602.ARE (BG2:EE has no Candlekeep of that name,
//   and eet's comes through its own names).
// - bgt: the Baldur's Gate Trilogy conversion brings Baldur's Gate into BG2 (with ToB) under
//   new area numbers; AR7200.ARE stands for those, which BG2 itself does not use.
// - tutu_totsc, tutu: Tutu plays Baldur's Gate on the BG2 engine with its areas renamed with
//   the FW prefix: FW2600.ARE is its Candlekeep, FW1000.ARE its Ulgoth's Beard, which only
//   Tales of the Sword Coast has. It sits on a BG2 install, so it comes before tob and soa.
//   Its campaign is Baldur's Gate's, not Shadows of Amn.
// - tob: AR0602.ARE and ToB's AR6200.ARE, without the conversions above.
// - soa: AR0602.ARE without AR6200.ARE. bg2 is the same game under the other name mods use:
//   it is never detected (soa comes first) but may be given with --game-id, and each answers
//   to the other.
// - iwd2: IWD2's CLASSMSK.IDS, one of the script fields of its third-edition objects (class
//   masks, subraces), which no other game has.
// - pst: Torment's FACTION.IDS, as for pstee, without UI.MENU.
// - totlm, how, iwd: Icewind Dale's objects use ALIGN.IDS where the Baldur's Gate games use
//   ALIGNMEN.IDS (Torment has it as well, and its row comes first). Heart of Winter adds
//   AR9100.ARE (Lonelywood), Trials of the Luremaster AR9600.ARE (the Luremaster's castle),
//   which needs Heart of Winter.
// - totsc, bg1: Candlekeep's AR2600.ARE without AR0602.ARE; Tales of the Sword Coast adds
//   AR1000.ARE (Ulgoth's Beard).
//
// The campaigns (GAME_INCLUDES): tob in tob, bgt, bg2ee and eet; sod in sod and eet; soa in
// every game that plays Shadows of Amn; bg1 and totsc in every game that plays Baldur's Gate
// (BGEE holds Tales of the Sword Coast); each Icewind Dale campaign in the games that hold it.
constexpr GameRow k_games[] = {
    {"eet", "Enhanced Edition Trilogy", "bg2ee", "UI.MENU AR0602.ARE AR6200.ARE BD0103.ARE", "", "",
     "bg1 totsc sod soa tob"},
    {"bg2ee", "Baldur's Gate II: Enhanced Edition", "bg2ee", "UI.MENU AR0602.ARE AR6200.ARE", "",
     "", "soa tob"},
    {"iwdee", "Icewind Dale: Enhanced Edition", "iwdee", "UI.MENU AR9100.ARE", "", "",
     "iwd how totlm"},
    {"pstee", "Planescape: Torment: Enhanced Edition", "pstee", "UI.MENU FACTION.IDS", "", "",
     "pst"},
    {"sod", "Baldur's Gate: Enhanced Edition with Siege of Dragonspear", "bgee",
     "UI.MENU AR2600.ARE BD0103.ARE", "AR0602.ARE", "bgee", "bg1 totsc sod"},
    {"bgee", "Baldur's Gate: Enhanced Edition", "bgee", "UI.MENU AR2600.ARE", "AR0602.ARE", "",
     "bg1 totsc"},
    {"bgt", "Baldur's Gate Trilogy", "bg2", "AR0602.ARE AR6200.ARE AR7200.ARE", "", "",
     "bg1 totsc soa tob"},
    {"tutu_totsc", "Baldur's Gate with Tales of the Sword Coast on the BG2 engine (Tutu)", "bg2",
     "FW2600.ARE FW1000.ARE", "", "", "bg1 totsc"},
    {"tutu", "Baldur's Gate on the BG2 engine (Tutu)", "bg2", "FW2600.ARE", "", "", "bg1"},
    {"tob", "Baldur's Gate II: Throne of Bhaal", "bg2", "AR0602.ARE AR6200.ARE", "", "", "soa tob"},
    {"soa", "Baldur's Gate II: Shadows of Amn", "bg2", "AR0602.ARE", "AR6200.ARE", "bg2", "soa"},
    {"bg2", "Baldur's Gate II: Shadows of Amn", "bg2", "AR0602.ARE", "AR6200.ARE", "soa", "soa"},
    {"iwd2", "Icewind Dale II", "iwd2", "CLASSMSK.IDS", "", "", "iwd2"},
    {"pst", "Planescape: Torment", "pst", "FACTION.IDS", "", "", "pst"},
    {"totlm", "Icewind Dale: Trials of the Luremaster", "iwd", "ALIGN.IDS AR9600.ARE", "", "",
     "iwd how totlm"},
    {"how", "Icewind Dale: Heart of Winter", "iwd", "ALIGN.IDS AR9100.ARE", "", "", "iwd how"},
    {"iwd", "Icewind Dale", "iwd", "ALIGN.IDS", "", "", "iwd"},
    {"totsc", "Baldur's Gate: Tales of the Sword Coast", "bg1", "AR2600.ARE AR1000.ARE",
     "AR0602.ARE", "", "bg1 totsc"},
    {"bg1", "Baldur's Gate", "bg1", "AR2600.ARE", "AR0602.ARE", "", "bg1"},
};

std::vector<std::string_view> words_of(const char* list) {
  std::vector<std::string_view> words;
  for (std::string_view word : split_blanks(list)) words.push_back(word);
  return words;
}

// A row with its lists split once.
struct Row {
  const GameRow* row;
  std::vector<std::string_view> has;
  std::vector<std::string_view> lacks;
  std::vector<std::string_view> also_is;
  std::vector<std::string_view> includes;
};

struct Table {
  std::vector<Row> rows;
  std::vector<std::string_view> markers;  // every marker of the table once, in table order
  Table() {
    for (const GameRow& game : k_games) {
      rows.push_back({&game, words_of(game.has), words_of(game.lacks), words_of(game.also_is),
                      words_of(game.includes)});
      for (std::string_view marker : rows.back().has) add_marker(marker);
      for (std::string_view marker : rows.back().lacks) add_marker(marker);
    }
  }
  void add_marker(std::string_view marker) {
    if (std::find(markers.begin(), markers.end(), marker) == markers.end())
      markers.push_back(marker);
  }
};

const Table& table() {
  static const Table instance;
  return instance;
}

const Row* row_of(std::string_view id) {
  for (const Row& row : table().rows) {
    if (equal_upper(row.row->id, id)) return &row;
  }
  return nullptr;
}

const Row* row_of(const Game& game) {
  return game.identity.id.empty() ? nullptr : row_of(game.identity.id);
}

bool has_marker(const Game& game, std::string_view marker) {
  const SplitName name = split_ext(marker);
  if (find_resource(game.key, name.base, name.ext) != nullptr) return true;
  return file_size(game.game_dir + "/override/" + std::string(marker)) > 0;
}

bool contains(const std::vector<std::string_view>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool contains_any_case(const std::vector<std::string_view>& list, std::string_view word) {
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view entry) { return equal_upper(entry, word); });
}

bool matches(const Row& row, const std::vector<std::string_view>& found) {
  return std::all_of(row.has.begin(), row.has.end(),
                     [&](std::string_view marker) { return contains(found, marker); }) &&
         std::none_of(row.lacks.begin(), row.lacks.end(),
                      [&](std::string_view marker) { return contains(found, marker); });
}

template <typename Words>
std::string joined(const Words& words) {
  std::string text;
  for (std::string_view word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::string or_none(const std::string& text) {
  return text.empty() ? "(none)" : text;
}

}  // namespace

std::vector<std::string_view> known_game_ids() {
  std::vector<std::string_view> ids;
  for (const GameRow& game : k_games) ids.push_back(game.id);
  return ids;
}

bool is_known_game_id(std::string_view id) {
  return row_of(id) != nullptr;
}

void identify(Game& game, const std::optional<std::string>& given) {
  GameIdentity& identity = game.identity;
  identity = GameIdentity{};
  std::vector<std::string_view> found;
  for (std::string_view marker : table().markers) {
    if (!has_marker(game, marker)) continue;
    found.push_back(marker);
    identity.markers_found.emplace_back(marker);
  }
  for (const Row& row : table().rows) {
    if (!matches(row, found)) continue;
    identity.detected = row.row->id;
    break;
  }
  identity.id = identity.detected;
  if (given) {
    const Row* row = row_of(*given);
    if (row == nullptr) throw Failure("unknown game id " + *given);
    identity.id = row->row->id;
    identity.source = IdSource::Given;
  }
}

std::string_view game_id(const Game& game) {
  return game.identity.id;
}

std::string_view game_name(const Game& game) {
  const Row* row = row_of(game);
  return row ? row->row->name : "";
}

std::string_view game_engine(const Game& game) {
  const Row* row = row_of(game);
  return row ? row->row->engine : "";
}

bool game_is(const Game& game, std::string_view id) {
  const Row* row = row_of(game);
  return row && (equal_upper(row->row->id, id) || contains_any_case(row->also_is, id));
}

bool engine_is(const Game& game, std::string_view engine) {
  const Row* row = row_of(game);
  return row && equal_upper(row->row->engine, engine);
}

bool is_enhanced_edition(const Game& game) {
  for (std::string_view engine : {"bgee", "bg2ee", "iwdee", "pstee"})
    if (engine_is(game, engine)) return true;
  return false;
}

const std::vector<std::string_view>& included_games(const Game& game) {
  static const std::vector<std::string_view> none;
  const Row* row = row_of(game);
  return row ? row->includes : none;
}

bool game_includes(const Game& game, std::string_view id) {
  const std::vector<std::string_view>& campaigns = included_games(game);
  if (contains_any_case(campaigns, id)) return true;
  // Another name of a campaign (bg2 for soa) counts as the campaign.
  const Row* named = row_of(id);
  return named &&
         std::any_of(named->also_is.begin(), named->also_is.end(),
                     [&](std::string_view other) { return contains_any_case(campaigns, other); });
}

std::string describe_game(const Game& game) {
  const GameIdentity& identity = game.identity;
  std::string id = "(unknown)";
  if (!identity.id.empty()) id = identity.id + " (" + std::string(game_name(game)) + ")";
  if (identity.source == IdSource::Given) id += ", given by --game-id";
  std::string text;
  text += "Game folder: " + game.game_dir + "\n";
  text += "Game id: " + id + "\n";
  text += "Detected: " + (identity.detected.empty() ? "(unknown)" : identity.detected) + "\n";
  text += "Engine: " + (game_engine(game).empty() ? "(unknown)" : std::string(game_engine(game))) +
          "\n";
  text += "Includes: " + or_none(joined(included_games(game))) + "\n";
  text += "Markers found: " + or_none(joined(identity.markers_found)) + "\n";
  text += "Language: " + or_none(game.language) + "\n";
  text += "DIALOG.TLK: " + game.dialog_path + "\n";
  text += "DIALOGF.TLK: " + game.dialogf_path + "\n";
  return text;
}

}  // namespace tazel
