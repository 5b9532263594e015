#include "dialog/emitter.h"

#include <fmt/printf.h>

#include <charconv>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/timers.h"
#include "game/dlg.h"
#include "lang/literals.h"

namespace tazel {
namespace {

// A trigger or action as a D literal: the run's variables substituted, and each run of
// white space after a ")" one LF. Normalising adds and removes no delimiter, so the text
// before it decides the delimiter.
void append_d_literal(std::string& out, std::string_view text,
                      const std::function<std::string(std::string_view)>& substitute) {
  std::string substituted;
  if (substitute && text.find('%') != std::string_view::npos) {
    substituted = substitute(text);
    text = substituted;
  }
  const std::string_view delimiter = literal_delimiter(text);
  out += delimiter;
  append_normalised(out, text, "\n");
  out += delimiter;
}

// A dialogue name as a D literal. A name that no literal can carry (both delimiters, and a
// tilde at its end or five in a row) fails rather than print text that reads back as
// another name or does not parse.
std::string dialogue_literal(std::string_view name) {
  if (!literal_can_hold(name))
    throw Failure("emit_d : no D literal can hold the dialogue name [" + printable(name) + "]");
  return quoted_literal(name);
}

void append_number(std::string& out, long long number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

// A table entry as a literal, with " [SOUND]" when it has a sound.
void append_entry_literal(std::string& out, const Tlk& table, std::int64_t strref) {
  if (strref < 0 || strref >= static_cast<std::int64_t>(table.size())) {
    out += "<Invalid Strref ";
    append_number(out, strref);
    out += '>';
    return;
  }
  const std::string_view text = table.text(strref);
  const std::string_view delimiter = literal_delimiter(text);
  out += delimiter;
  out += text;
  out += delimiter;
  const std::string_view sound = table.sound(strref);
  if (!sound.empty()) {
    out += " [";
    out += sound;
    out += ']';
  }
}

// A text to be shown inside a block comment. Comments nest, so a "/*" or "*/" in a game
// string would open or close one and the D text would no longer parse: a space goes between
// the two characters.
void append_comment_safe(std::string& out, std::string_view text) {
  if (text.find("/*") == std::string_view::npos && text.find("*/") == std::string_view::npos) {
    out += text;
    return;
  }
  const std::size_t start = out.size();
  for (char c : text) {
    if (out.size() > start && ((out.back() == '/' && c == '*') || (out.back() == '*' && c == '/')))
      out += ' ';
    out += c;
  }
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
    std::string name = dialogue_literal(d_.name);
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
    std::string& text = text_;
    text.clear();
    text += "\nIF ";
    if (weighted_ && !state.trigger.empty() && state.weight) {
      text += "WEIGHT #";
      append_number(text, *state.weight);
      text += ' ';
      // The note alone lists the later states: without comments they are not looked up,
      // since a shuffled dialogue has a number of them that grows with the square of its size.
      std::vector<std::size_t> later;
      if (comments) later = lighter_.after(i, *state.weight);
      if (!later.empty()) {
        text += "/* Triggers after states #:";
        for (std::size_t j : later) {
          text += ' ';
          append_number(text, static_cast<long long>(j));
        }
        text += " even though they appear after this state */\n";
      }
    }
    // The state is written in one piece; what a failure interrupts is written before its
    // message.
    append_d_literal(text, state.trigger, r_.substitute_variables);
    text += " THEN BEGIN ";
    append_number(text, static_cast<long long>(i));
    if (r_.flags.from && comments) append_from_list(text, i);
    std::size_t complete = text.size();
    try {
      text += "\n  SAY ";
      append_text_form(text, state.say);
      text += '\n';
    } catch (...) {
      text.resize(complete);
      out_.write(text);
      throw;
    }
    for (std::size_t t = 0; t < state.transitions.size(); ++t) {
      complete = text.size();
      try {
        append_transition_line(text, *state.transitions[t]);
      } catch (const std::exception& e) {
        text.resize(complete);
        out_.write(text);
        print_console("ERROR: problem emitting trans %d: %s\n", t, describe_exception(e));
        throw;
      }
    }
    text += "END\n";
    out_.write(text);
  }

  void append_from_list(std::string& out, std::size_t i) const {
    out += " // from:";
    for (const FromEntry& from :
         r_.from_index->transitions_into(index_name_, static_cast<std::int32_t>(i))) {
      out += ' ';
      if (from.dialogue != d_.name) {
        out += from.dialogue;
        out += ':';
      }
      append_number(out, from.state);
      out += '.';
      append_number(out, from.transition);
    }
  }

  void append_transition_line(std::string& out, const Transition& transition) {
    out += "  IF ";
    append_d_literal(out, transition.trigger ? std::string_view(*transition.trigger) : "",
                     r_.substitute_variables);
    out += " THEN";
    if (transition.reply) {
      out += " REPLY ";
      append_text_form(out, *transition.reply);
    }
    if (transition.action) {
      out += " DO ";
      append_d_literal(out, *transition.action, r_.substitute_variables);
    }
    if (transition.journal) {
      out += " JOURNAL ";
      append_text_form(out, *transition.journal);
    }
    if (transition.flags != 0) {
      out += " FLAGS ";
      append_number(out, transition.flags);
    }
    append_target(out, transition.next);
    out += '\n';
  }

  void append_target(std::string& out, const NextTarget& next) const {
    if (std::holds_alternative<Exit>(next)) {
      out += " EXIT";
      return;
    }
    if (const auto* absolute = std::get_if<Absolute>(&next)) {
      if (absolute->dialogue == d_.name) {
        out += " GOTO ";
      } else {
        out += " EXTERN ";
        out += dialogue_literal(absolute->dialogue);
        out += ' ';
      }
      // A bare word cannot start with a minus sign, so a negative number is quoted; it still
      // reads as that integer.
      if (absolute->state < 0) out += '~';
      append_number(out, absolute->state);
      if (absolute->state < 0) out += '~';
      return;
    }
    if (std::holds_alternative<Symbolic>(next)) throw Failure("emit_d : symbolic next");
    throw Failure("emit_d : unresolved COPY_TRANS");
  }

  void append_text_form(std::string& out, const TlkString& text) {
    const auto* index = std::get_if<TlkIndex>(&text);
    if (index == nullptr) {
      if (std::holds_alternative<LocalString>(text)) throw Failure("emit_d:ts: lse");
      throw Failure("emit_d:ts: ts");
    }
    const std::int32_t n = index->strref;
    std::string& male = male_;
    male.clear();
    append_entry_literal(male, *r_.male, n);
    std::string_view both = male;
    if (r_.female) {
      std::string& female = both_;
      female.clear();
      append_entry_literal(female, *r_.female, n);
      if (!female.empty() && female != male) {
        female.insert(0, " ");
        female.insert(0, male);
        both = female;
      }
    }
    const bool comments = r_.flags.comments;
    if (r_.translation_out) {
      out += '@';
      append_number(out, translation_number(male, both, n));
      if (comments) {
        out += " /* ";
        append_comment_safe(out, male);
        out += " #";
        append_number(out, n);
        out += " */";
      }
      return;
    }
    if (r_.flags.text) {
      out += both;
      if (comments) {
        out += " /* #";
        append_number(out, n);
        out += " */";
      }
      return;
    }
    out += '#';
    append_number(out, n);
    if (comments) {
      out += " /* ";
      append_comment_safe(out, both);
      out += " */";
    }
  }

  // The number of `male`, given out with its translation line the first time it is seen.
  int translation_number(const std::string& male, std::string_view both, std::int32_t strref) {
    TranslationNumbering& state = *r_.numbering;
    auto [found, added] = state.by_text.try_emplace(male, 0);
    if (!added) return found->second;
    found->second = ++state.last;
    std::string line = "@";
    append_number(line, found->second);
    for (std::size_t digits = line.size() - 1; digits < 3; ++digits) line += ' ';
    line += " = ";
    if (r_.flags.transref) {
      line += '#';
      append_number(line, strref);
      line += " /* ";
      append_comment_safe(line, both);
      line += " */";
    } else {
      line += both;
    }
    r_.translation_out->write(line + "\n");
    return found->second;
  }

  const EmitRequest& r_;
  const Dialogue& d_;
  OutputChannel& out_;
  const bool weighted_;
  const LaterLighterStates lighter_;
  const std::string index_name_;  // the name the from-index knows the dialogue by
  // Buffers used again for every state and text.
  std::string text_, male_, both_;
};

}  // namespace

void emit_d(const EmitRequest& request) {
  if (request.translation_out && request.numbering == nullptr)
    throw Failure("emit_d : no translation numbering");
  if (request.flags.from && request.flags.comments && request.from_index == nullptr)
    throw Failure("emit_d : no from-index");
  timed("emit D", [&] { Emitter(request).run(); });
}

}  // namespace tazel
