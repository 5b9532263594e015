/*
 * Checks the DOT text of one small dialogue, once with conditions hidden and once with them shown.
 * The sample packs the awkward cases together, and a local text_of stands in for the string table,
 * so no game is needed. The first test compares the whole text and so also fixes the order of
 * nodes and edges; the second looks only for lines that conditions affect.
 */
#include "dialog/dialogue_graph.h"

#include <gtest/gtest.h>

#include "base/overloaded.h"

namespace tazel {
namespace {

TransitionPtr transition(std::optional<std::string> reply, NextTarget next,
                         std::optional<std::string> trigger = std::nullopt) {
  auto t = std::make_shared<Transition>();
  // Without a reply the field stays unset, which the graph shows as "(no reply)"; an empty string
  // would count as a reply.
  if (reply) t->reply = LocalString{*reply, ""};
  t->next = std::move(next);
  t->trigger = std::move(trigger);
  return t;
}

// Three states: quotes, a backslash, a Latin-1 letter, a line break and a long text; an
// exit, a link back, one into another dialogue (twice) and one to a state that is missing.
Dialogue sample() {
  Dialogue d;
  // The quote in the name tests the escaping of the graph's title and of links back to the
  // dialogue itself.
  d.name = "T\"1";
  // The line break is white space between two words, so it ends up as a single space before "now".
  d.states.push_back(make_state(LocalString{"Say \"hi\" to C:\\games, caf\xE9\r\nnow", ""}, "0",
                                {transition("Bye & go", Exit{}),
                                 transition(std::nullopt, Absolute{"T\"1", 1}, "True()")}));
  d.states.push_back(make_state(TlkIndex{0}, "1",
                                {transition("There", Absolute{"OTHER", 3}),
                                 transition("Again", Absolute{"OTHER", 3}),
                                 transition("Lost", Absolute{"T\"1", 9})}));
  // The first eight words take 39 bytes, so the word limit makes the cut here and not the limit of
  // 60 bytes.
  d.states.push_back(make_state(
      LocalString{"one two three four five six seven eight nine ten eleven", ""}, "2", {}));
  // Must be absent from the graph when conditions are hidden.
  d.states[1]->trigger = "Global(\"x\",\"GLOBAL\",1)";
  return d;
}

std::string text_of(const TlkString& text) {
  return std::visit(Overloaded{[](const TlkIndex&) { return std::string("from the table"); },
                               [](const LocalString& l) { return std::string(l.male_text()); },
                               [](const TransString&) { return std::string("@"); }},
                    text);
}

TEST(DialogueGraph, StatesRepliesAndLinksWithEveryByteEscaped) {
  // Both links to OTHER 3 lead to the single node x0, and the ellipse comes before the dashed node
  // because it is gathered with the boxes.
  EXPECT_EQ(
      "digraph \"T\\\"1\" {\n"
      "  node [shape=box];\n"
      "  s0 [label=\"0: Say \\\"hi\\\" to C:\\\\games, caf&#233; now\"];\n"
      "  s1 [label=\"1: from the table\"];\n"
      "  s2 [label=\"2: one two three four five six seven eight...\"];\n"
      "  x0 [shape=ellipse, label=\"OTHER 3\"];\n"
      "  s9 [style=dashed, label=\"9 (no such state)\"];\n"
      "  end [shape=circle, label=\"END\"];\n"
      "  s0 -> end [label=\"Bye &amp; go\"];\n"
      "  s0 -> s1 [label=\"(no reply)\"];\n"
      "  s1 -> x0 [label=\"There\"];\n"
      "  s1 -> x0 [label=\"Again\"];\n"
      "  s1 -> s9 [label=\"Lost\"];\n"
      "}\n",
      dialogue_graph(sample(), text_of, GraphConditions::Hidden));
}

TEST(DialogueGraph, ConditionsJoinTheLabelsOfStatesAndTransitions) {
  std::string graph = dialogue_graph(sample(), text_of, GraphConditions::Shown);
  EXPECT_NE(std::string::npos, graph.find("  s0 -> s1 [label=\"(no reply)\\nIF True()\"];\n"));
  EXPECT_NE(std::string::npos,
            graph.find("  s1 [label=\"1: from the table\\nIF Global(\\\"x\\\",\\\"GLOBAL\\\",1)\"];\n"));
  // Even with conditions shown, a transition without a trigger gets no IF line.
  EXPECT_NE(std::string::npos, graph.find("  s1 -> x0 [label=\"There\"];\n"));
}

}  // namespace
}  // namespace tazel
