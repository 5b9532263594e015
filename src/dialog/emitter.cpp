#include "dialog/emitter.h"

#include <fmt/printf.h>

#include <limits>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/timers.h"
#include "base/variables.h"
#include "game/dlg.h"
#include "game/from_index.h"
#include "lang/literals.h"

namespace tazel {
namespace {

// The numbers given to texts written into translation files: shared by every dialogue of
// a run, so one text keeps one number.
struct TranslationNumbering {
  int last = 0;
  std::unordered_map<std::string, int> by_text;
};

TranslationNumbering& numbering() {
  static TranslationNumbering state;
  return state;
}

// A trigger or action as D text shows it: installer variables substituted, and each run of
// white space after a ")" one LF.
std::string d_text(std::string_view text) {
  return normalise_line_ends(substitute_variables(text), "\n");
}

// A table entry as a literal, with " [SOUND]" when it has a sound.
std::string entry_literal(const Tlk& table, std::int64_t strref) {
  if (strref < 0 || strref >= static_cast<std::int64_t>(table.size()))
    return fmt::sprintf("<Invalid Strref %d>", strref);
  std::string shown = quoted_literal(table.text(strref));
  const std::string_view sound = table.sound(strref);
  if (!sound.empty()) {
    shown += " [";
    shown += sound;
    shown += "]";
  }
  return shown;
}

// A text to be shown inside a block comment. Comments nest, so a "/*" or "*/" in a game
// string would open or close one and the D text would no longer parse: a space goes between
// the two characters.
std::string comment_safe(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!out.empty() && ((out.back() == '/' && c == '*') || (out.back() == '*' && c == '/')))
      out += ' ';
    out += c;
  }
  return out;
}

// A target state number as a label. A bare word cannot start with a minus sign, so a
// negative number is quoted; it still reads as that integer.
std::string target_label(std::int32_t state) {
  return state < 0 ? fmt::sprintf("~%d~", state) : fmt::sprintf("%d", state);
}

constexpr std::int64_t k_no_weight = std::numeric_limits<std::int64_t>::max();

// The weights of the states that print a WEIGHT, with the query "which later states weigh
// less than w" answered in time proportional to the answer (a tree of minimum weights).
class LaterLighterStates {
 public:
  explicit LaterLighterStates(const Dialogue& dialogue) {
    std::size_t n = dialogue.states.size();
    while (leaves_ < n) leaves_ *= 2;
    tree_.assign(2 * leaves_, k_no_weight);
    for (std::size_t i = 0; i < n; ++i) {
      const DialogueState& state = *dialogue.states[i];
      if (!state.trigger.empty() && state.weight) tree_[leaves_ + i] = *state.weight;
    }
    for (std::size_t i = leaves_ - 1; i >= 1; --i)
      tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
  }

  // The states after `state` whose weight is below `weight`, in increasing order.
  std::vector<std::size_t> after(std::size_t state, std::int64_t weight) const {
    std::vector<std::size_t> found;
    collect(1, 0, leaves_, state + 1, weight, found);
    return found;
  }

 private:
  void collect(std::size_t node, std::size_t begin, std::size_t end, std::size_t from,
               std::int64_t weight, std::vector<std::size_t>& found) const {
    if (end <= from || tree_[node] >= weight) return;
    if (end - begin == 1) {
      found.push_back(begin);
      return;
    }
    std::size_t middle = (begin + end) / 2;
    collect(2 * node, begin, middle, from, weight, found);
    collect(2 * node + 1, middle, end, from, weight, found);
  }

  std::size_t leaves_ = 1;
  std::vector<std::int64_t> tree_;
};

// Whether some state's weight is below a weight before it.
bool non_trivial_weights(const Dialogue& dialogue) {
  std::int64_t highest = 0;
  for (const StatePtr& state : dialogue.states) {
    if (!state->weight) continue;
    if (*state->weight < highest) return true;
    highest = *state->weight;
  }
  return false;
}

class Emitter {
 public:
  explicit Emitter(const EmitRequest& request)
      : r_(request),
        d_(*request.dialogue),
        out_(*request.d_out),
        weighted_(non_trivial_weights(d_)),
        lighter_(d_),
        index_name_(to_upper(d_.name)) {}

  void run() {
    const bool comments = r_.flags.comments;
    if (r_.translation_out && comments)
      r_.translation_out->write(fmt::sprintf("// %s translation file\n", d_.name));
    if (r_.single_states) {
      for (std::int32_t i : *r_.single_states) {
        if (i >= 0 && static_cast<std::size_t>(i) < d_.states.size()) write_reported_state(i);
      }
    } else {
      write_begin();
      for (std::size_t i = 0; i < d_.states.size(); ++i) write_reported_state(i);
    }
    if (!r_.single_states) {
      log_or_print("[%s] created from [%s.DLG]\n", r_.reported_name, d_.name);
      out_.close();
    }
    if (r_.translation_out) r_.translation_out->close();
  }

 private:
  // Flag words print unsigned: a D number cannot start with a minus sign.
  void write_begin() {
    const bool comments = r_.flags.comments;
    std::string name = quoted_literal(d_.name);
    if (d_.flags == 0)
      out_.write(fmt::sprintf("BEGIN %s\n", name));
    else if (comments)
      out_.write(fmt::sprintf("BEGIN %s %u // non-zero flags may indicate non-pausing dialogue\n",
                              name, d_.flags));
    else
      out_.write(fmt::sprintf("BEGIN %s %u\n", name, d_.flags));
    if (comments && weighted_) {
      const std::string rule(50, '/');
      out_.write(rule + "\n// WARNING: this file contains non-trivial WEIGHTs\n" + rule + "\n");
    }
  }

  void write_reported_state(std::size_t i) {
    try {
      write_state(i);
    } catch (const std::exception& e) {
      print_console("ERROR: problem emitting state %d: %s\n", i, describe_exception(e));
      throw;
    }
  }

  void write_state(std::size_t i) {
    const DialogueState& state = *d_.states[i];
    const bool comments = r_.flags.comments;
    std::string text = "\nIF ";
    if (weighted_ && !state.trigger.empty() && state.weight) {
      text += fmt::sprintf("WEIGHT #%d ", *state.weight);
      // The note alone lists the later states: without comments they are not looked up,
      // since a shuffled dialogue has a number of them that grows with the square of its size.
      std::vector<std::size_t> later;
      if (comments) later = lighter_.after(i, *state.weight);
      if (!later.empty()) {
        text += "/* Triggers after states #:";
        for (std::size_t j : later) text += fmt::sprintf(" %d", j);
        text += " even though they appear after this state */\n";
      }
    }
    // The state is written in one piece; what a failure interrupts is written before its
    // message.
    text += fmt::sprintf("%s THEN BEGIN %d", quoted_literal(d_text(state.trigger)), i);
    if (r_.flags.from && comments) text += from_list(i);
    try {
      text += fmt::sprintf("\n  SAY %s\n", text_form(state.say));
    } catch (...) {
      out_.write(text);
      throw;
    }
    for (std::size_t t = 0; t < state.transitions.size(); ++t) {
      try {
        text += transition_line(*state.transitions[t]);
      } catch (const std::exception& e) {
        out_.write(text);
        print_console("ERROR: problem emitting trans %d: %s\n", t, describe_exception(e));
        throw;
      }
    }
    text += "END\n";
    out_.write(text);
  }

  std::string from_list(std::size_t i) const {
    std::string list = " // from:";
    for (const FromEntry& from : transitions_into(index_name_, static_cast<std::int32_t>(i))) {
      if (from.dialogue == d_.name)
        list += fmt::sprintf(" %d.%d", from.state, from.transition);
      else
        list += fmt::sprintf(" %s:%d.%d", from.dialogue, from.state, from.transition);
    }
    return list;
  }

  std::string transition_line(const Transition& transition) {
    std::string line =
        fmt::sprintf("  IF %s THEN", quoted_literal(d_text(transition.trigger.value_or(""))));
    if (transition.reply) line += " REPLY " + text_form(*transition.reply);
    if (transition.action) line += " DO " + quoted_literal(d_text(*transition.action));
    if (transition.journal) line += " JOURNAL " + text_form(*transition.journal);
    if (transition.flags != 0) line += fmt::sprintf(" FLAGS %u", transition.flags);
    line += target(transition.next);
    return line + "\n";
  }

  std::string target(const NextTarget& next) const {
    if (std::holds_alternative<Exit>(next)) return " EXIT";
    if (const auto* absolute = std::get_if<Absolute>(&next)) {
      const std::string label = target_label(absolute->state);
      if (absolute->dialogue == d_.name) return " GOTO " + label;
      return fmt::sprintf(" EXTERN %s %s", quoted_literal(absolute->dialogue), label);
    }
    if (std::holds_alternative<Symbolic>(next)) throw Failure("emit_d : symbolic next");
    throw Failure("emit_d : unresolved COPY_TRANS");
  }

  std::string text_form(const TlkString& text) {
    const auto* index = std::get_if<TlkIndex>(&text);
    if (index == nullptr) {
      if (std::holds_alternative<LocalString>(text)) throw Failure("emit_d:ts: lse");
      throw Failure("emit_d:ts: ts");
    }
    const std::int32_t n = index->strref;
    const std::string male = entry_literal(*r_.male, n);
    const std::string female = r_.female ? entry_literal(*r_.female, n) : "";
    const std::string both = female.empty() || female == male ? male : male + " " + female;
    const bool comments = r_.flags.comments;
    if (r_.translation_out) {
      int number = translation_number(male, both, n);
      return comments ? fmt::sprintf("@%d /* %s #%d */", number, comment_safe(male), n)
                      : fmt::sprintf("@%d", number);
    }
    if (r_.flags.text) return comments ? fmt::sprintf("%s /* #%d */", both, n) : both;
    return comments ? fmt::sprintf("#%d /* %s */", n, comment_safe(both)) : fmt::sprintf("#%d", n);
  }

  // The number of `male`, given out with its translation line the first time it is seen.
  int translation_number(const std::string& male, const std::string& both, std::int32_t strref) {
    TranslationNumbering& state = numbering();
    auto [found, added] = state.by_text.try_emplace(male, 0);
    if (!added) return found->second;
    found->second = ++state.last;
    std::string line = fmt::sprintf("@%-3d = ", found->second);
    if (r_.flags.transref) line += fmt::sprintf("#%d /* ", strref);
    line += r_.flags.transref ? comment_safe(both) : both;
    if (r_.flags.transref) line += " */";
    r_.translation_out->write(line + "\n");
    return found->second;
  }

  const EmitRequest& r_;
  const Dialogue& d_;
  OutputChannel& out_;
  const bool weighted_;
  const LaterLighterStates lighter_;
  const std::string index_name_;  // the name the from-index knows the dialogue by
};

}  // namespace

void emit_d(const EmitRequest& request) {
  timed("emit D", [&] { Emitter(request).run(); });
}

void reset_translation_numbering() {
  numbering() = TranslationNumbering{};
}

}  // namespace tazel
