/*
 * Adds rows and columns to line-based text tables, sets columns in them, and derives the next row
 * label and the column count. Each action reads the whole table as one string, has a helper
 * without side effects build the new text, and writes the result in one go, so a failed check
 * leaves the file as it was. The column actions first cut the table into views of its non-blank
 * lines and pair them with the items by position, which is why the two numbers are compared before
 * anything is built. The string must outlive those views. Writes go through the transaction's
 * writer, except for an append that asks for no backup or reaches outside the game folder.
 */
#include "install/tables.h"

#include <optional>

#include <fmt/printf.h>

#include "base/bytes.h"
#include "base/confinement.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "eval/expand.h"
#include "install/file_actions.h"
#include "install/game_files.h"
#include "install/locations.h"

namespace tazel {
namespace {

bool is_line_break(char c) {
  return c == '\r' || c == '\n';
}

// Notes why each IF or UNLESS holds or fails; `subject` is what is appended and where, as
// the notes show it.
bool append_conditions_hold(RunContext& context, const std::vector<CopyCondition>& conditions,
                            tp::SearchMode mode, std::string_view contents,
                            const std::string& subject) {
  // The callback only writes the notes; the decision is what conditions_hold returns.
  return conditions_hold(context, conditions, mode, contents,
                         [&](const CopyCondition& condition, bool holds) {
    // For UNLESS a condition that holds means the pattern is absent, so its two texts are the
    // reverse of those for IF. A size condition leaves no note.
    std::visit(Overloaded{
                   [&](const tp::IF& c) {
                     log_only(holds ? "May append %s because it DOES contain [%s]\n"
                                    : "Not appending %s because it does NOT contain [%s]\n",
                              subject, c.pattern);
                   },
                   [&](const tp::UNLESS& c) {
                     log_only(holds ? "May append %s because it does NOT contain [%s]\n"
                                    : "Not appending %s because it DOES contains [%s]\n",
                              subject, c.pattern);
                   },
                   [](const tp::IF_SIZE_IS&) {},
               },
               condition);
  });
}

// The table's lines, one per item; a different count is reported as `verb` ("append" or
// "set") and fails.
std::vector<std::string_view> lines_for_items(std::string_view table, const std::string& file,
                                              std::size_t items, const char* verb) {
  // The views point into `table`, so the caller keeps that text alive while it uses them. Blank
  // lines are not counted and need no item. Once the numbers agree, the builders can index the
  // items by line number.
  std::vector<std::string_view> lines = table_lines(table);
  if (lines.size() != items) {
    log_and_print(
        "Cannot %s column-wise because there are %d lines in %s but I was only given %d things "
        "to append\n",
        verb, lines.size(), file, items);
    throw Failure(fmt::sprintf("cannot %s column-wise to %s", verb, file));
  }
  return lines;
}

// The table an action changes column-wise, or nothing when it is empty or missing (noted).
std::optional<std::string> table_to_change(Game& game, const std::string& file) {
  // An empty table is no failure: the callers return without writing. A missing one gets this far
  // only if read_game_resource lets it pass as empty text.
  std::string table = read_game_resource(game, file);
  if (!table.empty()) return table;
  log_or_print("[%s]: empty or does not exist\n", file);
  return std::nullopt;
}

// "ROW1" gets 16 blanks. The size test keeps the unsigned subtraction from wrapping around for
// longer words.
void append_padded(std::string& out, std::string_view word) {
  out += word;
  if (word.size() < 20) out.append(20 - word.size(), ' ');
}

// Counts in the 2DA resource `name` (name and extension as given); any failure, of the
// reading too, prints `message` first and passes on.
template <typename Count>
int counted(Game& game, const std::string& name, const char* message, Count&& count) {
  // The load and the count share one try block, so a missing resource and a bad label print the
  // same line. The bare throw passes on the original exception, which still tells them apart.
  // `message` is a format with one %s for the name.
  try {
    const SplitName split = split_ext(name);
    return count(load_resource(game, Lookup::SearchFolders, split.base, split.ext).bytes);
  } catch (const std::exception&) {
    log_and_print(message, name);
    throw;
  }
}

// Where the last line that starts with a digit starts, if any line does.
std::optional<std::size_t> last_numbered_line(std::string_view table) {
  // The test comes before the decrement, so i runs from the last byte down to 1 and table[i - 1]
  // is always in range; an empty table ends the loop at once. Byte 0 is never tried, so the "2DA"
  // signature that opens a table is not taken for a numbered row. A digit after leading blanks
  // does not count either.
  for (std::size_t i = table.size(); i-- > 1;) {
    if (table[i] >= '0' && table[i] <= '9' && is_line_break(table[i - 1])) return i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> table_lines(std::string_view table) {
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < table.size()) {
    if (is_line_break(table[i])) {
      ++i;
      continue;
    }
    // The end of the text closes a line too, so a last line without a line break is kept.
    std::size_t end = i;
    while (end < table.size() && !is_line_break(table[end])) ++end;
    lines.push_back(table.substr(i, end - i));
    i = end;
  }
  return lines;
}

std::string table_with_row(std::string_view table, std::string_view row) {
  std::string out;
  // The 4 is for two CR LF pairs, one to close an unfinished last line and one after the row. Lone
  // LFs that grow to CR LF may still need more room.
  out.reserve(table.size() + row.size() + 4);
  // Starting outside a break makes a run of breaks at the very start come out as one blank line.
  bool in_break = false;
  for (char c : table) {
    if (is_line_break(c)) {
      // Only the first character of a run writes a line end, so "0", CR LF, LF, "A" becomes "0",
      // CR LF, "A".
      if (!in_break) out += "\r\n";
      in_break = true;
    } else {
      out += c;
      in_break = false;
    }
  }
  // True for a last line without a line end, and also for an empty table, where it gives the blank
  // line before the row.
  if (!in_break) out += "\r\n";
  out += row;
  out += "\r\n";
  return out;
}

std::string table_with_column(const std::vector<std::string_view>& lines,
                              const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The line is copied with its own spacing. An empty item still leaves the blank after the
    // line.
    out += lines[i];
    out += ' ';
    out += items[i];
    out += "\r\n";
  }
  return out;
}

std::string table_with_column_set(const std::vector<std::string_view>& lines,
                                  const std::vector<std::string>& items, int column) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string_view> words = split_blanks(lines[i]);
    for (std::size_t k = 0; k < words.size(); ++k)
      append_padded(out, static_cast<int>(k) == column ? std::string_view(items[i]) : words[k]);
    // With column 2, a line of two words gets its item as the third word. A line of one word gets
    // it as the second, since no filler stands in for the missing word. A negative column matches
    // no word, so the item goes last on each line.
    if (column < 0 || words.size() <= static_cast<std::size_t>(column))
      append_padded(out, items[i]);
    out += "\r\n";
  }
  return out;
}

// APPEND to a game resource, written into override; APPEND_OUTER to any file, in place.
// The text is the action's (expanded) or, for APPEND_FILE, the contents of a file.
void run_append(RunContext& context, const tp::APPEND& action) {
  log_and_print("Appending game text ...\n");
  const Environment& variables = context.script->environment;
  const std::string file = expand(action.file, variables);
  const bool outer = action.target == tp::AppendTarget::OuterFile;
  // A missing outer file counts as empty, so the append creates it. A missing game resource is
  // left to read_game_resource to judge.
  const std::string table = outer ? (mod_file_exists(*context.script, file)
                                         ? read_mod_file(*context.script, file)
                                         : std::string())
                                  : read_game_resource(context.game, file);
  // For a file only its name is expanded; its contents are appended as they are.
  std::string text = action.from == tp::AppendFrom::File
                         ? read_mod_file(*context.script, expand(action.text, variables))
                         : expand(action.text, variables);
  // APPEND_FILE: the file's last line end is the one the append writes after it.
  if (action.from == tp::AppendFrom::File && text.ends_with('\n')) {
    text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
  }
  const std::string subject = fmt::sprintf("[%s...] to [%s]", text.substr(0, 10), file);
  if (!append_conditions_hold(context, action.conditions, action.condition_mode, table, subject))
    return;
  std::string result;
  // Handled apart because table_with_row would put a blank line before the first row of a new
  // file.
  if (outer && table.empty()) {
    result = text + "\r\n";
  } else if (action.keep_crlf) {
    // Keeps the table's own line ends and blank lines, adding a break only if the last line lacks
    // one. The empty test must come first, as back() needs at least one character.
    result = table;
    if (!result.empty() && !is_line_break(result.back())) result += "\r\n";
    result += text + "\r\n";
  } else {
    result = table_with_row(table, text);
  }
  // A file outside the game folder that APPEND_OUTER names is the mod's business: it is
  // not recorded, since an uninstall list that names it could not be read back.
  const Escape escape = outer ? escape_from(".", file) : Escape::None;
  if (escape != Escape::None && !action.no_backup)
    log_and_print("WARNING: [%s] %s: appended to without a backup, as uninstalling the "
                  "component leaves files outside the game folder as they are\n",
                  printable(file), escape_text(escape));
  // A default FileWriter has no journal behind it, so nothing is recorded for an uninstall.
  const FileWriter writer = action.no_backup || escape != Escape::None
                                ? FileWriter()
                                : context.transaction.writer();
  write_game_file(writer, outer ? file : "override/" + file, result);
  log_or_print("Appended text to [%s]\n", file);
}

void run_append_col(RunContext& context, const tp::APPEND_COL& action) {
  log_and_print("Appending game text column-wise ...\n");
  const std::optional<std::string> table = table_to_change(context.game, action.file);
  if (!table) return;
  const std::string subject = fmt::sprintf("cols to [%s]", action.file);
  if (!append_conditions_hold(context, action.conditions, action.condition_mode, *table, subject))
    return;
  // Comes after the conditions, so an action they rule out is skipped even if its items do not fit
  // the table.
  const auto lines = lines_for_items(*table, action.file, action.items.size(), "append");
  write_game_file(context.transaction.writer(), "override/" + action.file, table_with_column(lines, action.items));
  log_or_print("Appended text to [%s] column-wise\n", action.file);
}

void run_set_column(RunContext& context, const tp::SetColumn& action) {
  log_and_print("Setting game text column-wise ...\n");
  const std::optional<std::string> table = table_to_change(context.game, action.file);
  if (!table) return;
  // Throws before the write below when the numbers differ, so the table stays as it was.
  const auto lines = lines_for_items(*table, action.file, action.items.size(), "set");
  write_game_file(context.transaction.writer(), "override/" + action.file,
                  table_with_column_set(lines, action.items, action.column));
  log_or_print("Set text in [%s] column-wise\n", action.file);
}

int count_2da_rows(Game& game, const std::string& name) {
  return counted(game, name, "ERROR: cannot find line numbers in %s\n", [&](std::string_view t) {
    // The last such row decides, not the highest label: rows 39 and then 5 give 6.
    const std::optional<std::size_t> line = last_numbered_line(t);
    if (!line) throw Failure("cannot find line numbers in " + name);
    // The text from `line` on starts with a digit, so there is a first word to take. The addition
    // is done unsigned because signed overflow is undefined: 2147483647 gives -2147483648.
    const std::int32_t label = integer_value(split_blanks(t.substr(*line)).front());
    // TP2 integers wrap around at 32 bits.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(label) + 1);
  });
}

int count_2da_columns(Game& game, const std::string& name) {
  return counted(game, name, "ERROR: cannot find col numbers in %s\n", [&](std::string_view t) {
    const std::vector<std::string_view> lines = table_lines(t);
    if (lines.size() < 6) throw Failure("cannot find col numbers in " + name);
    // Blank lines do not count towards the six. The first word is the row's label, so "Z 7 8 9 10"
    // has four columns.
    return static_cast<int>(split_blanks(lines[5]).size()) - 1;
  });
}

}  // namespace tazel
