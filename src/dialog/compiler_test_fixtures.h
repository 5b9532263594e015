// Small builders shared by the D compiler's unit tests: states, transitions and actions
// written in a line, a compact text form of a dialogue, and a fixture with a clean batch.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog/compiler.h"
#include "dialog/dialogue_table.h"
#include "dialog/translations.h"
#include "game/settings.h"
#include "lang/d_syntax.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::fixtures {

inline TransitionPtr to(const std::string& dialogue, const std::string& label,
                        std::optional<std::string> trigger = std::nullopt) {
  auto t = std::make_shared<Transition>();
  t->next = Symbolic{dialogue, label};
  t->trigger = std::move(trigger);
  return t;
}

inline TransitionPtr exit_with(std::optional<std::string> trigger = std::nullopt) {
  auto t = std::make_shared<Transition>();
  t->trigger = std::move(trigger);
  return t;
}

inline TransitionPtr copy_of(const std::string& dialogue, const std::string& label) {
  auto t = std::make_shared<Transition>();
  t->next = CopyTrans{dialogue, label};
  return t;
}

inline TransitionPtr late_copy_of(const std::string& dialogue, const std::string& label) {
  auto t = std::make_shared<Transition>();
  t->next = CopyTrans{dialogue, label, CopyTime::AfterActions};
  return t;
}

inline StatePtr state(const std::string& label, std::vector<TransitionPtr> transitions = {},
                      std::int32_t say = 0) {
  return make_state(TlkIndex{say}, label, std::move(transitions));
}

inline DAction begin(const std::string& name, std::vector<StatePtr> states) {
  return d::BEGIN{Dialogue{name, std::move(states), 0}};
}

inline std::string target_text(const NextTarget& next) {
  if (std::holds_alternative<Exit>(next)) return "EXIT";
  if (const auto* a = std::get_if<Absolute>(&next))
    return a->dialogue + "#" + std::to_string(a->state);
  if (const auto* s = std::get_if<Symbolic>(&next)) return s->dialogue + ":" + s->label;
  const auto& c = std::get<CopyTrans>(next);
  return "COPY " + c.dialogue + ":" + c.label;
}

// "label(trigger) -> target(trigger) target | next state ...": every state with its label,
// its trigger when it has one, and its transitions' triggers and targets.
inline std::string shape(const Dialogue& dialogue) {
  std::string text;
  for (const StatePtr& s : dialogue.states) {
    if (!text.empty()) text += " | ";
    text += s->label;
    if (!s->trigger.empty()) text += "(" + s->trigger + ")";
    text += " ->";
    for (const TransitionPtr& t : s->transitions) {
      text += " " + target_text(t->next);
      if (t->trigger) text += "(" + *t->trigger + ")";
    }
  }
  return text;
}

// A game whose string table holds 100 entries, so that new strings start at 100, and a fresh
// batch over it; game dialogues come from a temporary search directory filled with
// write_dlg.
inline Game compiler_test_game(const std::string& search_dir) {
  Game game;
  for (int i = 0; i < 100; ++i)
    game.dialog.push_back(TlkEntry{0, "", 0, 0, TlkText("\x01entry " + std::to_string(i))});
  game.settings.search_dirs = {search_dir};
  return game;
}

class CompilerTest : public ::testing::Test {
 protected:
  // Drops the batch and starts another over the same game.
  void new_batch() { batch.emplace(game, translations); }
  DialogueTable& table() { return batch->table(); }
  std::string shape_of(const std::string& name) { return shape(table().dialogue(name)); }

  void write_dlg(const std::string& name, const testing::TestDlg& dlg) {
    testing::write_file(dir.file(name + ".DLG"), testing::make_dlg(dlg));
  }
  // A game dialogue of `count` states, each with one transition to EXIT.
  void write_plain_dlg(const std::string& name, int count) {
    testing::TestDlg dlg;
    for (int i = 0; i < count; ++i) {
      dlg.states.push_back({i, i, 1, -1});
      dlg.transitions.push_back({.flags = 8});
    }
    write_dlg(name, dlg);
  }

  // Runs the batch with the console captured; returns what it printed.
  std::string run(std::vector<DAction> actions) {
    ::testing::internal::CaptureStdout();
    try {
      batch->process_actions(std::move(actions));
    } catch (...) {
      printed = ::testing::internal::GetCapturedStdout();
      throw;
    }
    printed = ::testing::internal::GetCapturedStdout();
    return printed;
  }

  testing::TempDir dir;
  Game game = compiler_test_game(dir.path().string());
  Translations translations;
  std::optional<DBatch> batch{std::in_place, game, translations};
  std::string printed;
};

}  // namespace tazel::fixtures
