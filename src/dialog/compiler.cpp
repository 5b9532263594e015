#include "dialog/compiler.h"

#include <fmt/printf.h>

#include <deque>
#include <unordered_set>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/paths.h"
#include "base/progress.h"
#include "base/timers.h"
#include "dialog/actions.h"
#include "dialog/chains.h"
#include "dialog/dialogue_table.h"
#include "dialog/translations.h"
#include "game/dlg.h"
#include "lang/parse.h"

namespace tazel {
namespace {

void add_begin_dialogues(DialogueTable& table, const std::vector<DAction>& actions) {
  for (const DAction& action : actions) {
    const auto* begin = std::get_if<d::BEGIN>(&action);
    if (begin == nullptr) continue;
    const std::string& name = begin->dialogue.name;
    if (table.contains(name)) {
      log_and_print("BEGIN %s when %s is already loaded/created\n", name, name);
      log_and_print("(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n", name,
                    name);
      throw Failure("invalid D file");
    }
    log_or_print("Adding %s to internal list of available DLGs\n", name);
    table.add(name, begin->dialogue);
  }
}

void load_chain_speakers(DialogueTable& table, const std::vector<ChainLine>& lines) {
  for (const ChainLine& line : lines) table.ensure_loaded(line.speaker);
}

// Every dialogue an action names, in the order the action names them.
void load_named_dialogues(DialogueTable& table, const DAction& action) {
  std::visit(Overloaded{
                 [](const d::BEGIN&) {},
                 [&](const d::CHAIN2& a) {
                   table.ensure_loaded(a.name);
                   table.ensure_loaded(a.exit_name);
                   for (const auto& line : a.lines) table.ensure_loaded(line.first);
                 },
                 [&](const d::CHAIN3& a) {
                   table.ensure_loaded(a.name);
                   if (const auto* exit = std::get_if<ChainExit>(&a.ending))
                     table.ensure_loaded(exit->name);
                   load_chain_speakers(table, a.lines);
                 },
                 [&](const d::INTERJECT& a) {
                   table.ensure_loaded(a.name);
                   table.ensure_loaded(a.exit_name);
                   load_chain_speakers(table, a.lines);
                 },
                 [&](const d::INTERJECT_COPY_TRANS& a) {
                   table.ensure_loaded(a.name);
                   load_chain_speakers(table, a.lines);
                 },
                 [&](const auto& a) { table.ensure_loaded(a.name); },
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

// Expands the COPY_TRANS placeholders of one transition list, and first those of every list
// it copies from.
class CopyTransExpansion {
 public:
  explicit CopyTransExpansion(DialogueTable& table) : table_(table) {}

  void expand(std::vector<TransitionPtr>& list) {
    if (!has_copy_trans(list)) return;
    if (in_expansion_.size() >= k_max_copy_trans_depth)
      throw Failure(
          fmt::sprintf("COPY_TRANS nested more than %d levels deep", k_max_copy_trans_depth));
    if (!in_expansion_.insert(&list).second)
      throw Failure("COPY_TRANS leads back to the state it is in");
    std::vector<TransitionPtr> expanded;
    for (const TransitionPtr& t : list) {
      if (const auto* copy = std::get_if<CopyTrans>(&t->next))
        append_copies(*copy, expanded);
      else
        expanded.push_back(t);
    }
    list = std::move(expanded);
    in_expansion_.erase(&list);
  }

 private:
  // Copies of the transitions of the state a placeholder names. A source state of the batch
  // that still holds placeholders of its own is expanded first, so no placeholder is copied.
  void append_copies(const CopyTrans& copy, std::vector<TransitionPtr>& expanded) {
    std::int32_t number = table_.resolve_state(copy.dialogue, copy.label);
    DialogueState& source = state_at(table_.source_dialogue(copy.dialogue), number);
    expand(source.transitions);
    for (const TransitionPtr& original : source.transitions)
      expanded.push_back(copy_transition(*original));
  }

  DialogueTable& table_;
  // The lists whose placeholders are being expanded, to stop a cycle.
  std::unordered_set<const std::vector<TransitionPtr>*> in_expansion_;
};

// Each COPY_TRANS placeholder becomes new copies of the transitions of the state it names.
void expand_copy_trans(DialogueTable& table, std::vector<TransitionPtr>& list) {
  try {
    CopyTransExpansion(table).expand(list);
  } catch (...) {
    log_and_print("ERROR: Cannot process COPY_TRANS\n");
    throw;
  }
}

void expand_in_states(DialogueTable& table, const std::vector<StatePtr>& states) {
  for (const StatePtr& state : states) expand_copy_trans(table, state->transitions);
}

void expand_action(DialogueTable& table, DAction& action) {
  std::visit(Overloaded{
                 [&](d::BEGIN& a) { expand_in_states(table, a.dialogue.states); },
                 [&](d::APPEND& a) { expand_in_states(table, a.states); },
                 [&](d::REPLACE& a) { expand_in_states(table, a.states); },
                 [&](d::EXTEND_TOP& a) { expand_copy_trans(table, a.transitions); },
                 [&](d::EXTEND_BOTTOM& a) { expand_copy_trans(table, a.transitions); },
                 [&](d::INTERJECT_COPY_TRANS& a) { expand_copy_trans(table, a.final_transitions); },
                 [&](d::CHAIN3& a) {
                   if (auto* list = std::get_if<std::vector<TransitionPtr>>(&a.ending))
                     expand_copy_trans(table, *list);
                 },
                 [](auto&) {},
             },
             action);
}

void apply(DialogueTable& table, const DAction& action) {
  std::visit(Overloaded{
                 [](const d::BEGIN&) {},
                 [&](const d::APPEND& a) {
                   for (const StatePtr& state : a.states) table.append_state(a.name, state);
                 },
                 [&](const auto& a) { apply_action(table, a); },
             },
             action);
}

// Timed as a whole by the caller.
void resolve_strings(Game& game, const Dialogue& dialogue) {
  for (const StatePtr& state : dialogue.states) {
    try {
      state->say = resolve_text_untimed(game, state->say);
      for (const TransitionPtr& t : state->transitions) {
        if (t->reply) t->reply = resolve_text_untimed(game, *t->reply);
        if (t->journal) t->journal = resolve_text_untimed(game, *t->journal);
      }
    } catch (...) {
      log_and_print("ERROR: cannot resolve strings in %s\n", dialogue.name);
      throw;
    }
  }
}

void resolve_labels(const DialogueTable& table, const Dialogue& dialogue) {
  for (const StatePtr& state : dialogue.states) {
    for (const TransitionPtr& t : state->transitions) {
      if (const auto* symbolic = std::get_if<Symbolic>(&t->next)) {
        std::int32_t number = table.resolve_state(symbolic->dialogue, symbolic->label);
        t->next = Absolute{symbolic->dialogue, number};
      }
    }
  }
}

void postprocess(Game& game, DialogueTable& table) {
  ProgressTask progress("dialogues processed", table.names().size());
  for (const std::string& name : table.names()) {
    progress.advance();
    try {
      const Dialogue& dialogue = table.dialogue(name);
      timed("resolve strings", [&] { resolve_strings(game, dialogue); });
      timed("resolve labels", [&] { resolve_labels(table, dialogue); });
    } catch (...) {
      log_and_print("ERROR: Cannot postprocess %s\n", name);
      throw;
    }
  }
}

// Stages every dialogue of the table as out_dir/NAME.DLG, in the order they joined it.
void save_dialogues(const Game& game, DialogueTable& table, const std::string& out_dir,
                    SaveGroup& saves) {
  ProgressTask progress("dialogues saved", table.names().size());
  for (const std::string& name : table.names()) {
    progress.advance();
    const std::string path = out_dir + "/" + printable(name) + ".DLG";
    try {
      save_dlg(table.dialogue(name), join_resource_name(out_dir, name, "DLG"), saves);
      if (game.on_dialogue_saved) game.on_dialogue_saved(table.dialogue(name));
    } catch (const std::exception& e) {
      log_and_print("ERROR: problem saving [%s]: %s\n", path, describe_exception(e));
      throw;
    }
  }
}

}  // namespace

void DBatch::queue_file(const std::string& file_name, const TextHooks& hooks) {
  try {
    std::vector<DAction> actions = timed(
        "parsing .D files", [&] { return parse_d(file_name, read_source_file(file_name), hooks); });
    log_or_print("[%s] parsed\n", file_name);
    queue_actions(std::move(actions));
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem parsing D file [%s]: %s\n", file_name, describe_exception(e));
    throw;
  }
}

void DBatch::queue_actions(std::vector<DAction> actions) {
  pending_files_.push_front(std::move(actions));
}

std::vector<DAction> DBatch::pending_actions() const {
  std::vector<DAction> actions;
  for (const auto& file : pending_files_) actions.insert(actions.end(), file.begin(), file.end());
  return actions;
}

void DBatch::process_and_save(const std::string& out_dir, SaveGroup& saves) {
  struct EmptyOnExit {
    DBatch& batch;
    ~EmptyOnExit() {
      batch.pending_files_.clear();
      batch.table_.clear();
    }
  } empty_on_exit{*this};
  if (pending_files_.empty()) return;
  std::vector<DAction> actions;
  for (auto& file : pending_files_)
    for (DAction& action : file) actions.push_back(std::move(action));
  pending_files_.clear();
  try {
    timed("process .D files", [&] { process_actions(std::move(actions)); });
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem processing D files: %s\n", describe_exception(e));
    throw;
  }
  save_dialogues(game_, table_, out_dir, saves);
}

void DBatch::process_actions(std::vector<DAction> actions) {
  timed("preprocess", [&] { add_begin_dialogues(table_, actions); });
  timed("preprocess", [&] {
    for (const DAction& action : actions) load_named_dialogues(table_, action);
  });
  timed("process copy_trans", [&] {
    for (DAction& action : actions) expand_action(table_, action);
  });
  timed("process actions", [&] {
    ProgressTask progress("D actions", actions.size());
    for (const DAction& action : actions) {
      apply(table_, action);
      progress.advance();
    }
  });
  postprocess(game_, table_);
}

}  // namespace tazel
