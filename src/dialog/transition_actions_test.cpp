#include "dialog/transition_actions.h"

#include <gtest/gtest.h>

#include "dialog/compiler_test_fixtures.h"
#include "game/dlg.h"

namespace tazel {
namespace {

using namespace fixtures;

using TransitionActions = CompilerTest;

// ALTER_TRANS journal fields: JOURNAL keeps the journal kind, SOLVED_JOURNAL and
// UNSOLVED_JOURNAL set theirs, an empty value removes the journal and its kind.
TEST_F(TransitionActions, AlterTransJournalKinds) {
  struct Case {
    alter::Journal change;
    std::optional<TlkString> journal;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {{TlkIndex{2}, 0}, TlkIndex{2}, k_trans_journal_solved | 0x200},
      {{TlkIndex{2}, k_trans_journal_unsolved}, TlkIndex{2}, k_trans_journal_unsolved | 0x200},
      {{std::nullopt, k_trans_journal_solved}, std::nullopt, 0x200},
      {{std::nullopt, 0}, std::nullopt, 0x200},
  };
  for (const Case& c : cases) {
    new_batch();
    auto t = exit_with();
    t->journal = TlkIndex{1};
    t->flags = k_trans_journal_solved | 0x200;
    run({begin("A", {state("0", {t})}), d::ALTER_TRANS{{"A", {"0"}, {}}, {c.change}}});
    EXPECT_EQ(c.journal, t->journal);
    EXPECT_EQ(c.flags, t->flags);
  }
}

// The actions change the records themselves, so a transition that EXTEND put into several
// states changes in all of them; every listed state is visited, in the order listed.
TEST_F(TransitionActions, SharedRecordsChangeWhereverTheyAre) {
  write_plain_dlg("G", 2);
  auto shared = exit_with("T()");
  run({d::EXTEND_BOTTOM{"G", {"0", "1"}, 0, {shared}},
       d::ADD_TRANS_ACTION{{"G", {"0", "1"}, {1}}, "A()", std::nullopt},
       d::REPLACE_TRANS_TRIGGER{{{"G", {"1"}, {}}, "T", "U", TextFilter{FilterKind::Unless, "^$"}}},
       d::ALTER_TRANS{{"G", {"0"}, {0}}, {alter::Epilogue{Symbolic{"G", "1"}}}}});
  EXPECT_EQ("A()\r\nA()", shared->action);
  EXPECT_EQ("U()", shared->trigger);
  EXPECT_EQ("0 -> G#1 EXIT(U()) | 1 -> EXIT EXIT(U())", shape_of("G"));
}

}  // namespace
}  // namespace tazel
