#include "game/dlg.h"

#include <fmt/printf.h>

#include <unordered_map>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/timers.h"
#include "base/variables.h"

namespace tazel {
namespace {

constexpr std::string_view k_signature = "DLG V1.0";

// The offsets and counts of the header that loading uses.
struct DlgHeader {
  std::int64_t state_count = 0;
  std::int64_t state_offset = 0;
  std::int64_t transition_offset = 0;
  std::int64_t state_trigger_offset = 0;
  std::int64_t transition_trigger_offset = 0;
  std::int64_t action_offset = 0;
  std::uint32_t flags = 0;
};

DlgHeader read_header(std::string_view bytes) {
  DlgHeader header;
  header.state_count = read_int32(bytes, 0x08);
  header.state_offset = read_int32(bytes, 0x0C);
  header.transition_offset = read_int32(bytes, 0x14);
  header.state_trigger_offset = read_int32(bytes, 0x18);
  header.transition_trigger_offset = read_int32(bytes, 0x20);
  header.action_offset = read_int32(bytes, 0x28);
  header.flags = read_uint32(bytes, 0x30);
  return header;
}

// Reads one dialogue's records, refusing any offset outside the file. States may share
// transition entries and texts; a budget proportional to the file's size keeps a file that
// lists the same records over and over from making the model grow without bound.
class DlgReader {
 public:
  DlgReader(std::string_view bytes, DlgHeader header)
      : bytes_(bytes), header_(header), budget_(4 * static_cast<std::int64_t>(bytes.size())) {}

  StatePtr read_state(std::int64_t index, const std::string& dialogue) {
    std::int64_t at = entry_offset(header_.state_offset, index, k_dlg_state_size);
    auto state = std::make_shared<DialogueState>();
    state->say = TlkIndex{read_int32(bytes_, at)};
    std::int64_t first = read_int32(bytes_, at + 4);
    std::int64_t count = read_int32(bytes_, at + 8);
    std::int32_t trigger_index = read_int32(bytes_, at + 12);
    if (trigger_index != -1) {
      state->trigger = read_text(header_.state_trigger_offset, trigger_index);
      if (!state->trigger.empty()) state->weight = trigger_index;
    }
    state->label = std::to_string(index);
    for (std::int64_t t = 0; t < count; ++t) {
      spend(k_dlg_transition_size);
      state->transitions.push_back(read_transition(first + t));
      note_source(*state->transitions.back(), dialogue, index, t);
    }
    return state;
  }

 private:
  // The file offset of entry `index` of the table at `table`, checked to lie in the file.
  std::int64_t entry_offset(std::int64_t table, std::int64_t index, std::size_t size) const {
    std::int64_t at = table + index * static_cast<std::int64_t>(size);
    if (index < 0 || !fits(at, static_cast<std::int64_t>(size), bytes_.size()))
      throw Failure(fmt::sprintf("entry %d of the table at %d lies outside the file", index, table));
    return at;
  }

  std::string read_text(std::int64_t table, std::int64_t index) {
    if (index == -1) return "";
    std::int64_t at = entry_offset(table, index, k_dlg_text_entry_size);
    std::int64_t offset = read_uint32(bytes_, at);
    std::int64_t length = read_uint32(bytes_, at + 4);
    if (!fits(offset, length, bytes_.size()))
      throw Failure(fmt::sprintf("text of %d bytes at %d lies outside the file", length, offset));
    spend(length);
    return std::string(bytes_.substr(offset, length));
  }

  TransitionPtr read_transition(std::int64_t index) {
    std::int64_t at = entry_offset(header_.transition_offset, index, k_dlg_transition_size);
    std::uint32_t flags = read_uint32(bytes_, at);
    auto transition = std::make_shared<Transition>();
    transition->flags = flags & ~k_trans_derived_bits;
    if (flags & k_trans_has_reply) transition->reply = TlkIndex{read_int32(bytes_, at + 4)};
    if (flags & k_trans_has_journal) transition->journal = TlkIndex{read_int32(bytes_, at + 8)};
    if (flags & k_trans_has_trigger)
      transition->trigger = read_text(header_.transition_trigger_offset, read_int32(bytes_, at + 12));
    if (flags & k_trans_has_action)
      transition->action = read_text(header_.action_offset, read_int32(bytes_, at + 16));
    if (flags & k_trans_terminates) {
      transition->next = Exit{};
    } else {
      transition->next = Absolute{to_upper(read_fixed_text(bytes_, at + 20, 8)),
                                  read_int32(bytes_, at + 28)};
    }
    return transition;
  }

  void note_source(const Transition& transition, const std::string& dialogue,
                   std::int64_t state, std::int64_t index);

  void spend(std::int64_t amount) {
    budget_ -= amount;
    if (budget_ < 0) throw Failure("the states list more data than the file holds");
  }

  std::string_view bytes_;
  DlgHeader header_;
  std::int64_t budget_;
};

struct FromIndex {
  bool enabled = true;
  // Sources in the order they were loaded.
  std::unordered_map<std::string, std::vector<FromEntry>> sources;
};

FromIndex& from_index() {
  static FromIndex index;
  return index;
}

std::string from_key(const std::string& dialogue, std::int32_t state) {
  return dialogue + ":" + std::to_string(state);
}

void DlgReader::note_source(const Transition& transition, const std::string& dialogue,
                            std::int64_t state, std::int64_t index) {
  FromIndex& from = from_index();
  const auto* target = std::get_if<Absolute>(&transition.next);
  if (!from.enabled || target == nullptr) return;
  from.sources[from_key(target->dialogue, target->state)].push_back(
      FromEntry{dialogue, static_cast<std::int32_t>(state), static_cast<std::int32_t>(index)});
}

Dialogue parse_dlg(const std::string& name, const std::string& bytes) {
  Dialogue dialogue;
  dialogue.name = to_upper(name);
  if (bytes.size() < k_signature.size() || bytes.compare(0, k_signature.size(), k_signature) != 0)
    return dialogue;
  if (bytes.size() < k_dlg_header_size) {
    print_console("WARNING: %s is not a valid DLG file (too small)", dialogue.name);
    return dialogue;
  }
  DlgHeader header = read_header(bytes);
  DlgReader reader(bytes, header);
  // A count the state table cannot hold is read until the first state outside the file,
  // so reserve only what fits.
  std::int64_t room = header.state_offset >= 0 && header.state_offset <= std::int64_t(bytes.size())
                          ? (std::int64_t(bytes.size()) - header.state_offset) / k_dlg_state_size
                          : 0;
  dialogue.states.reserve(std::max<std::int64_t>(0, std::min(header.state_count, room)));
  for (std::int64_t i = 0; i < header.state_count; ++i) {
    try {
      dialogue.states.push_back(reader.read_state(i, dialogue.name));
    } catch (const std::exception& e) {
      log_and_print("ERROR: problem loading state %d: %s\n", i, describe_exception(e));
      throw;
    }
  }
  dialogue.flags = header.flags;
  return dialogue;
}

// Writes the record tables and the string area of one image.
class DlgWriter {
 public:
  DlgWriter(std::size_t states, std::size_t transitions, std::size_t state_triggers,
            std::size_t transition_triggers, std::size_t actions)
      : transition_offset_(k_dlg_header_size + k_dlg_state_size * states),
        state_trigger_offset_(transition_offset_ + k_dlg_transition_size * transitions),
        transition_trigger_offset_(state_trigger_offset_ + k_dlg_text_entry_size * state_triggers),
        action_offset_(transition_trigger_offset_ + k_dlg_text_entry_size * transition_triggers),
        string_offset_(action_offset_ + k_dlg_text_entry_size * actions) {}

  std::string states, transitions, state_triggers, transition_triggers, actions, strings;

  // Appends the normalised text to the string area and its entry to `table`.
  void add_text(std::string& table, std::string_view text) {
    std::string stored = dlg_text(text);
    append_int32(table, static_cast<std::int32_t>(string_offset_ + strings.size()));
    append_int32(table, static_cast<std::int32_t>(stored.size()));
    strings += stored;
  }

  std::size_t transition_offset_, state_trigger_offset_, transition_trigger_offset_,
      action_offset_, string_offset_;
};

std::int32_t strref_of(const TlkString& text) {
  if (const auto* index = std::get_if<TlkIndex>(&text)) return index->strref;
  if (std::holds_alternative<LocalString>(text)) throw Failure("tlk_ify: ls");
  throw Failure("tlk_ify: ts");
}

std::int32_t optional_strref(const std::optional<TlkString>& text) {
  return text ? strref_of(*text) : 0;
}

// The order of the state-trigger table: triggered states before untriggered ones, by
// weight when both have one, else by state number.
struct IndexedState {
  const DialogueState* state;
  std::int64_t index;
};

std::int64_t compare_states(const IndexedState& a, const IndexedState& b) {
  bool a_triggered = !a.state->trigger.empty();
  bool b_triggered = !b.state->trigger.empty();
  if (a_triggered && b_triggered) {
    if (a.state->weight && b.state->weight)
      return std::int64_t{*a.state->weight} - std::int64_t{*b.state->weight};
    return a.index - b.index;
  }
  if (a_triggered) return -1;
  if (b_triggered) return 1;
  return 0;
}

// A merge sort with insertion sort below six elements. The comparison is not a consistent
// order when only some triggered states have weights, so this exact procedure fixes the
// order of the table.
void sort_states(std::vector<IndexedState>& items, std::size_t begin, std::size_t end,
                 std::vector<IndexedState>& scratch) {
  std::size_t n = end - begin;
  if (n <= 5) {
    for (std::size_t i = begin + 1; i < end; ++i) {
      IndexedState item = items[i];
      std::size_t j = i;
      while (j > begin && compare_states(items[j - 1], item) > 0) {
        items[j] = items[j - 1];
        --j;
      }
      items[j] = item;
    }
    return;
  }
  std::size_t middle = begin + n / 2;
  sort_states(items, begin, middle, scratch);
  sort_states(items, middle, end, scratch);
  scratch.clear();
  std::size_t a = begin, b = middle;
  while (a < middle && b < end)
    scratch.push_back(compare_states(items[a], items[b]) <= 0 ? items[a++] : items[b++]);
  while (a < middle) scratch.push_back(items[a++]);
  while (b < end) scratch.push_back(items[b++]);
  std::copy(scratch.begin(), scratch.end(), items.begin() + begin);
}

// The state-trigger index of each state (-1 for none), writing the triggers in table order.
std::vector<std::int32_t> write_state_triggers(const Dialogue& dialogue, DlgWriter& writer) {
  std::vector<IndexedState> order;
  order.reserve(dialogue.states.size());
  for (std::size_t i = 0; i < dialogue.states.size(); ++i)
    order.push_back({dialogue.states[i].get(), static_cast<std::int64_t>(i)});
  std::vector<IndexedState> scratch;
  scratch.reserve(order.size());
  sort_states(order, 0, order.size(), scratch);
  std::vector<std::int32_t> trigger_index(dialogue.states.size(), -1);
  std::int32_t next = 0;
  for (const IndexedState& item : order) {
    if (item.state->trigger.empty()) continue;
    trigger_index[item.index] = next++;
    writer.add_text(writer.state_triggers, item.state->trigger);
  }
  return trigger_index;
}

struct Counters {
  std::int64_t transitions = 0, transition_triggers = 0, actions = 0;
};

void write_transition(const Transition& transition, DlgWriter& writer, Counters& counters) {
  // Flags written in D (FLAGS) may hold presence bits; only the fields decide those.
  std::uint32_t flags = transition.flags & ~k_trans_derived_bits;
  if (transition.reply) flags |= k_trans_has_reply;
  if (transition.trigger) flags |= k_trans_has_trigger;
  if (transition.action) flags |= k_trans_has_action;
  if (std::holds_alternative<Exit>(transition.next)) flags |= k_trans_terminates;
  if (transition.journal) flags |= k_trans_has_journal;
  std::string& out = writer.transitions;
  append_int32(out, static_cast<std::int32_t>(flags));
  append_int32(out, optional_strref(transition.reply));
  append_int32(out, optional_strref(transition.journal));
  if (transition.trigger) {
    append_int32(out, static_cast<std::int32_t>(counters.transition_triggers++));
    writer.add_text(writer.transition_triggers, *transition.trigger);
  } else {
    append_int32(out, 0);
  }
  if (transition.action) {
    append_int32(out, static_cast<std::int32_t>(counters.actions++));
    writer.add_text(writer.actions, *transition.action);
  } else {
    append_int32(out, 0);
  }
  if (const auto* target = std::get_if<Absolute>(&transition.next)) {
    out += pad_to(target->dialogue, 8);
    append_int32(out, target->state);
  } else if (std::holds_alternative<Exit>(transition.next)) {
    out.append(12, '\0');
  } else if (std::holds_alternative<Symbolic>(transition.next)) {
    throw Failure("emit_dlg symbolic transition");
  } else {
    throw Failure("unresolved COPY_TRANS");
  }
  ++counters.transitions;
}

void check_count(std::int64_t written, std::int64_t expected, const char* what) {
  if (written != expected) throw Failure(what);
}

struct RecordCounts {
  std::int64_t transitions = 0, state_triggers = 0, transition_triggers = 0, actions = 0;
};

// T, ST, TT and A: what the tables of the image will hold.
RecordCounts count_records(const Dialogue& dialogue) {
  RecordCounts counts;
  for (const StatePtr& state : dialogue.states) {
    counts.transitions += state->transitions.size();
    if (!state->trigger.empty()) ++counts.state_triggers;
    for (const TransitionPtr& transition : state->transitions) {
      if (transition->trigger) ++counts.transition_triggers;
      if (transition->action) ++counts.actions;
    }
  }
  return counts;
}

std::string build_image(Dialogue& dialogue) {
  const RecordCounts expected = count_records(dialogue);
  for (std::size_t i = 0; i < dialogue.states.size(); ++i)
    dialogue.states[i]->label = std::to_string(i);

  DlgWriter writer(dialogue.states.size(), expected.transitions, expected.state_triggers,
                   expected.transition_triggers, expected.actions);
  std::vector<std::int32_t> trigger_index = write_state_triggers(dialogue, writer);
  Counters counters;
  for (std::size_t i = 0; i < dialogue.states.size(); ++i) {
    const DialogueState& state = *dialogue.states[i];
    append_int32(writer.states, strref_of(state.say));
    append_int32(writer.states, static_cast<std::int32_t>(counters.transitions));
    append_int32(writer.states, static_cast<std::int32_t>(state.transitions.size()));
    append_int32(writer.states, trigger_index[i]);
    for (const TransitionPtr& transition : state.transitions)
      write_transition(*transition, writer, counters);
  }
  std::int64_t written_state_triggers =
      static_cast<std::int64_t>(writer.state_triggers.size() / k_dlg_text_entry_size);
  check_count(counters.transitions, expected.transitions, "trans count mismatch");
  check_count(written_state_triggers, expected.state_triggers, "strig count mismatch");
  check_count(counters.transition_triggers, expected.transition_triggers, "ttrig count mismatch");
  check_count(counters.actions, expected.actions, "action count mismatch");

  std::string image(k_signature);
  auto add = [&](std::size_t value) { append_int32(image, static_cast<std::int32_t>(value)); };
  add(dialogue.states.size());
  add(k_dlg_header_size);
  add(expected.transitions);
  add(writer.transition_offset_);
  add(writer.state_trigger_offset_);
  add(expected.state_triggers);
  add(writer.transition_trigger_offset_);
  add(expected.transition_triggers);
  add(writer.action_offset_);
  add(expected.actions);
  append_int32(image, static_cast<std::int32_t>(dialogue.flags));
  image.reserve(writer.string_offset_ + writer.strings.size());
  for (const std::string* part : {&writer.states, &writer.transitions, &writer.state_triggers,
                                  &writer.transition_triggers, &writer.actions, &writer.strings})
    image += *part;
  return image;
}

// `text` with every ")" followed by a run of white space given `line_end` instead.
std::string normalise_line_ends(std::string_view text, std::string_view line_end) {
  auto is_space = [](char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != ')' || i + 1 >= text.size() || !is_space(text[i + 1])) continue;
    while (i + 1 < text.size() && is_space(text[i + 1])) ++i;
    out += line_end;
  }
  return out;
}

}  // namespace

Dialogue load_dlg(const std::string& name, const std::string& bytes) {
  Dialogue dialogue = timed("unmarshal DLG", [&] {
    try {
      return parse_dlg(name, bytes);
    } catch (const std::exception&) {
      Dialogue empty;
      empty.name = to_upper(name);
      return empty;
    }
  });
  log_or_print("[%s.DLG] loaded\n", name);
  return dialogue;
}

std::string dlg_image(Dialogue& dialogue) {
  return timed("marshal DLG", [&] { return build_image(dialogue); });
}

namespace {

template <typename Open>
void write_dlg(Dialogue& dialogue, Open open) {
  std::string image = dlg_image(dialogue);
  timed("saving files", [&] {
    auto out = open();
    out->write(image);
    out->close();
  });
  const RecordCounts counts = count_records(dialogue);
  log_or_print("[%s.DLG] saved\t%d states, %d trans, %d strig, %d ttrig, %d actions\n",
               dialogue.name, dialogue.states.size(), counts.transitions, counts.state_triggers,
               counts.transition_triggers, counts.actions);
}

}  // namespace

void save_dlg(Dialogue& dialogue, const std::string& path) {
  write_dlg(dialogue, [&] { return open_for_writing(path, true); });
}

void save_dlg(Dialogue& dialogue, const std::string& path, SaveGroup& group) {
  write_dlg(dialogue, [&] { return open_for_writing(path, true, group); });
}

std::string dlg_text(std::string_view text) { return normalise_line_ends(text, "\r\n"); }

std::string d_text(std::string_view text) {
  return normalise_line_ends(substitute_variables(text), "\n");
}

void set_from_index_enabled(bool enabled) { from_index().enabled = enabled; }
bool from_index_enabled() { return from_index().enabled; }

std::vector<FromEntry> transitions_into(const std::string& dialogue, std::int32_t state) {
  const auto& sources = from_index().sources;
  auto found = sources.find(from_key(dialogue, state));
  if (found == sources.end()) return {};
  return std::vector<FromEntry>(found->second.rbegin(), found->second.rend());
}

void reset_from_index() {
  from_index().sources.clear();
  from_index().enabled = true;
}

}  // namespace tazel
