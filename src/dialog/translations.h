// Translation tables and the turning of any text into a strref: an existing equal string is
// reused, any other literal text is queued as a new string of the game with the next free
// strref.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/output.h"
#include "game/dialogue.h"
#include "game/game.h"
#include "lang/text_hooks.h"

namespace tazel {

class TranslationTable;

// A stack of translation tables, one empty table at the bottom at first. .TRA files and
// bindings go into the top table, and @N is looked up there alone.
class Translations {
 public:
  Translations();
  ~Translations();
  Translations(Translations&&) noexcept;
  Translations& operator=(Translations&&) noexcept;

  // Binds each (number, text) in the top table, in order; a later binding of a number hides
  // the earlier ones.
  void add(std::vector<std::pair<int, TlkString>> entries);
  // Reads a .TRA file into the top table; a missing or empty file is skipped silently. A
  // failure prints "ERROR: problem parsing TRA file" and passes on.
  void load_tra_file(const std::string& file_name);

  // The latest binding of `number` in the top table, or null.
  const TlkString* find(int number) const;
  // The bindings of the top table in the order they were made.
  const std::vector<std::pair<int, TlkString>>& top_bindings() const;
  std::size_t depth() const { return stack_.size(); }

 private:
  friend class TranslationScope;
  void push();
  void pop();

  std::vector<std::unique_ptr<TranslationTable>> stack_;
};

// A fresh, empty table on top of the stack for as long as the scope lives: removed again on
// every path, so that what a failed step bound never reaches the next.
class TranslationScope {
 public:
  explicit TranslationScope(Translations& translations);
  ~TranslationScope();
  TranslationScope(const TranslationScope&) = delete;
  TranslationScope& operator=(const TranslationScope&) = delete;

 private:
  Translations& translations_;
};

// The strref for any text: TlkIndex unchanged; LocalString through find_or_queue;
// TransString through the top table ("ERROR: No translation provided for @N" and NotFound
// when unbound; a cycle of @ references fails rather than loops).
TlkIndex resolve_text(Game& game, const Translations& translations, const TlkString& text);
// The same without the two timers of a literal text ("find local string", "strings to
// add"), whose four processor-clock reads would outweigh the lookup: for loops over many
// texts that are timed as a whole.
TlkIndex resolve_text_untimed(Game& game, const Translations& translations,
                              const TlkString& text);

// The text an @ reference stands for in the top table, following references until one is
// not; other texts unchanged. Fails as resolve_text does on an unbound number or a cycle.
TlkString translated_text(const Translations& translations, const TlkString& text);

// An existing entry holding the text, else its queued strref, else a newly queued one.
std::int32_t find_or_queue(Game& game, const LocalString& local);

// The text shown in installer messages.
std::string display_text(Game& game, const Translations& translations, const TlkString& text);

// The bytes of the text a translation stands for, where a text is written out rather than
// given a strref (a string of a script): a literal's male text, or the text of the main
// table's entry. Fails as resolve_text does, and on a strref outside the table.
std::string text_of_translation(Game& game, const Translations& translations, int number);

// The hooks of a parse that resolves every @ reference against the top table of
// `translations` as soon as it reads it, turning it into a strref of `game`. Both must
// outlive the parse.
TextHooks translating_hooks(Game& game, const Translations& translations);

// The --testtrans report: "@N is #R" for every binding of the top table that resolves to an
// entry of the main table.
void test_translations(OutputChannel& out, Game& game, const Translations& translations);

}  // namespace tazel
