#include "script/object_layout.h"

#include "base/bytes.h"
#include "game/game_id.h"

namespace tazel {

const ObjectLayout& object_layout(ScriptFormat format) {
  static const ObjectLayout baldur{
      {"EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGNMEN"},
      7,
      false,
      {0, 1, 2, 3, 4, 5, 6},
      false};
  // Written with a rectangle; the games' own scripts also come without one, which the
  // reader accepts.
  static const ObjectLayout icewind_dale{
      {"EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"},
      7,
      true,
      {0, 1, 2, 3, 4, 5, 6},
      false};
  // SUBRACE is stored after ALIGNMNT, AVCLASS and CLASSMSK after the name; text writes
  // the subrace after the race and the two class fields last.
  static const ObjectLayout icewind_dale2{{"EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER",
                                           "ALIGNMNT", "SUBRACE", "AVCLASS", "CLASSMSK"},
                                          8,
                                          true,
                                          {0, 1, 2, 7, 3, 4, 5, 6, 8, 9},
                                          false};
  static const ObjectLayout torment{
      {"EA", "FACTION", "TEAM", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"},
      9,
      true,
      {0, 1, 2, 3, 4, 5, 6, 7, 8},
      true};
  switch (format) {
    case ScriptFormat::IcewindDale:
      return icewind_dale;
    case ScriptFormat::IcewindDale2:
      return icewind_dale2;
    case ScriptFormat::Torment:
      return torment;
    case ScriptFormat::Baldur:
      break;
  }
  return baldur;
}

ScriptFormat script_format_of_game(std::string_view game_id) {
  const std::string id = to_upper(game_id);
  if (id == "IWD" || id == "HOW" || id == "TOTLM") return ScriptFormat::IcewindDale;
  if (id == "IWD2") return ScriptFormat::IcewindDale2;
  if (id == "PST") return ScriptFormat::Torment;
  return ScriptFormat::Baldur;
}

ScriptFormat script_format(const Game& game) { return script_format_of_game(game_engine(game)); }

}  // namespace tazel
