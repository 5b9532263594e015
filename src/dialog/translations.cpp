/*
 * Binds translation numbers to texts in a stack of tables and turns a text, be it reference,
 * literal or index, into a strref. New bindings go into the top table, and lookups read that table
 * alone. The resolving functions let a TranslationWalk follow references to a final text; an index
 * is then returned as it is, while a literal is looked up among the game's strings and queued when
 * none matches. A walk holds pointers into the top table, so that table must not gain bindings or
 * be popped while a walk or its result is in use.
 */
#include "dialog/translations.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/timers.h"
#include "lang/parse.h"

namespace tazel {

// Bindings in the order they were made, with the latest binding of each number indexed.
// Translation numbers are mostly small and dense, so those below a bound that grows with the
// table are indexed by position, the others by a map.
class TranslationTable {
 public:
  // The new binding is counted before the bound is taken, and the bound never shrinks, so a number
  // once indexed in dense_ goes there for good. The move from sparse_ to dense_ can happen between
  // two bindings of one number: 2000 is sparse among 5 bindings (bound 1024) and dense among 5000
  // (bound 20000).
  void bind(int number, TlkString text) {
    const auto binding = static_cast<std::int32_t>(bindings.size());
    bindings.emplace_back(number, std::move(text));
    if (number >= 0 && static_cast<std::size_t>(number) < dense_bound()) {
      // At least doubling the size keeps rising numbers from causing a resize at each step; the -1
      // marks the slots that have no binding.
      if (static_cast<std::size_t>(number) >= dense_.size())
        dense_.resize(std::max<std::size_t>(number + 1, 2 * dense_.size()), -1);
      dense_[number] = binding;
    } else {
      sparse_[number] = binding;
    }
  }

  // dense_ is asked first because a number found there was bound later than any entry it left
  // behind in sparse_. A slot of -1 still needs the look into sparse_, where the number may have
  // been put before the bound passed it. The pointer lasts until the next bind, which may move the
  // vector's elements.
  const TlkString* find(int number) const {
    if (number >= 0 && static_cast<std::size_t>(number) < dense_.size() && dense_[number] >= 0)
      return &bindings[dense_[number]].second;
    auto it = sparse_.find(number);
    return it == sparse_.end() ? nullptr : &bindings[it->second].second;
  }

  // Only appended to, since both indexes store positions in it; hidden bindings stay in the list.
  std::vector<std::pair<int, TlkString>> bindings;

 private:
  // Up to 256 bindings the bound is 1024, after that four slots for each binding, so a single huge
  // number cannot make dense_ huge.
  std::size_t dense_bound() const { return std::max<std::size_t>(1024, 4 * bindings.size()); }

  std::vector<std::int32_t> dense_;  // the latest binding of each number, or -1
  std::unordered_map<int, std::int32_t> sparse_;
};

namespace {

const TlkString& bound_text(const Translations& translations, int number) {
  if (const TlkString* text = translations.find(number)) return *text;
  // NotFound is thrown without the number, so this message is what tells the user which one is
  // unbound.
  log_and_print("ERROR: No translation provided for @%d\n", number);
  throw NotFound();
}

// Follows @ references to the first text that is not one, failing on a cycle. Each number's
// final text is remembered, so a walk over a whole table follows a long chain of references
// once, not once per binding on it.
class TranslationWalk {
 public:
  explicit TranslationWalk(const Translations& translations) : translations_(translations) {}

  // Returns either the argument itself or a text inside the table, so the argument must outlive
  // the result. With @1 bound to @2 and @2 to a literal, the loop visits 1 and 2, then remembers
  // the literal's address for both.
  const TlkString& final_text(const TlkString& text) {
    const auto* reference = std::get_if<TransString>(&text);
    if (reference == nullptr) return text;
    std::unordered_set<int> seen;
    const TlkString* found = nullptr;
    for (int number = reference->number; found == nullptr;) {
      // Only walks that reached a text are remembered, so meeting a known number ends this walk
      // with no risk of a cycle.
      if (auto known = final_texts_.find(number); known != final_texts_.end()) {
        found = known->second;
        break;
      }
      // The number reported is the first one met twice, not always the one asked for: a walk from
      // @5 through @1 and @2 back to @1 names @1.
      if (!seen.insert(number).second) {
        log_and_print("ERROR: translation @%d refers back to itself\n", number);
        throw Failure(fmt::sprintf("cyclic translation @%d", number));
      }
      const TlkString& bound = bound_text(translations_, number);
      if (const auto* next = std::get_if<TransString>(&bound)) {
        number = next->number;
      } else {
        found = &bound;
      }
    }
    for (int number : seen) final_texts_[number] = found;
    return *found;
  }

 private:
  const Translations& translations_;
  std::unordered_map<int, const TlkString*> final_texts_;
};

}  // namespace

// The bottom table is made here because add, find and top_bindings use stack_.back() without a
// check.
Translations::Translations() { push(); }
// Defined here, where TranslationTable is complete, as unique_ptr needs the full type to delete a
// table.
Translations::~Translations() = default;
Translations::Translations(Translations&&) noexcept = default;
Translations& Translations::operator=(Translations&&) noexcept = default;

void Translations::add(std::vector<std::pair<int, TlkString>> entries) {
  TranslationTable& table = *stack_.back();
  for (auto& [number, text] : entries) table.bind(number, std::move(text));
}

void Translations::push() { stack_.push_back(std::make_unique<TranslationTable>()); }

// The bottom table is never removed, which keeps stack_.back() valid.
void Translations::pop() {
  if (stack_.size() > 1) stack_.pop_back();
}

const TlkString* Translations::find(int number) const { return stack_.back()->find(number); }

const std::vector<std::pair<int, TlkString>>& Translations::top_bindings() const {
  return stack_.back()->bindings;
}

void Translations::load_tra_file(const std::string& file_name) {
  // A folder counts as no file for file_size, but it is a mistake, not a missing file.
  if (file_size(file_name) <= 0 && !is_directory(file_name)) return;
  try {
    // Thrown inside the try block so that a folder gets the same error message as a file that does
    // not parse.
    if (is_directory(file_name)) throw SystemError(EISDIR, file_name);
    // The whole file is parsed before the first bind, so a parse error leaves the table as it was.
    std::vector<TraEntry> entries = parse_tra_file(file_name);
    TranslationTable& table = *stack_.back();
    for (TraEntry& entry : entries) table.bind(entry.number, std::move(entry.text));
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem parsing TRA file [%s]: %s\n", file_name, describe_exception(e));
    throw;
  }
}

TranslationScope::TranslationScope(Translations& translations) : translations_(translations) {
  translations_.push();
}

TranslationScope::~TranslationScope() { translations_.pop(); }

std::int32_t find_or_queue(Game& game, const LocalString& local) {
  if (auto found = find_string(local, game.dialog, game.female(), game.dialog_index)) {
    return *found;
  }
  return timed("strings to add", [&] { return queue_new_string(game, local); });
}

TlkIndex resolve_text(Game& game, const Translations& translations, const TlkString& text) {
  const TlkString& resolved = TranslationWalk(translations).final_text(text);
  if (const auto* index = std::get_if<TlkIndex>(&resolved)) return *index;
  const auto& local = std::get<LocalString>(resolved);
  return TlkIndex{timed("find local string", [&] { return find_or_queue(game, local); })};
}

TlkIndex resolve_text_untimed(Game& game, const Translations& translations,
                              const TlkString& text) {
  // An index is answered before a walk and its map are set up.
  if (const auto* index = std::get_if<TlkIndex>(&text)) return *index;
  const TlkString& resolved = TranslationWalk(translations).final_text(text);
  if (const auto* index = std::get_if<TlkIndex>(&resolved)) return *index;
  const auto& local = std::get<LocalString>(resolved);
  // Repeats the steps of find_or_queue instead of calling it, because that function times the
  // queueing.
  if (auto found = find_string(local, game.dialog, game.female(), game.dialog_index))
    return {*found};
  return {queue_new_string(game, local)};
}

TlkString translated_text(const Translations& translations, const TlkString& text) {
  return TranslationWalk(translations).final_text(text);
}

std::string display_text(Game& game, const Translations& translations, const TlkString& text) {
  const TlkString& shown = TranslationWalk(translations).final_text(text);
  if (const auto* index = std::get_if<TlkIndex>(&shown)) {
    return describe_strref(game.dialog, index->strref);
  }
  return std::string(std::get<LocalString>(shown).male_text());
}

std::string text_of_translation(Game& game, const Translations& translations, int number) {
  const TlkString text = TranslationWalk(translations).final_text(TransString{number});
  if (const auto* local = std::get_if<LocalString>(&text)) return std::string(local->male_text());
  // A literal has returned by now and a walk never ends on a reference, so an index is left.
  const std::int32_t strref = std::get<TlkIndex>(text).strref;
  if (strref < 0 || static_cast<std::size_t>(strref) >= game.dialog.size())
    throw Failure(fmt::sprintf("@%d stands for string #%d, which the table does not hold", number,
                               strref));
  return std::string(game.dialog.text(strref));
}

TextHooks translating_hooks(Game& game, const Translations& translations) {
  // Both objects are captured by reference and the top table is looked up at each call, so a
  // binding added during the parse is seen by later references.
  return TextHooks{[&game, &translations](const TlkString& text) -> TlkString {
                     return resolve_text(game, translations, text);
                   },
                   {}};
}

void test_translations(OutputChannel& out, Game& game, const Translations& translations) {
  // Resolving may queue new strings, which never changes the bindings walked here.
  const std::int32_t existing = static_cast<std::int32_t>(game.dialog.size());
  TranslationWalk walk(translations);
  // Hidden bindings are listed too: a number bound twice can give two lines. The shared walk hands
  // resolve_text a final text, so the walk made in there returns at once.
  for (const auto& [number, text] : translations.top_bindings()) {
    std::int32_t strref = resolve_text(game, translations, walk.final_text(text)).strref;
    // The size was taken before the loop. With 3 entries, strrefs 0 to 2 are reported, while a
    // literal queued as 3 is not.
    if (strref < existing) out.write(fmt::sprintf("@%d is #%d\n", number, strref));
  }
}

}  // namespace tazel
