// Dialogues as Graphviz graphs (--dot): states are boxes (number and the first words of the
// text), transitions are edges (the reply, or "(no reply)"), states of other dialogues are
// ellipses and the end of the dialogue a circle. Every byte above 127 is written as a
// numeric character reference, so a graph is ASCII whatever the game's texts hold.
#pragma once

#include <functional>
#include <string>

#include "game/dialogue.h"
#include "game/game.h"

namespace tazel {

enum class GraphConditions { Hidden, Shown };

// The text a TlkString shows in a graph.
using GraphText = std::function<std::string(const TlkString&)>;

// The DOT text of `dialogue`; with GraphConditions::Shown the triggers of states and
// transitions are added to their labels.
std::string dialogue_graph(const Dialogue& dialogue, const GraphText& text_of,
                           GraphConditions conditions);

// The graphs of a run: one DIR/NAME.dot for each dialogue given, written whole; the folder
// is made when missing. Texts come from the game's main table and from the strings queued
// for it.
class DialogueGraphs {
 public:
  DialogueGraphs(Game& game, std::string dir, GraphConditions conditions)
      : game_(game), dir_(std::move(dir)), conditions_(conditions) {}

  // Writes the graph of `dialogue`; a failure is reported with an ERROR line and the run
  // goes on.
  void write(const Dialogue& dialogue) const;

 private:
  std::string text_of(const TlkString& text) const;

  Game& game_;
  std::string dir_;
  GraphConditions conditions_;
};

}  // namespace tazel
