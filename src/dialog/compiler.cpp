#include "dialog/compiler.h"

#include <deque>
#include <unordered_set>

#include <fmt/printf.h>

#include "base/error.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/timers.h"
#include "dialog/actions.h"
#include "dialog/chains.h"
#include "dialog/dialogue_table.h"
#include "dialog/translations.h"
#include "game/dlg.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// The actions of each parsed file, the most recently parsed file first.
std::deque<std::vector<DAction>>& pending_files() {
  static std::deque<std::vector<DAction>> files;
  return files;
}

void add_begin_dialogues(const std::vector<DAction>& actions) {
  for (const DAction& action : actions) {
    const auto* begin = std::get_if<d::BEGIN>(&action);
    if (begin == nullptr) continue;
    const std::string& name = begin->dialogue.name;
    if (in_table(name)) {
      log_and_print("BEGIN %s when %s is already loaded/created\n", name, name);
      log_and_print("(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n", name,
                    name);
      throw Failure("invalid D file");
    }
    log_or_print("Adding %s to internal list of available DLGs\n", name);
    add_to_table(name, begin->dialogue);
  }
}

void load_chain_speakers(Game& game, const std::vector<ChainLine>& lines) {
  for (const ChainLine& line : lines) ensure_loaded(game, line.speaker);
}

// Every dialogue an action names, in the order the action names them.
void load_named_dialogues(Game& game, const DAction& action) {
  std::visit(Overloaded{
                 [](const d::BEGIN&) {},
                 [&](const d::CHAIN2& a) {
                   ensure_loaded(game, a.name);
                   ensure_loaded(game, a.exit_name);
                   for (const auto& line : a.lines) ensure_loaded(game, line.first);
                 },
                 [&](const d::CHAIN3& a) {
                   ensure_loaded(game, a.name);
                   ensure_loaded(game, a.exit_name);
                   load_chain_speakers(game, a.lines);
                 },
                 [&](const d::INTERJECT& a) {
                   ensure_loaded(game, a.name);
                   ensure_loaded(game, a.exit_name);
                   load_chain_speakers(game, a.lines);
                 },
                 [&](const d::INTERJECT_COPY_TRANS& a) {
                   ensure_loaded(game, a.name);
                   load_chain_speakers(game, a.lines);
                 },
                 [&](const auto& a) { ensure_loaded(game, a.name); },
             },
             action);
}

bool has_copy_trans(const std::vector<TransitionPtr>& list) {
  for (const TransitionPtr& t : list)
    if (std::holds_alternative<CopyTrans>(t->next)) return true;
  return false;
}

// How many placeholders may each lead to a state that holds the next one.
constexpr std::size_t k_max_copy_trans_depth = 1000;

// The transition lists whose COPY_TRANS placeholders are being expanded, to stop a cycle.
std::unordered_set<const std::vector<TransitionPtr>*>& lists_in_expansion() {
  static std::unordered_set<const std::vector<TransitionPtr>*> lists;
  return lists;
}

void expand_list(Game& game, std::vector<TransitionPtr>& list);

// Copies of the transitions of the state a placeholder names. A source state of the batch
// that still holds placeholders of its own is expanded first, so no placeholder is copied.
void append_copies(Game& game, const CopyTrans& copy, std::vector<TransitionPtr>& expanded) {
  std::int32_t number = resolve_state(copy.dialogue, copy.label);
  DialogueState& source = state_at(get_dialogue(game, copy.dialogue), number);
  expand_list(game, source.transitions);
  for (const TransitionPtr& original : source.transitions)
    expanded.push_back(copy_transition(*original));
}

void expand_list(Game& game, std::vector<TransitionPtr>& list) {
  if (!has_copy_trans(list)) return;
  if (lists_in_expansion().size() >= k_max_copy_trans_depth)
    throw Failure(fmt::sprintf("COPY_TRANS nested more than %d levels deep",
                               k_max_copy_trans_depth));
  if (!lists_in_expansion().insert(&list).second)
    throw Failure("COPY_TRANS leads back to the state it is in");
  try {
    std::vector<TransitionPtr> expanded;
    for (const TransitionPtr& t : list) {
      if (const auto* copy = std::get_if<CopyTrans>(&t->next))
        append_copies(game, *copy, expanded);
      else
        expanded.push_back(t);
    }
    list = std::move(expanded);
  } catch (...) {
    lists_in_expansion().erase(&list);
    throw;
  }
  lists_in_expansion().erase(&list);
}

// Each COPY_TRANS placeholder becomes new copies of the transitions of the state it names.
void expand_copy_trans(Game& game, std::vector<TransitionPtr>& list) {
  try {
    expand_list(game, list);
  } catch (...) {
    log_and_print("ERROR: Cannot process COPY_TRANS\n");
    throw;
  }
}

void expand_in_states(Game& game, const std::vector<StatePtr>& states) {
  for (const StatePtr& state : states) expand_copy_trans(game, state->transitions);
}

void expand_action(Game& game, DAction& action) {
  std::visit(Overloaded{
                 [&](d::BEGIN& a) { expand_in_states(game, a.dialogue.states); },
                 [&](d::APPEND& a) { expand_in_states(game, a.states); },
                 [&](d::REPLACE& a) { expand_in_states(game, a.states); },
                 [&](d::EXTEND_TOP& a) { expand_copy_trans(game, a.transitions); },
                 [&](d::EXTEND_BOTTOM& a) { expand_copy_trans(game, a.transitions); },
                 [&](d::INTERJECT_COPY_TRANS& a) {
                   expand_copy_trans(game, a.final_transitions);
                 },
                 [](auto&) {},
             },
             action);
}

void apply(const DAction& action) {
  std::visit(Overloaded{
                 [](const d::BEGIN&) {},
                 [](const d::APPEND& a) {
                   for (const StatePtr& state : a.states) append_state(a.name, state);
                 },
                 [](const auto& a) { apply_action(a); },
             },
             action);
}

void resolve_strings(Game& game, const Dialogue& dialogue) {
  for (const StatePtr& state : dialogue.states) {
    try {
      state->say = resolve_text(game, state->say);
      for (const TransitionPtr& t : state->transitions) {
        if (t->reply) t->reply = resolve_text(game, *t->reply);
        if (t->journal) t->journal = resolve_text(game, *t->journal);
      }
    } catch (...) {
      log_and_print("ERROR: cannot resolve strings in %s\n", dialogue.name);
      throw;
    }
  }
}

void resolve_labels(const Dialogue& dialogue) {
  for (const StatePtr& state : dialogue.states) {
    for (const TransitionPtr& t : state->transitions) {
      if (const auto* symbolic = std::get_if<Symbolic>(&t->next)) {
        std::int32_t number = resolve_state(symbolic->dialogue, symbolic->label);
        t->next = Absolute{symbolic->dialogue, number};
      }
    }
  }
}

void postprocess(Game& game) {
  for (const std::string& name : table_names()) {
    try {
      const Dialogue& dialogue = table_dialogue(name);
      timed("resolve strings", [&] { resolve_strings(game, dialogue); });
      timed("resolve labels", [&] { resolve_labels(dialogue); });
    } catch (...) {
      log_and_print("ERROR: Cannot postprocess %s\n", name);
      throw;
    }
  }
}

void save_table(const std::string& out_dir) {
  const std::vector<std::string> names = table_names();
  for (const std::string& name : names) {
    const std::string path = out_dir + "/" + name + ".DLG";
    try {
      save_dlg(table_dialogue(name), path);
    } catch (const std::exception& e) {
      reset();
      log_and_print("ERROR: problem saving [%s]: %s\n", path, describe_exception(e));
      throw;
    }
  }
}

}  // namespace

void process_d_actions(Game& game, std::vector<DAction> actions) {
  timed("preprocess", [&] { add_begin_dialogues(actions); });
  timed("preprocess", [&] {
    for (const DAction& action : actions) load_named_dialogues(game, action);
  });
  timed("process copy_trans", [&] {
    for (DAction& action : actions) expand_action(game, action);
  });
  timed("process actions", [&] {
    for (const DAction& action : actions) apply(action);
  });
  postprocess(game);
}

void queue_d_file(const std::string& file_name) {
  try {
    std::vector<DAction> actions =
        timed("parsing .D files", [&] { return parse_d(file_name, read_source_file(file_name)); });
    log_or_print("[%s] parsed\n", file_name);
    queue_d_actions(std::move(actions));
  } catch (const std::exception& e) {
    reset();
    log_and_print("ERROR: problem parsing D file [%s]: %s\n", file_name, describe_exception(e));
    throw;
  }
}

void process_queued_d(Game& game, const std::string& out_dir) {
  if (!pending_files().empty()) {
    std::vector<DAction> actions;
    for (auto& file : pending_files())
      for (DAction& action : file) actions.push_back(std::move(action));
    pending_files().clear();
    try {
      timed("process .D files", [&] { process_d_actions(game, std::move(actions)); });
    } catch (const std::exception& e) {
      reset();
      log_and_print("ERROR: problem processing D files: %s\n", describe_exception(e));
      throw;
    }
    save_table(out_dir);
  }
  reset();
}

void queue_d_actions(std::vector<DAction> actions) {
  pending_files().push_front(std::move(actions));
}

std::vector<DAction> pending_actions() {
  std::vector<DAction> actions;
  for (const auto& file : pending_files())
    actions.insert(actions.end(), file.begin(), file.end());
  return actions;
}

void reset() {
  pending_files().clear();
  reset_table();
}

}  // namespace tazel
