#include "dialog/translations.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "base/files.h"
#include "base/hash_slots.h"
#include "base/messages.h"
#include "base/timers.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// Bindings in the order they were made, with the latest binding of each number indexed.
// Translation numbers are mostly small and dense, so those below a bound that grows with the
// table are indexed by position, the others by a map.
class TranslationTable {
 public:
  void bind(int number, TlkString text) {
    const auto binding = static_cast<std::int32_t>(bindings.size());
    bindings.emplace_back(number, std::move(text));
    if (number >= 0 && static_cast<std::size_t>(number) < dense_bound()) {
      if (static_cast<std::size_t>(number) >= dense_.size())
        dense_.resize(std::max<std::size_t>(number + 1, 2 * dense_.size()), -1);
      dense_[number] = binding;
    } else {
      sparse_[number] = binding;
    }
  }

  const TlkString* find(int number) const {
    if (number >= 0 && static_cast<std::size_t>(number) < dense_.size() && dense_[number] >= 0)
      return &bindings[dense_[number]].second;
    auto it = sparse_.find(number);
    return it == sparse_.end() ? nullptr : &bindings[it->second].second;
  }

  std::vector<std::pair<int, TlkString>> bindings;

 private:
  std::size_t dense_bound() const { return std::max<std::size_t>(1024, 4 * bindings.size()); }

  std::vector<std::int32_t> dense_;  // the latest binding of each number, or -1
  std::unordered_map<int, std::int32_t> sparse_;
};

struct TranslationState {
  std::vector<TranslationTable> stack{1};
  std::vector<LocalString> queue;
  // The queue by text: the k-th queued string has strref next_strref - queue.size() + k.
  HashSlots queued;
  std::int32_t loaded_count = 0;
  std::int32_t next_strref = 0;
};

// Never destroyed: freeing every translation and queued string as the process ends would
// only cost time.
TranslationState& state() {
  static TranslationState& instance = *new TranslationState;
  return instance;
}

const TranslationTable& top_table() { return state().stack.back(); }

const TlkString& bound_text(int number) {
  if (const TlkString* text = top_table().find(number)) return *text;
  log_and_print("ERROR: No translation provided for @%d\n", number);
  throw NotFound();
}

// Follows @ references to the first text that is not one, failing on a cycle. Each number's
// final text is remembered, so a walk over a whole table follows a long chain of references
// once, not once per binding on it.
class TranslationWalk {
 public:
  const TlkString& final_text(const TlkString& text) {
    const auto* reference = std::get_if<TransString>(&text);
    if (reference == nullptr) return text;
    std::unordered_set<int> seen;
    const TlkString* found = nullptr;
    for (int number = reference->number; found == nullptr;) {
      if (auto known = final_texts_.find(number); known != final_texts_.end()) {
        found = known->second;
        break;
      }
      if (!seen.insert(number).second) {
        log_and_print("ERROR: translation @%d refers back to itself\n", number);
        throw Failure(fmt::sprintf("cyclic translation @%d", number));
      }
      const TlkString& bound = bound_text(number);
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
  std::unordered_map<int, const TlkString*> final_texts_;
};

std::int32_t queue_string(const LocalString& local) {
  TranslationState& s = state();
  const std::uint64_t hash = LocalStringHash{}(local);
  const auto first = static_cast<std::int32_t>(s.next_strref - s.queue.size());
  const std::int32_t at = s.queued.find(hash, [&](std::int32_t i) { return s.queue[i] == local; });
  if (at >= 0) return first + at;
  s.queued.insert(hash, static_cast<std::int32_t>(s.queue.size()));
  s.queue.push_back(local);
  return s.next_strref++;
}

}  // namespace

void add_translations(std::vector<std::pair<int, TlkString>> entries) {
  TranslationTable& table = state().stack.back();
  for (auto& [number, text] : entries) table.bind(number, std::move(text));
}

void push_translations() { state().stack.emplace_back(); }

void pop_translations() {
  auto& stack = state().stack;
  if (stack.size() > 1) stack.pop_back();
}

void set_first_new_strref(std::int32_t strref) {
  state().loaded_count = strref;
  state().next_strref = strref;
}

std::int32_t find_or_queue(Game& game, const LocalString& local) {
  if (auto found = find_string(local, game.dialog, game.female(), game.dialog_index)) {
    return *found;
  }
  return timed("strings to add", [&] { return queue_string(local); });
}

TlkIndex resolve_text(Game& game, const TlkString& text) {
  const TlkString& resolved = TranslationWalk().final_text(text);
  if (const auto* index = std::get_if<TlkIndex>(&resolved)) return *index;
  const auto& local = std::get<LocalString>(resolved);
  return TlkIndex{timed("find local string", [&] { return find_or_queue(game, local); })};
}

TlkIndex resolve_text_untimed(Game& game, const TlkString& text) {
  if (const auto* index = std::get_if<TlkIndex>(&text)) return *index;
  const TlkString& resolved = TranslationWalk().final_text(text);
  if (const auto* index = std::get_if<TlkIndex>(&resolved)) return *index;
  const auto& local = std::get<LocalString>(resolved);
  if (auto found = find_string(local, game.dialog, game.female(), game.dialog_index))
    return {*found};
  return {queue_string(local)};
}

TlkString translated_text(const TlkString& text) {
  return TranslationWalk().final_text(text);
}

std::string display_text(Game& game, const TlkString& text) {
  const TlkString& shown = TranslationWalk().final_text(text);
  if (const auto* index = std::get_if<TlkIndex>(&shown)) {
    return describe_strref(game.dialog, index->strref);
  }
  return std::string(std::get<LocalString>(shown).male_text());
}

TextHooks translating_hooks(Game& game) {
  return TextHooks{[&game](const TlkString& text) -> TlkString { return resolve_text(game, text); },
                   {}};
}

const std::vector<LocalString>& queued_strings() {
  return state().queue;
}

std::vector<LocalString> take_queued_strings() {
  TranslationState& s = state();
  std::vector<LocalString> taken = std::move(s.queue);
  s.queue.clear();
  s.queued.clear();
  return taken;
}

void test_translations(OutputChannel& out, Game& game) {
  // Resolving may queue new strings, which never changes the bindings walked here.
  const auto bindings = top_table().bindings;
  TranslationWalk walk;
  for (const auto& [number, text] : bindings) {
    std::int32_t strref = resolve_text(game, walk.final_text(text)).strref;
    if (strref < state().loaded_count) out.write(fmt::sprintf("@%d is #%d\n", number, strref));
  }
}

void load_tra_file(const std::string& file_name) {
  // A folder counts as no file for file_size, but it is a mistake, not a missing file.
  if (file_size(file_name) <= 0 && !is_directory(file_name)) return;
  try {
    if (is_directory(file_name)) throw SystemError(EISDIR, file_name);
    std::vector<TraEntry> entries = parse_tra_file(file_name);
    TranslationTable& table = state().stack.back();
    for (TraEntry& entry : entries) table.bind(entry.number, std::move(entry.text));
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem parsing TRA file [%s]: %s\n", file_name, describe_exception(e));
    throw;
  }
}

void reset_translations() {
  state() = TranslationState{};
}

}  // namespace tazel
