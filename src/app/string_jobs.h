// The command-line jobs on string tables: showing strings by number, searching them,
// appending new ones, merging another table into the loaded one, and the installer text that turns one
// table into another.
#pragma once

#include <deque>
#include <string>

#include "base/output.h"
#include "game/game.h"

namespace tazel {

// --string: one line per strref (MALE and FEMALE lines when the female text differs),
// on standard output only. Returns how many strrefs lie outside the main table.
int show_strings(const Game& game, const std::deque<long long>& strrefs);

// --strfind: every main-table entry that one of the patterns (case-insensitive) matches.
void find_strings(const Game& game, const std::deque<std::string>& patterns);

// --strapp: each text, from the list's front, reuses an equal entry or is queued as a new
// string (appended at the end of the run).
void queue_appended_strings(Game& game, const std::deque<std::string>& texts);

// --tlkmerge: overwrites the loaded main table's first entries with those of the file.
void merge_tlk(Game& game, const std::string& file_name);

// --tlkcmp-from/--tlkcmp-to: STRING_SET lines and translation lines for every entry whose
// text differs.
void compare_tlk(const std::string& from, const std::string& to, OutputChannel& out);

}  // namespace tazel
