/*
 * Turns a list of parsed dialogue actions into finished dialogues and stages them as DLG files.
 * process_and_save flattens the queued files into one list, hands it to process_actions and then
 * saves the table. process_actions registers new dialogues, loads the named ones, expands early
 * copies, applies the actions, expands late copies and last resolves texts and labels, each step
 * relying on those before it. The steps share the batch's DialogueTable. States and transitions
 * are held by pointer, so a change made through an action or a const dialogue shows in the table.
 */
#include "dialog/compiler.h"

#include <fmt/printf.h>

#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/paths.h"
#include "base/progress.h"
#include "base/regexp.h"
#include "base/timers.h"
#include "dialog/actions.h"
#include "dialog/chains.h"
#include "dialog/dialogue_table.h"
#include "dialog/transition_actions.h"
#include "dialog/translations.h"
#include "game/dlg.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// Covers the whole list before anything is loaded, so a BEGIN counts wherever it stands among the
// actions. The table's copy of the dialogue shares its state pointers with the action, which is
// how expand_action later reaches the table's states.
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

// The lines of a chain action, or null for an action that has none.
std::vector<ChainLine>* chain_lines(DAction& action) {
  if (auto* chain = std::get_if<d::CHAIN3>(&action)) return &chain->lines;
  if (auto* interject = std::get_if<d::INTERJECT>(&action)) return &interject->lines;
  if (auto* interject = std::get_if<d::INTERJECT_COPY_TRANS>(&action)) return &interject->lines;
  return nullptr;
}

// Drops the lines of IF_FILE_EXISTS segments whose speaker's dialogue neither the batch nor
// the game holds. A chain left without lines that way is dropped whole: an interjection by
// a character the game lacks is no error.
void drop_absent_speakers(Game& game, const DialogueTable& table, std::vector<DAction>& actions) {
  std::unordered_map<std::string, bool> present;  // by upper-cased name
  auto speaker_present = [&](const std::string& name) {
    auto [at, added] = present.try_emplace(to_upper(name), false);
    // try_emplace adds an entry only for a name not asked about yet, so the game is searched at
    // most once per name in any letter case. The table is asked first: it holds the BEGIN
    // dialogues by now, and those need no file in the game.
    if (added) at->second = table.contains(name) || resource_exists(game, name, "DLG");
    return at->second;
  };
  std::erase_if(actions, [&](DAction& action) {
    std::vector<ChainLine>* lines = chain_lines(action);
    // An action that had no lines to begin with is kept; only one emptied by the filter below is
    // dropped.
    if (lines == nullptr || lines->empty()) return false;
    std::erase_if(*lines, [&](const ChainLine& line) {
      return line.presence == LinePresence::IfSpeakerExists && !speaker_present(line.speaker);
    });
    return lines->empty();
  });
}

void load_chain_speakers(DialogueTable& table, const std::vector<ChainLine>& lines) {
  for (const ChainLine& line : lines) table.ensure_loaded(line.speaker);
}

void load_chain_exit(DialogueTable& table, const ChainEnding& ending) {
  if (const auto* exit = std::get_if<ChainExit>(&ending)) table.ensure_loaded(exit->name);
}

// Every dialogue of the game whose name matches a *_TEXT_REGEXP action's pattern. The
// game's dialogue names are listed once per batch, when first needed.
class MatchingDialogues {
 public:
  MatchingDialogues(Game& game, DialogueTable& table) : game_(game), table_(table) {}

  void load(const std::string& pattern) {
    if (!names_) names_ = resource_names_of_type(game_, "DLG");
    const Regexp names = dialogue_name_pattern(pattern);
    // Only the game's own names are tried. A dialogue made by BEGIN is in the table already and
    // needs no loading.
    for (const std::string& name : *names_)
      if (names.found_in(name)) table_.ensure_loaded(name);
  }

 private:
  Game& game_;
  DialogueTable& table_;
  std::optional<std::vector<std::string>> names_;
};

// Every dialogue an action names, in the order the action names them.
void load_named_dialogues(DialogueTable& table, MatchingDialogues& matching,
                          const DAction& action) {
  // The generic case at the end takes the action types without a handler of their own and needs
  // only their name. Targets of ordinary transitions are not loaded: a numeric label into an
  // untouched dialogue resolves without it, so that dialogue stays out of the table and is not
  // saved.
  std::visit(Overloaded{
                 [](const d::BEGIN&) {},
                 [&](const d::CHAIN2& a) {
                   table.ensure_loaded(a.name);
                   table.ensure_loaded(a.exit_name);
                   for (const auto& line : a.lines) table.ensure_loaded(line.first);
                 },
                 [&](const d::CHAIN3& a) {
                   table.ensure_loaded(a.name);
                   load_chain_exit(table, a.ending);
                   load_chain_speakers(table, a.lines);
                 },
                 [&](const d::INTERJECT& a) {
                   table.ensure_loaded(a.name);
                   load_chain_exit(table, a.ending);
                   load_chain_speakers(table, a.lines);
                 },
                 [&](const d::INTERJECT_COPY_TRANS& a) {
                   table.ensure_loaded(a.name);
                   load_chain_speakers(table, a.lines);
                 },
                 [&](const d::REPLACE_ACTION_TEXT_REGEXP& a) { matching.load(a.name_pattern); },
                 [&](const d::REPLACE_TRIGGER_TEXT_REGEXP& a) { matching.load(a.name_pattern); },
                 [&](const auto& a) { table.ensure_loaded(a.name); },
             },
             action);
}

// A list that holds only late placeholders counts as having none during the early pass.
bool has_copy_trans(const std::vector<TransitionPtr>& list, CopyTime time) {
  for (const TransitionPtr& t : list) {
    const auto* copy = std::get_if<CopyTrans>(&t->next);
    if (copy != nullptr && copy->time == time) return true;
  }
  return false;
}

// How many placeholders may each lead to a state that holds the next one.
constexpr std::size_t k_max_copy_trans_depth = 1000;

// Expands the COPY_TRANS placeholders of one time (COPY_TRANS before the actions,
// COPY_TRANS_LATE after them) in one transition list, and first those of every list it
// copies from. Placeholders of the other time are kept, and copied as they are.
class CopyTransExpansion {
 public:
  CopyTransExpansion(DialogueTable& table, CopyTime time) : table_(table), time_(time) {}

  // Rebuilds the list with each matching placeholder replaced where it stood, so the order around
  // it holds: a placeholder followed by exit a, whose source has exits b and c, becomes b, c, a.
  // Recurses into the source lists through append_copies.
  void expand(std::vector<TransitionPtr>& list) {
    // Ends the recursion, and makes a list already expanded on behalf of another one a no-op when
    // its own turn comes.
    if (!has_copy_trans(list, time_)) return;
    // The set has one entry per active level, so its size is the recursion depth. With 1000 lists
    // open, the next one that holds placeholders is refused instead of letting the stack run out.
    if (in_expansion_.size() >= k_max_copy_trans_depth)
      throw Failure(
          fmt::sprintf("COPY_TRANS nested more than %d levels deep", k_max_copy_trans_depth));
    // Meeting a list that is still open means a cycle. Stopping here also protects the loop below,
    // whose list an inner call would otherwise replace while it is being walked.
    if (!in_expansion_.insert(&list).second)
      throw Failure("COPY_TRANS leads back to the state it is in");
    std::vector<TransitionPtr> expanded;
    for (const TransitionPtr& t : list) {
      const auto* copy = std::get_if<CopyTrans>(&t->next);
      if (copy != nullptr && copy->time == time_)
        append_copies(*copy, expanded);
      else
        expanded.push_back(t);
    }
    // Assigned only when complete, so a failure midway leaves this list with its placeholders.
    list = std::move(expanded);
    in_expansion_.erase(&list);
  }

 private:
  // Copies of the transitions of the state a placeholder names. A source state of the batch
  // that still holds placeholders of its own is expanded first, so no placeholder is copied.
  void append_copies(const CopyTrans& copy, std::vector<TransitionPtr>& expanded) {
    std::int32_t number = table_.resolve_state(copy.dialogue, copy.label);
    // The source may be a dialogue read only for copying; such a one does not join names() and so
    // is not saved.
    DialogueState& source = state_at(table_.source_dialogue(copy.dialogue), number);
    expand(source.transitions);
    // Each transition is copied, not shared, so a later action on the source state, such as an
    // added trigger, leaves the copy alone.
    for (const TransitionPtr& original : source.transitions)
      expanded.push_back(copy_transition(*original));
  }

  DialogueTable& table_;
  CopyTime time_;
  // The lists whose placeholders are being expanded, to stop a cycle.
  std::unordered_set<const std::vector<TransitionPtr>*> in_expansion_;
};

// Each COPY_TRANS placeholder of `time` becomes new copies of the transitions of the state
// it names.
void expand_copy_trans(DialogueTable& table, std::vector<TransitionPtr>& list,
                       CopyTime time = CopyTime::BeforeActions) {
  try {
    // A new expansion per list starts with no open lists; entries left behind by a failure go away
    // with the object.
    CopyTransExpansion(table, time).expand(list);
  } catch (...) {
    log_and_print("ERROR: Cannot process COPY_TRANS\n");
    throw;
  }
}

void expand_in_states(DialogueTable& table, const std::vector<StatePtr>& states) {
  for (const StatePtr& state : states) expand_copy_trans(table, state->transitions);
}

void expand_in_ending(DialogueTable& table, ChainEnding& ending) {
  // Only an ending given as a transition list can hold placeholders; a ChainExit passes through
  // untouched.
  if (auto* list = std::get_if<std::vector<TransitionPtr>>(&ending))
    expand_copy_trans(table, *list);
}

void expand_action(DialogueTable& table, DAction& action) {
  std::visit(Overloaded{
                 [&](d::BEGIN& a) { expand_in_states(table, a.dialogue.states); },
                 [&](d::APPEND& a) { expand_in_states(table, a.states); },
                 [&](d::REPLACE& a) { expand_in_states(table, a.states); },
                 [&](d::EXTEND_TOP& a) { expand_copy_trans(table, a.transitions); },
                 [&](d::EXTEND_BOTTOM& a) { expand_copy_trans(table, a.transitions); },
                 [&](d::INTERJECT_COPY_TRANS& a) { expand_copy_trans(table, a.final_transitions); },
                 [&](d::CHAIN3& a) { expand_in_ending(table, a.ending); },
                 [&](d::INTERJECT& a) { expand_in_ending(table, a.ending); },
                 [](auto&) {},
             },
             action);
}

// COPY_TRANS_LATE: the placeholders that the actions put into the batch's dialogues copy
// the states as the actions left them.
void expand_late_copy_trans(DialogueTable& table) {
  // Inner placeholders are expanded first, so the order of the names does not affect the result.
  // Sources read on the way do not add to names(), which is being walked here.
  for (const std::string& name : table.names())
    for (const StatePtr& state : table.dialogue(name).states)
      expand_copy_trans(table, state->transitions, CopyTime::AfterActions);
}

// A BEGIN has nothing left to do, its dialogue having joined the table earlier. Appended states
// take the next free numbers: the first one added to a dialogue of ten states becomes number 10.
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
void resolve_strings(Game& game, const Translations& translations, const Dialogue& dialogue) {
  // The walk order matters: say first, then each transition's reply and journal, state by state.
  // It fixes the order in which new strings join the game's queue, and so their numbers.
  for (const StatePtr& state : dialogue.states) {
    try {
      state->say = resolve_text_untimed(game, translations, state->say);
      for (const TransitionPtr& t : state->transitions) {
        if (t->reply) t->reply = resolve_text_untimed(game, translations, *t->reply);
        if (t->journal) t->journal = resolve_text_untimed(game, translations, *t->journal);
      }
    } catch (...) {
      log_and_print("ERROR: cannot resolve strings in %s\n", dialogue.name);
      throw;
    }
  }
}

// State numbers are positions in the final state list, so this has to wait until the actions have
// added their states. Targets that are already absolute are skipped, which lets dialogues from an
// earlier process_actions call pass through again.
void resolve_labels(const DialogueTable& table, const Dialogue& dialogue) {
  for (const StatePtr& state : dialogue.states) {
    for (const TransitionPtr& t : state->transitions) {
      if (const auto* symbolic = std::get_if<Symbolic>(&t->next)) {
        std::int32_t number = table.resolve_state(symbolic->dialogue, symbolic->label);
        // The temporary copies the dialogue name before the assignment destroys the Symbolic it is
        // read from.
        t->next = Absolute{symbolic->dialogue, number};
      }
    }
  }
}

// Nothing here adds or removes states, so a label may point into a dialogue whose own turn has not
// come yet.
void postprocess(Game& game, const Translations& translations, DialogueTable& table) {
  ProgressTask progress("dialogues processed", table.names().size());
  for (const std::string& name : table.names()) {
    progress.advance();
    try {
      const Dialogue& dialogue = table.dialogue(name);
      timed("resolve strings", [&] { resolve_strings(game, translations, dialogue); });
      timed("resolve labels", [&] { resolve_labels(table, dialogue); });
    } catch (...) {
      log_and_print("ERROR: Cannot postprocess %s\n", name);
      throw;
    }
  }
}

// Stages every dialogue of the table as out_dir/NAME.DLG, in the order they joined it.
void save_dialogues(const Game& game, DialogueTable& table, const std::string& out_dir,
                    const FileWriter& writer, SaveGroup& saves) {
  ProgressTask progress("dialogues saved", table.names().size());
  for (const std::string& name : table.names()) {
    progress.advance();
    // Used only in the error message. The real path is built inside the try, so a name that
    // join_resource_name refuses is reported too.
    const std::string path = out_dir + "/" + printable(name) + ".DLG";
    try {
      save_dlg(table.dialogue(name), join_resource_name(out_dir, name, "DLG"), writer, saves);
      // Runs once the dialogue is staged, before the caller commits the group, so the file need
      // not exist yet.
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
    std::vector<DAction> actions = timed("parsing .D files", [&] {
      return parse_d(file_name, read_source_file(file_name), game_.chain_labels, hooks);
    });
    log_or_print("[%s] parsed\n", file_name);
    // Reached only after the whole file has parsed, so a parse failure leaves the pending list as
    // it was.
    queue_actions(std::move(actions));
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem parsing D file [%s]: %s\n", file_name, describe_exception(e));
    throw;
  }
}

void DBatch::queue_actions(std::vector<DAction> actions) {
  // The actions within a file keep their order: queuing a1 a2 and then b1 gives b1 a1 a2.
  pending_files_.push_front(std::move(actions));
}

// The copied actions still share their states with the pending list, so processing the result also
// changes what is queued.
std::vector<DAction> DBatch::pending_actions() const {
  std::vector<DAction> actions;
  for (const auto& file : pending_files_) actions.insert(actions.end(), file.begin(), file.end());
  return actions;
}

void DBatch::process_and_save(const std::string& out_dir, const FileWriter& writer,
                              SaveGroup& saves) {
  // Declared ahead of the first return, so its destructor runs on each way out, exceptions
  // included. Being local to a member function, the struct may reach the private members of
  // DBatch.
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
  // Reached only when the whole list was processed, so one failing action keeps all dialogues of
  // the batch from being staged.
  save_dialogues(game_, table_, out_dir, writer, saves);
}

// Takes the list by value because it is filtered and expanded in place. The table is not cleared
// first, so calls on one batch build on each other.
void DBatch::process_actions(std::vector<DAction> actions) {
  // Has to come first: the speaker check and the loading both ask the table, and would look in the
  // game for a BEGIN dialogue missing from it.
  timed("preprocess", [&] { add_begin_dialogues(table_, actions); });
  timed("preprocess", [&] {
    // Lines of absent speakers must go before the loading, which fails on a dialogue that does not
    // exist.
    drop_absent_speakers(game_, table_, actions);
    MatchingDialogues matching(game_, table_);
    for (const DAction& action : actions) load_named_dialogues(table_, matching, action);
  });
  // Runs after the loading and before the first action, so early copies show the source states
  // unchanged.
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
  // Comes before postprocess because the copies may bring symbolic labels and unresolved texts
  // with them.
  timed("process copy_trans", [&] { expand_late_copy_trans(table_); });
  postprocess(game_, translations_, table_);
}

}  // namespace tazel
