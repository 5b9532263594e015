// The later form's patches of 2DA tables in a buffer. A table's rows are its non-empty
// lines that hold at least a given number of words (the signature, default and column-name
// lines count too); column 0 is a line's first word.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// A line of a table, and its words, as byte ranges of the buffer.
struct TableLine {
  struct Word {
    std::size_t start;
    std::size_t end;
  };
  std::size_t start = 0;  // first byte
  std::size_t end = 0;    // the line end (LF, or the buffer's end); a CR before it is no word
  std::vector<Word> words;
};

// The non-empty lines of a table, in order.
std::vector<TableLine> table_lines_of(std::string_view table);

void run_later_patch(RunContext& context, PatchTarget& target, const tp::COUNT_2DA_ROWS& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::COUNT_2DA_COLS& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::READ_2DA_ENTRY& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::SET_2DA_ENTRY& patch);
void run_later_patch(RunContext& context, PatchTarget& target,
                     const tp::READ_2DA_ENTRIES_NOW& patch);
void run_later_patch(RunContext& context, PatchTarget& target,
                     const tp::READ_2DA_ENTRY_FORMER& patch);
void run_later_patch(RunContext& context, PatchTarget& target,
                     const tp::SET_2DA_ENTRY_LATER& patch);
void run_later_patch(RunContext& context, PatchTarget& target,
                     const tp::SET_2DA_ENTRIES_NOW& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::INSERT_2DA_ROW& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::PRETTY_PRINT_2DA& patch);

// The table laid out: the first two lines as they are, then every column padded to its
// widest entry and one blank, the column-name line shifted one column right; CR LF after
// each line.
std::string pretty_printed_table(std::string_view table);

}  // namespace tazel
