// Text tables in the 2DA format, which many mods extend rather than replace: a row appended
// (APPEND), a column appended (APPEND_COL) or set (SetColumn, built by ADD_KIT), and the
// next row number and the column count that ADD_KIT numbers its rows by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// The lines of a table: the pieces between runs of CR and LF, none empty.
std::vector<std::string_view> table_lines(std::string_view table);

// What APPEND writes: every line of `table` ended by one CR LF, blank lines left out, then
// `row` and CR LF. An empty table gives a blank line before the row.
std::string table_with_row(std::string_view table, std::string_view row);

// What APPEND_COL writes: each line, a blank and the item of the same position, CR LF.
// The caller gives one item per line.
std::string table_with_column(const std::vector<std::string_view>& lines,
                              const std::vector<std::string>& items);

// What SetColumn writes: each line's words, each padded to 20 characters, with word
// `column` replaced by the line's item, or the item after the last word when the line has
// no such word; CR LF. The caller gives one item per line.
std::string table_with_column_set(const std::vector<std::string_view>& lines,
                                  const std::vector<std::string>& items, int column);

// The actions: each reads the game's table by its upper-cased name (loose files first) and
// writes "override/" + the name as written. APPEND and APPEND_COL do nothing when one of
// their conditions fails; APPEND_COL and SetColumn do nothing with an empty or missing
// table, and fail when the table's lines and the items differ in number.
void run_append(RunContext& context, const tp::APPEND& action);
void run_append_col(RunContext& context, const tp::APPEND_COL& action);
void run_set_column(RunContext& context, const tp::SetColumn& action);

// The label of the table's last row that starts with a digit, plus one. Fails (after
// "ERROR: cannot find line numbers in NAME") when there is no such row or its label is
// no integer.
int count_2da_rows(Game& game, const std::string& name);

// The number of words of the table's sixth line, less one: its data columns. Fails (after
// "ERROR: cannot find col numbers in NAME") when the table has fewer lines.
int count_2da_columns(Game& game, const std::string& name);

}  // namespace tazel
