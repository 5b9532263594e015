/*
 * Reads and edits 2DA tables that stay plain text in the patch target's buffer. The buffer is
 * split into lines of words, held as byte offsets; a patch keeps the lines with enough words as
 * its rows, finds a word by row and column, and reads it or splices new text over it. The split is
 * cached on the target, so code that edits the buffer must raise the generation, or later patches
 * would work with stale offsets. Tables read at once and changes queued for later are kept in the
 * script under a name.
 */
#include "install/table_patches.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/error.h"
#include "eval/expand.h"

namespace tazel {
namespace {

// A carriage return counts as blank, so the last word of a CRLF line does not carry it.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Offsets count from the start of the table, not of the line: a line "A  B" starting at 10 gives
// the words 10 to 11 and 13 to 14, ends excluded.
TableLine line_at(std::string_view table, std::size_t start, std::size_t end) {
  TableLine line;
  line.start = start;
  line.end = end;
  std::size_t i = start;
  while (i < end) {
    while (i < end && is_blank(table[i])) ++i;
    // Trailing blanks end here; without this test they would add an empty word and raise the word
    // count.
    if (i == end) break;
    const std::size_t word_start = i;
    while (i < end && !is_blank(table[i])) ++i;
    line.words.push_back({word_start, i});
  }
  return line;
}

// The lines of the target's table, computed once while its buffer does not change.
const std::vector<TableLine>& lines_of(PatchTarget& target) {
  if (!target.has_buffer) throw Failure("a 2DA patch is only valid in a patch");
  // The cast relies on `derived` holding nothing but this vector type when its generation matches.
  if (target.derived && target.derived_generation == target.generation)
    return *static_cast<const std::vector<TableLine>*>(target.derived.get());
  auto lines = std::make_shared<const std::vector<TableLine>>(table_lines_of(target.buffer));
  target.derived = lines;
  target.derived_generation = target.generation;
  return *lines;
}

// The rows: the lines with at least `min_columns` words.
std::vector<const TableLine*> rows_of(const std::vector<TableLine>& lines,
                                      std::int64_t min_columns) {
  // The pointers lead into the cached lines, so they must not outlive them. Skipped lines shift
  // the numbering: with word counts 1, 1, 3, 4, 4 and a minimum of 4, row 0 is the fourth line.
  std::vector<const TableLine*> rows;
  for (const TableLine& line : lines)
    if (static_cast<std::int64_t>(line.words.size()) >= min_columns) rows.push_back(&line);
  return rows;
}

const TableLine::Word& entry_at(const std::vector<const TableLine*>& rows, std::int64_t row,
                                std::int64_t column, const char* patch) {
  // Rows and columns count from 0, and column 0 is the first word of the line. The column is
  // checked against this row alone, as rows may differ in length.
  if (row < 0 || row >= static_cast<std::int64_t>(rows.size()))
    throw Failure(
        fmt::sprintf("%s: row %d is not in the table's %d rows", patch, row, rows.size()));
  const TableLine& line = *rows[static_cast<std::size_t>(row)];
  if (column < 0 || column >= static_cast<std::int64_t>(line.words.size()))
    throw Failure(fmt::sprintf("%s: row %d has no column %d", patch, row, column));
  return line.words[static_cast<std::size_t>(column)];
}

std::string word_text(std::string_view table, const TableLine::Word& word) {
  return std::string(table.substr(word.start, word.end - word.start));
}

// A value of another length moves everything behind it, so offsets taken earlier must not be used
// after this call.
void replace_entry(PatchTarget& target, const TableLine::Word& word, const std::string& value) {
  target.buffer.replace(word.start, word.end - word.start, value);
  ++target.generation;
}

std::string table_variable(Evaluator& evaluator, const VarRef& table) {
  return evaluator.variable_name(table);
}

}  // namespace

std::vector<TableLine> table_lines_of(std::string_view table) {
  std::vector<TableLine> lines;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    TableLine line = line_at(table, start, end);
    // Blank lines are dropped, so an index into the result counts only lines with words.
    if (!line.words.empty()) lines.push_back(std::move(line));
    // For a last line without a newline this goes past the size, which ends the loop.
    start = end + 1;
  }
  return lines;
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::COUNT_2DA_ROWS& count) {
  Evaluation evaluation(ctx, &target);
  const std::int64_t min_columns = evaluation->integer(*count.min_columns);
  const auto rows = rows_of(lines_of(target), min_columns);
  store(ctx, *evaluation, count.target, Value(static_cast<std::int64_t>(rows.size())));
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::COUNT_2DA_COLS& count) {
  Evaluation evaluation(ctx, &target);
  const std::vector<TableLine>& lines = lines_of(target);
  // The third line holds the column names and has none above the row labels, hence the one added:
  // "A B C" counts as 4 columns. With fewer than three lines the count is 0.
  const std::int64_t columns = lines.size() > 2 ? lines[2].words.size() + 1 : 0;
  store(ctx, *evaluation, count.target, Value(columns));
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::READ_2DA_ENTRY& read) {
  Evaluation evaluation(ctx, &target);
  const std::int64_t row = evaluation->integer(*read.row);
  const std::int64_t column = evaluation->integer(*read.column);
  const std::int64_t min_columns = evaluation->integer(*read.min_columns);
  const auto rows = rows_of(lines_of(target), min_columns);
  const TableLine::Word& word = entry_at(rows, row, column, "READ_2DA_ENTRY");
  store(ctx, *evaluation, read.target, Value(word_text(target.buffer, word)));
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::SET_2DA_ENTRY& set) {
  Evaluation evaluation(ctx, &target);
  const std::int64_t row = evaluation->integer(*set.row);
  const std::int64_t column = evaluation->integer(*set.column);
  const std::int64_t min_columns = evaluation->integer(*set.min_columns);
  const std::string value = evaluation->text(*set.value);
  const auto rows = rows_of(lines_of(target), min_columns);
  const TableLine::Word word = entry_at(rows, row, column, "SET_2DA_ENTRY");
  replace_entry(target, word, value);
}

// The counted lines as a table of words; the variable becomes the number of rows.
void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::READ_2DA_ENTRIES_NOW& read) {
  Evaluation evaluation(ctx, &target);
  const std::int64_t min_columns = evaluation->integer(*read.min_columns);
  const std::string name = table_variable(*evaluation, read.table);
  // Words are copied out as text, so READ_2DA_ENTRY_FORMER still finds this state after the buffer
  // has changed.
  TableSnapshot snapshot;
  for (const TableLine* line : rows_of(lines_of(target), min_columns)) {
    std::vector<std::string> words;
    for (const TableLine::Word& word : line->words) words.push_back(word_text(target.buffer, word));
    snapshot.rows.push_back(std::move(words));
  }
  // Counted before the move below, which may leave the snapshot without its rows.
  const auto count = static_cast<std::int64_t>(snapshot.rows.size());
  ctx.script->tables[name] = std::move(snapshot);
  ctx.script->environment.set(name, Value(count));
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::READ_2DA_ENTRY_FORMER& read) {
  Evaluation evaluation(ctx, &target);
  const std::string name = table_variable(*evaluation, read.table);
  const std::int64_t row = evaluation->integer(*read.row);
  const std::int64_t column = evaluation->integer(*read.column);
  auto found = ctx.script->tables.find(name);
  if (found == ctx.script->tables.end())
    throw Failure(fmt::sprintf("READ_2DA_ENTRY_FORMER: no table %s was read", name));
  const auto& rows = found->second.rows;
  // The row is tested first, since the last condition indexes with it.
  if (row < 0 || row >= static_cast<std::int64_t>(rows.size()) || column < 0 ||
      column >= static_cast<std::int64_t>(rows[static_cast<std::size_t>(row)].size()))
    throw Failure(fmt::sprintf("READ_2DA_ENTRY_FORMER: %s has no entry at row %d column %d", name,
                               row, column));
  store(ctx, *evaluation, read.target,
        Value(rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]));
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::SET_2DA_ENTRY_LATER& set) {
  Evaluation evaluation(ctx, &target);
  const std::string name = table_variable(*evaluation, set.table);
  // Row, column and value are evaluated now, so later changes to variables do not affect them;
  // whether the entry exists is checked only when the queue is applied.
  LaterTableEntry entry{evaluation->integer(*set.row), evaluation->integer(*set.column),
                        evaluation->text(*set.value)};
  ctx.script->later_entries[name].push_back(std::move(entry));
}

// The queued changes, applied in order from the last byte back so that each position stays
// right; the queue is empty afterwards.
void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::SET_2DA_ENTRIES_NOW& set) {
  Evaluation evaluation(ctx, &target);
  const std::string name = table_variable(*evaluation, set.table);
  const std::int64_t min_columns = evaluation->integer(*set.min_columns);
  // The queue is taken out before any entry is looked up, so it is gone even if one fails. With
  // nothing queued the buffer stays as it is.
  std::vector<LaterTableEntry> entries = std::move(ctx.script->later_entries[name]);
  ctx.script->later_entries.erase(name);
  const auto rows = rows_of(lines_of(target), min_columns);
  std::vector<std::pair<TableLine::Word, std::string>> changes;
  // Every position is looked up in the unchanged buffer, so a bad row or column fails before the
  // first edit.
  for (LaterTableEntry& entry : entries)
    changes.emplace_back(entry_at(rows, entry.row, entry.column, "SET_2DA_ENTRIES_NOW"),
                         std::move(entry.value));
  // The last change of an entry wins; then from the end of the buffer back.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const auto& a, const auto& b) { return a.first.start > b.first.start; });
  // Queued changes at 5 "X", 20 "Y" and 5 "Z" sort to 20 "Y", 5 "X", 5 "Z". "Y" is written first,
  // then `last` moves on to "Z", which replaces the word at 5, and the third pass is skipped.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i > 0 && changes[i].first.start == changes[i - 1].first.start) continue;
    std::size_t last = i;
    while (last + 1 < changes.size() && changes[last + 1].first.start == changes[i].first.start)
      ++last;
    target.buffer.replace(changes[i].first.start, changes[i].first.end - changes[i].first.start,
                          changes[last].second);
  }
  ++target.generation;
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::INSERT_2DA_ROW& insert) {
  Evaluation evaluation(ctx, &target);
  const std::int64_t row = evaluation->integer(*insert.row);
  const std::int64_t min_columns = evaluation->integer(*insert.min_columns);
  const std::string text = expand(insert.text, ctx.script->environment) + "\r\n";
  const auto rows = rows_of(lines_of(target), min_columns);
  // A row equal to the row count is allowed and means appending: with 3 rows, 0 to 2 insert before
  // that row and 3 adds at the end of the buffer.
  if (row < 0 || row > static_cast<std::int64_t>(rows.size()))
    throw Failure(
        fmt::sprintf("INSERT_2DA_ROW: row %d is not within the table's %d rows", row, rows.size()));
  if (row < static_cast<std::int64_t>(rows.size())) {
    target.buffer.insert(rows[static_cast<std::size_t>(row)]->start, text);
  } else {
    // Without this the new row would join an unterminated last line.
    if (!target.buffer.empty() && target.buffer.back() != '\n') target.buffer += "\r\n";
    target.buffer += text;
  }
  ++target.generation;
}

void run_later_patch(RunContext&, PatchTarget& target, const tp::PRETTY_PRINT_2DA&) {
  if (!target.has_buffer) throw Failure("PRETTY_PRINT_2DA is only valid in a patch");
  target.buffer = pretty_printed_table(target.buffer);
  ++target.generation;
}

std::string pretty_printed_table(std::string_view table) {
  const std::vector<TableLine> lines = table_lines_of(table);
  std::vector<std::vector<std::string>> cells;
  // The first two lines are left out of the columns, so that their words do not widen them.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::vector<std::string> row;
    if (i == 2) row.emplace_back();  // the name line starts one column right
    for (const TableLine::Word& word : lines[i].words) row.push_back(word_text(table, word));
    cells.push_back(std::move(row));
  }
  std::vector<std::size_t> widths;
  for (const auto& row : cells) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (std::size_t i = 0; i < std::min<std::size_t>(2, lines.size()); ++i) {
    // These lines keep their inner spacing; only the carriage returns at the end go, as a fresh
    // line end is added.
    std::string_view line = table.substr(lines[i].start, lines[i].end - lines[i].start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(line);
    out += "\r\n";
  }
  for (const auto& row : cells) {
    std::string text;
    for (std::size_t c = 0; c < row.size(); ++c) {
      text += row[c];
      // Each column is as wide as its longest cell plus one space: in a column of width 6, "AB"
      // gets 6 + 1 - 2 = 5 spaces. The last cell of a row gets none, which avoids trailing blanks.
      if (c + 1 < row.size()) text.append(widths[c] + 1 - row[c].size(), ' ');
    }
    out += text;
    out += "\r\n";
  }
  return out;
}

}  // namespace tazel
