/*
 * Runs the string-table jobs of the command line, either on the loaded game or on two table files.
 * Showing and searching print to the console and leave the game unchanged; appending and merging
 * change the game in memory. Comparing needs no game: it loads both files and writes matching
 * installer and translation lines to the given output.
 */
#include "app/string_jobs.h"

#include "dialog/translations.h"
#include "lang/literals.h"

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/regexp.h"

namespace tazel {

int show_strings(const Game& game, const std::deque<long long>& strrefs) {
  int outside = 0;
  for (long long strref : strrefs) {
    // A strref outside the table is counted but still printed, with whatever describe_strref says
    // of it.
    if (strref < 0 || strref >= static_cast<long long>(game.dialog.size())) ++outside;
    std::string main = describe_strref(game.dialog, strref);
    std::string female = describe_female(game.female(), strref);
    if (!female.empty() && female != main) {
      print_console("String #%d is %s (MALE)\nString #%d is %s (FEMALE)\n", strref, main, strref,
                    female);
    } else {
      print_console("String #%d is %s\n", strref, main);
    }
  }
  return outside;
}

void find_strings(const Game& game, const std::deque<std::string>& patterns) {
  std::vector<Regexp> regexps;
  // Patterns are compiled once, before the scan over the table. An empty list matches no entry.
  for (const auto& pattern : patterns) regexps.emplace_back(pattern, true);
  for (std::size_t i = 0; i < game.dialog.size(); ++i) {
    std::string_view text = game.dialog.text(i);
    bool found = std::any_of(regexps.begin(), regexps.end(),
                             [&](const Regexp& regexp) { return regexp.found_in(text); });
    if (found) print_console("String #%d is %s\n", i, describe_strref(game.dialog, i));
  }
}

void queue_appended_strings(Game& game, const std::deque<std::string>& texts) {
  for (const std::string& text : texts) find_or_queue(game, LocalString{text, ""});
}

void merge_tlk(Game& game, const std::string& file_name) {
  auto [base, ext] = split_ext(to_upper(file_name));
  Tlk merged = load_tlk(file_name, load_resource(game, Lookup::SearchFolders, base, ext).bytes);
  // Merging never lengthens the table: with 5 merged entries and 3 loaded ones, entries 0 to 2 are
  // replaced. A longer loaded table keeps its tail.
  std::size_t count = std::min(merged.size(), game.dialog.size());
  for (std::size_t i = 0; i < count; ++i) game.dialog.set(i, merged[i]);
  game.dialog_modified = true;
}

void compare_tlk(const std::string& from, const std::string& to, OutputChannel& out) {
  Tlk a = load_tlk(from, load_file(from));
  Tlk b = load_tlk(to, load_file(to));
  if (a.size() != b.size())
    print_console("WARNING: %s has %d entries, %s has %d entries\n", from, a.size(), to, b.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    // Indexes past the shorter table are not compared. A difference in sound alone does not list
    // an entry.
    if (a.text(i) != b.text(i)) changed.push_back(i);
  }
  out.write("// TP2 File\n");
  // The number must be formed as in the loop below, since it links the two parts: entry 42 gives
  // STRING_SET 42 @1000042 here and the text of @1000042 there.
  for (std::size_t i : changed) out.write(fmt::sprintf("\tSTRING_SET %d @%d\n", i, i + 1000000));
  out.write("\n// TRA File\n");
  for (std::size_t i : changed)
    out.write(fmt::sprintf("@%d = %s [%s]\n", i + 1000000, quoted_literal(b[i].text.view()),
                           b[i].sound));
  out.flush();
}

}  // namespace tazel
