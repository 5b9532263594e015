/*
 * Turns a dialogue into a DOT graph and saves it as a file of its own. GraphWriter walks the
 * states twice, first for the boxes and then for the edges, gathering both in separate strings
 * that are joined at the end. DialogueGraphs supplies the text behind each string reference,
 * writes the result and turns exceptions into a message.
 */
#include "dialog/dialogue_graph.h"

#include <fmt/printf.h>

#include <map>
#include <set>
#include <utility>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/paths.h"
#include "base/save_group.h"
#include "dialog/translations.h"

namespace tazel {
namespace {

// How much of a text a label shows.
constexpr std::size_t k_label_words = 8;
// The limits count bytes of the source text; escaping comes later and can make the label longer.
constexpr std::size_t k_label_bytes = 60;
constexpr std::size_t k_condition_bytes = 120;

// A DOT string's contents: quotes and backslashes escaped, bytes above 127 as numeric
// character references (read as Latin-1), other control bytes as spaces.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A plain char may be signed, so byte 0xE9 could be negative and miss the test for 128 and
    // above; as unsigned it is 233 and becomes "&#233;".
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '&') {
      // Graphviz reads character references in labels, so a bare "&" could start one. The text is
      // escaped in a single pass, so the "&" of references added here is not escaped again.
      out += "&amp;";
    } else if (byte >= 128) {
      out += fmt::sprintf("&#%d;", byte);
    } else if (byte < 32 || byte == 127) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first words of `text`, white space made single spaces, "..." where it was cut.
std::string first_words(std::string_view text, std::size_t max_words, std::size_t max_bytes) {
  std::string out;
  std::size_t words = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    // Only white space was left, so nothing was cut and no "..." is added.
    if (i == text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !is_space(text[end])) ++end;
    std::string_view word = text.substr(i, end - i);
    if (words == max_words || out.size() + word.size() + 1 > max_bytes) {
      // A first word that is too long is itself shortened, so that the label shows more than dots.
      // The dots are not counted in max_bytes. Eleven short words with a limit of eight give the
      // first eight with "..." directly after the last.
      out += words == 0 ? std::string(word.substr(0, max_bytes)) + "..." : "...";
      break;
    }
    if (words++ > 0) out += ' ';
    out += word;
    i = end;
  }
  return out;
}

// Good for one write() call, since the strings only grow and a second call would repeat the nodes
// and edges.
class GraphWriter {
 public:
  GraphWriter(const Dialogue& dialogue, const GraphText& text_of, GraphConditions conditions)
      : dialogue_(dialogue), text_of_(text_of), conditions_(conditions) {}

  std::string write() {
    for (std::size_t n = 0; n < dialogue_.states.size(); ++n) state_node(n);
    // Has to finish before the text is joined: following the edges adds ellipses to nodes_ and
    // fills missing_states_ and exits_.
    for (std::size_t n = 0; n < dialogue_.states.size(); ++n) {
      for (const TransitionPtr& t : dialogue_.states[n]->transitions) edge(n, *t);
    }
    std::string out = fmt::sprintf("digraph \"%s\" {\n", escaped(dialogue_.name));
    out += "  node [shape=box];\n";
    out += nodes_;
    // The set gives one dashed node per missing number, in ascending order, however many edges
    // lead to it.
    for (std::int32_t missing : missing_states_)
      out += fmt::sprintf("  s%d [style=dashed, label=\"%d (no such state)\"];\n", missing, missing);
    if (exits_) out += "  end [shape=circle, label=\"END\"];\n";
    out += edges_;
    return out + "}\n";
  }

 private:
  std::string condition_line(const std::string& trigger) const {
    if (conditions_ == GraphConditions::Hidden || trigger.empty()) return "";
    // The "\\n" is DOT's own line break and stays outside escaped(), which would double its
    // backslash. The byte limit doubles as the word limit, where it never decides: one-letter
    // words with their spaces reach 120 bytes after 60 words.
    return "\\nIF " + escaped(first_words(trigger, k_condition_bytes, k_condition_bytes));
  }

  void state_node(std::size_t n) {
    const DialogueState& state = *dialogue_.states[n];
    std::string text = first_words(text_of_(state.say), k_label_words, k_label_bytes);
    nodes_ += fmt::sprintf("  s%d [label=\"%d: %s%s\"];\n", n, n, escaped(text),
                           condition_line(state.trigger));
  }

  // The node of a state of another dialogue, declared on first use.
  std::string other_node(const std::string& dialogue, const std::string& state) {
    // The size is read before the insertion, so new nodes are numbered x0, x1 and so on, while a
    // pair seen before keeps its number and is not declared again.
    auto [place, added] = others_.emplace(std::make_pair(dialogue, state), others_.size());
    std::string id = fmt::sprintf("x%d", place->second);
    if (added)
      nodes_ += fmt::sprintf("  %s [shape=ellipse, label=\"%s %s\"];\n", id, escaped(dialogue),
                             escaped(state));
    return id;
  }

  std::string target_node(const NextTarget& next) {
    auto local_or_other = [&](const std::string& dialogue, std::int32_t state) {
      // Resource names ignore letter case, so a link that spells this dialogue differently still
      // leads to its own boxes.
      if (to_upper(dialogue) != to_upper(dialogue_.name))
        return other_node(dialogue, std::to_string(state));
      // The edge is drawn all the same: in a dialogue of three states a link to 9 leads to s9,
      // which write() declares as missing.
      if (state < 0 || static_cast<std::size_t>(state) >= dialogue_.states.size())
        missing_states_.insert(state);
      return fmt::sprintf("s%d", state);
    };
    // Symbolic labels and COPY_TRANS are not resolved here; they become ellipses showing the
    // label, even when they name this dialogue. The COPY_TRANS prefix keeps such a node apart from
    // one for the state itself.
    return std::visit(Overloaded{
                          [&](const Exit&) {
                            exits_ = true;
                            return std::string("end");
                          },
                          [&](const Absolute& a) { return local_or_other(a.dialogue, a.state); },
                          [&](const Symbolic& s) { return other_node(s.dialogue, s.label); },
                          [&](const CopyTrans& c) {
                            return other_node(c.dialogue, "COPY_TRANS " + c.label);
                          },
                      },
                      next);
  }

  void edge(std::size_t from, const Transition& t) {
    std::string reply =
        t.reply ? escaped(first_words(text_of_(*t.reply), k_label_words, k_label_bytes))
                : "(no reply)";
    std::string to = target_node(t.next);
    // A transition without a trigger passes an empty string, for which condition_line adds
    // nothing.
    edges_ += fmt::sprintf("  s%d -> %s [label=\"%s%s\"];\n", from, to, reply,
                           condition_line(t.trigger.value_or("")));
  }

  // This and text_of_ are references, so both arguments must outlive the writer.
  const Dialogue& dialogue_;
  const GraphText& text_of_;
  GraphConditions conditions_;
  std::string nodes_;
  std::string edges_;
  std::map<std::pair<std::string, std::string>, std::size_t> others_;
  std::set<std::int32_t> missing_states_;
  bool exits_ = false;
};

}  // namespace

std::string dialogue_graph(const Dialogue& dialogue, const GraphText& text_of,
                           GraphConditions conditions) {
  return GraphWriter(dialogue, text_of, conditions).write();
}

std::string DialogueGraphs::text_of(const TlkString& text) const {
  return std::visit(Overloaded{
                        [&](const TlkIndex& index) -> std::string {
                          auto strref = static_cast<std::size_t>(index.strref);
                          if (index.strref < 0) return "";
                          // Numbers past the table continue into the queue: with 100 entries,
                          // strref 102 is queue[2]. A number past the queue too gives an empty
                          // text.
                          if (strref < game_.dialog.size())
                            return std::string(game_.dialog.text(strref));
                          const auto& queued = game_.new_strings.queue;
                          std::size_t k = strref - game_.dialog.size();
                          return k < queued.size() ? std::string(queued[k].male_text()) : "";
                        },
                        [](const LocalString& local) { return std::string(local.male_text()); },
                        [](const TransString& trans) { return fmt::sprintf("@%d", trans.number); },
                    },
                    text);
}

void DialogueGraphs::write(const Dialogue& dialogue) const {
  // A provisional path for the error message, in case join_resource_name throws before the real
  // one is known.
  std::string path = dir_ + "/" + printable(dialogue.name) + ".dot";
  try {
    path = join_resource_name(dir_, dialogue.name, "dot");
    if (!is_directory(dir_)) make_directory(dir_);
    GraphText text = [this](const TlkString& t) { return text_of(t); };
    auto out = open_replacement(path, WriteMode::Binary);
    out->write(dialogue_graph(dialogue, text, conditions_));
    // Closed before the success message, so an exception from closing is reported as an error
    // instead.
    out->close();
    log_or_print("[%s] written\n", path);
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem writing graph [%s]: %s\n", path, describe_exception(e));
  }
}

}  // namespace tazel
