#include "game/dlg.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/timers.h"
#include "game/from_index.h"

namespace tazel {
namespace {

constexpr std::string_view k_signature = "DLG V1.0";

// Stores the low 32 bits of `value` into a signed 32-bit field.
void store_int32(char* at, std::int64_t value) {
  store_uint32(at, static_cast<std::uint32_t>(value));
}

// The header: the signature, where each table lies and how many entries it has, and the
// dialogue's flags.
struct DlgHeader {
  static constexpr std::size_t size = 52;
  static constexpr std::size_t signature = 0x00;
  static constexpr std::size_t state_count = 0x08;
  static constexpr std::size_t state_table = 0x0C;
  static constexpr std::size_t transition_count = 0x10;
  static constexpr std::size_t transition_table = 0x14;
  static constexpr std::size_t state_trigger_table = 0x18;
  static constexpr std::size_t state_trigger_count = 0x1C;
  static constexpr std::size_t transition_trigger_table = 0x20;
  static constexpr std::size_t transition_trigger_count = 0x24;
  static constexpr std::size_t action_table = 0x28;
  static constexpr std::size_t action_count = 0x2C;
  static constexpr std::size_t flags = 0x30;
};

struct DlgStateRecord {
  static constexpr std::size_t size = 16;
  static constexpr std::size_t say = 0;
  static constexpr std::size_t first_transition = 4;
  static constexpr std::size_t transition_count = 8;
  static constexpr std::size_t trigger = 12;  // index into the state triggers, or -1
};

struct DlgTransitionRecord {
  static constexpr std::size_t size = 32;
  static constexpr std::size_t flags = 0;
  static constexpr std::size_t reply = 4;
  static constexpr std::size_t journal = 8;
  static constexpr std::size_t trigger = 12;  // index into the transition triggers
  static constexpr std::size_t action = 16;   // index into the actions
  static constexpr std::size_t next_dialogue = 20;
  static constexpr std::size_t next_dialogue_size = 8;
  static constexpr std::size_t next_state = 28;
};

// An entry of the state-trigger, transition-trigger and action tables.
struct DlgTextRecord {
  static constexpr std::size_t size = 8;
  static constexpr std::size_t offset = 0;
  static constexpr std::size_t length = 4;
};

// Where the tables lie, as the header gives them, and the counts loading needs.
struct DlgTables {
  std::int64_t state_count = 0;
  std::int64_t states = 0;
  std::int64_t transitions = 0;
  std::int64_t state_triggers = 0;
  std::int64_t transition_triggers = 0;
  std::int64_t actions = 0;
  std::uint32_t flags = 0;
};

DlgTables read_header(std::string_view bytes) {
  DlgTables tables;
  tables.state_count = read_int32(bytes, DlgHeader::state_count);
  tables.states = read_int32(bytes, DlgHeader::state_table);
  tables.transitions = read_int32(bytes, DlgHeader::transition_table);
  tables.state_triggers = read_int32(bytes, DlgHeader::state_trigger_table);
  tables.transition_triggers = read_int32(bytes, DlgHeader::transition_trigger_table);
  tables.actions = read_int32(bytes, DlgHeader::action_table);
  tables.flags = read_uint32(bytes, DlgHeader::flags);
  return tables;
}

// A file is read the first time with its problems reported and its transitions noted in
// the from-index, or read again silently.
enum class Reading { First, Again };
enum class Building { Dialogue, Nothing };

// Reads one dialogue's records, refusing any offset outside the file. States may share
// transition entries and texts; a budget proportional to the file's size keeps a file that
// lists the same records over and over from making the model grow without bound. Without a
// state to fill, the records are read and checked all the same, and only noted.
class DlgReader {
 public:
  DlgReader(std::string_view bytes, DlgTables tables, TransitionNotes* notes)
      : bytes_(bytes),
        tables_(tables),
        notes_(notes),
        budget_(4 * static_cast<std::int64_t>(bytes.size())) {}

  // Reads state record `index` into `state` when given, transition by transition, so that a
  // failure leaves in it what was read before.
  void read_state(std::int64_t index, DialogueState* state) {
    std::int64_t at = entry_offset(tables_.states, index, DlgStateRecord::size);
    const std::int32_t say = read_int32(bytes_, at + DlgStateRecord::say);
    std::int64_t first = read_int32(bytes_, at + DlgStateRecord::first_transition);
    std::int64_t count = read_int32(bytes_, at + DlgStateRecord::transition_count);
    std::int32_t trigger_index = read_int32(bytes_, at + DlgStateRecord::trigger);
    std::string_view trigger;
    if (trigger_index != -1) trigger = read_text(tables_.state_triggers, trigger_index);
    if (state != nullptr) {
      state->say = TlkIndex{say};
      state->trigger = std::string(trigger);
      if (!trigger.empty()) state->weight = trigger_index;
      state->label = std::to_string(index);
      // No more transitions than the budget allows are read, so no more room is taken.
      if (count > 0)
        state->transitions.reserve(static_cast<std::size_t>(std::min<std::int64_t>(
            count, budget_ / static_cast<std::int64_t>(DlgTransitionRecord::size))));
    }
    for (std::int64_t t = 0; t < count; ++t) {
      spend(DlgTransitionRecord::size);
      const TransitionRecord record = read_transition(first + t);
      if (state != nullptr) state->transitions.push_back(record.build());
      if (notes_ != nullptr && !record.exits)
        notes_->add(static_cast<std::int32_t>(index), static_cast<std::int32_t>(t),
                    record.next_dialogue, record.next_state);
    }
  }

 private:
  // One transition record with its texts, as views into the file.
  struct TransitionRecord {
    std::uint32_t flags = 0;
    std::int32_t reply = 0;
    std::int32_t journal = 0;
    std::string_view trigger;
    std::string_view action;
    bool exits = false;
    std::string next_dialogue;  // upper case
    std::int32_t next_state = 0;

    TransitionPtr build() const {
      auto transition = std::make_shared<Transition>();
      transition->flags = flags & ~k_trans_derived_bits;
      if (flags & k_trans_has_reply) transition->reply = TlkIndex{reply};
      if (flags & k_trans_has_journal) transition->journal = TlkIndex{journal};
      if (flags & k_trans_has_trigger) transition->trigger = std::string(trigger);
      if (flags & k_trans_has_action) transition->action = std::string(action);
      if (exits)
        transition->next = Exit{};
      else
        transition->next = Absolute{next_dialogue, next_state};
      return transition;
    }
  };

  // The file offset of entry `index` of the table at `table`, checked to lie in the file.
  std::int64_t entry_offset(std::int64_t table, std::int64_t index, std::size_t size) const {
    std::int64_t at = table + index * static_cast<std::int64_t>(size);
    if (index < 0 || !fits(at, static_cast<std::int64_t>(size), bytes_.size()))
      throw Failure(
          fmt::sprintf("entry %d of the table at %d lies outside the file", index, table));
    return at;
  }

  std::string_view read_text(std::int64_t table, std::int64_t index) {
    if (index == -1) return "";
    std::int64_t at = entry_offset(table, index, DlgTextRecord::size);
    std::int64_t offset = read_uint32(bytes_, at + DlgTextRecord::offset);
    std::int64_t length = read_uint32(bytes_, at + DlgTextRecord::length);
    if (!fits(offset, length, bytes_.size()))
      throw Failure(fmt::sprintf("text of %d bytes at %d lies outside the file", length, offset));
    spend(length);
    return bytes_.substr(offset, length);
  }

  TransitionRecord read_transition(std::int64_t index) {
    using Record = DlgTransitionRecord;
    std::int64_t at = entry_offset(tables_.transitions, index, Record::size);
    TransitionRecord record;
    record.flags = read_uint32(bytes_, at + Record::flags);
    if (record.flags & k_trans_has_reply) record.reply = read_int32(bytes_, at + Record::reply);
    if (record.flags & k_trans_has_journal)
      record.journal = read_int32(bytes_, at + Record::journal);
    if (record.flags & k_trans_has_trigger)
      record.trigger =
          read_text(tables_.transition_triggers, read_int32(bytes_, at + Record::trigger));
    if (record.flags & k_trans_has_action)
      record.action = read_text(tables_.actions, read_int32(bytes_, at + Record::action));
    record.exits = (record.flags & k_trans_terminates) != 0;
    if (!record.exits) {
      record.next_dialogue =
          to_upper(read_fixed_text(bytes_, at + Record::next_dialogue, Record::next_dialogue_size));
      record.next_state = read_int32(bytes_, at + Record::next_state);
    }
    return record;
  }

  void spend(std::int64_t amount) {
    budget_ -= amount;
    if (budget_ < 0) throw Failure("the states list more data than the file holds");
  }

  std::string_view bytes_;
  DlgTables tables_;
  TransitionNotes* notes_;
  std::int64_t budget_;
};

// Reads `bytes` state by state into `dialogue` when given, noting the transitions in `notes`
// when given; a failure leaves what was read, built and noted.
void parse_dlg(const std::string& bytes, const std::string& name, Dialogue* dialogue,
               TransitionNotes* notes, Reading reading) {
  if (bytes.size() < k_signature.size() || bytes.compare(0, k_signature.size(), k_signature) != 0)
    return;
  const bool report = reading == Reading::First;
  if (bytes.size() < DlgHeader::size) {
    if (report) print_console("WARNING: %s is not a valid DLG file (too small)", name);
    return;
  }
  DlgTables tables = read_header(bytes);
  // The header's transition count, as far as the file can hold that many, is room enough.
  if (notes != nullptr)
    notes->reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(
        read_int32(bytes, DlgHeader::transition_count), 0,
        static_cast<std::int64_t>(bytes.size() / DlgTransitionRecord::size))));
  DlgReader reader(bytes, tables, notes);
  // A count the state table cannot hold is read until the first state outside the file,
  // so reserve only what fits.
  std::int64_t room = tables.states >= 0 && tables.states <= std::int64_t(bytes.size())
                          ? (std::int64_t(bytes.size()) - tables.states) / DlgStateRecord::size
                          : 0;
  if (dialogue != nullptr)
    dialogue->states.reserve(std::max<std::int64_t>(0, std::min(tables.state_count, room)));
  for (std::int64_t i = 0; i < tables.state_count; ++i) {
    try {
      DialogueState* state = nullptr;
      if (dialogue != nullptr) {
        dialogue->states.push_back(std::make_shared<DialogueState>());
        state = dialogue->states.back().get();
      }
      reader.read_state(i, state);
    } catch (const std::exception& e) {
      if (report) log_and_print("ERROR: problem loading state %d: %s\n", i, describe_exception(e));
      throw;
    }
  }
  if (dialogue != nullptr) dialogue->flags = tables.flags;
}

// The dialogue of a file (no states when nothing is built), empty when the file is damaged:
// what a damaged file held before the damage still counts as noted. A first reading reports
// problems and notes in `from_index`; a reading again (no index) does neither.
Dialogue read_dlg_file(const std::string& name, const std::string& bytes, FromIndex* from_index,
                       Building building) {
  const Reading reading = from_index != nullptr ? Reading::First : Reading::Again;
  return timed("unmarshal DLG", [&] {
    Dialogue dialogue;
    dialogue.name = to_upper(name);
    std::optional<TransitionNotes> notes;
    if (from_index != nullptr) notes.emplace(*from_index, dialogue.name);
    try {
      parse_dlg(bytes, dialogue.name, building == Building::Dialogue ? &dialogue : nullptr,
                notes ? &*notes : nullptr, reading);
    } catch (const std::exception&) {
      Dialogue empty;
      empty.name = dialogue.name;
      return empty;
    }
    return dialogue;
  });
}

struct RecordCounts {
  std::int64_t transitions = 0, state_triggers = 0, transition_triggers = 0, actions = 0;
  std::size_t text_bytes = 0;  // of the triggers and actions before normalisation
};

// T, ST, TT and A: what the tables of the image will hold.
RecordCounts count_records(const Dialogue& dialogue) {
  RecordCounts counts;
  for (const StatePtr& state : dialogue.states) {
    counts.transitions += state->transitions.size();
    if (!state->trigger.empty()) ++counts.state_triggers;
    counts.text_bytes += state->trigger.size();
    for (const TransitionPtr& transition : state->transitions) {
      if (transition->trigger) {
        ++counts.transition_triggers;
        counts.text_bytes += transition->trigger->size();
      }
      if (transition->action) {
        ++counts.actions;
        counts.text_bytes += transition->action->size();
      }
    }
  }
  return counts;
}

// Builds one image in place: the counts of records it is made with fix where each table
// lies, so every record is written at its place and every text appended to the string area
// at the end, with nothing copied twice. Writing more records to a table than it was made
// for fails with that table's count mismatch.
class DlgWriter {
 public:
  enum Table { StateTriggers, TransitionTriggers, Actions };

  DlgWriter(std::size_t states, const RecordCounts& counts)
      : transitions_(counts.transitions),
        limits_{counts.state_triggers, counts.transition_triggers, counts.actions} {
    transition_offset_ = DlgHeader::size + DlgStateRecord::size * states;
    std::size_t offset = transition_offset_ + DlgTransitionRecord::size * counts.transitions;
    for (int table : {StateTriggers, TransitionTriggers, Actions}) {
      table_offsets_[table] = offset;
      offset += DlgTextRecord::size * limits_[table];
    }
    image_.reserve(offset + counts.text_bytes + counts.text_bytes / 8 + 16);
    image_.assign(offset, '\0');
  }

  void put_header(const char (&header)[DlgHeader::size]) {
    image_.replace(0, sizeof header, header, sizeof header);
  }
  void put_state(std::size_t i, const char (&record)[DlgStateRecord::size]) {
    std::memcpy(image_.data() + DlgHeader::size + DlgStateRecord::size * i, record, sizeof record);
  }
  void put_transition(std::int64_t k, const char (&record)[DlgTransitionRecord::size]) {
    if (k >= transitions_) throw Failure("trans count mismatch");
    std::memcpy(image_.data() + transition_offset_ + DlgTransitionRecord::size * k, record,
                sizeof record);
  }

  // Appends the normalised text to the string area and its entry as entry `index` of `table`.
  void add_text(Table table, std::int64_t index, std::string_view text) {
    static const char* const k_mismatch[] = {"strig count mismatch", "ttrig count mismatch",
                                             "action count mismatch"};
    if (index >= limits_[table]) throw Failure(k_mismatch[table]);
    const std::size_t at = image_.size();
    append_normalised(image_, text, "\r\n");
    char* entry = image_.data() + table_offsets_[table] + DlgTextRecord::size * index;
    store_int32(entry + DlgTextRecord::offset, at);
    store_int32(entry + DlgTextRecord::length, image_.size() - at);
  }

  std::size_t transition_offset() const { return transition_offset_; }
  std::size_t table_offset(Table table) const { return table_offsets_[table]; }
  std::string take() { return std::move(image_); }

 private:
  std::size_t transition_offset_;
  std::size_t table_offsets_[3];
  const std::int64_t transitions_;
  const std::int64_t limits_[3];
  std::string image_;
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
// weight when both have one, else by state number. What the comparison needs of a state is
// copied next to its number, so sorting does not visit the states.
struct IndexedState {
  std::int64_t index;
  std::int64_t weight;
  bool triggered;
  bool weighted;
};

std::int64_t compare_states(const IndexedState& a, const IndexedState& b) {
  if (a.triggered && b.triggered) {
    if (a.weighted && b.weighted) return a.weight - b.weight;
    return a.index - b.index;
  }
  if (a.triggered) return -1;
  if (b.triggered) return 1;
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

// The triggered states in state-trigger order. When every triggered state has a weight, or
// none has, the comparison is a consistent order, which any stable sort of the triggered
// states by weight (or by number) gives as well: a counting sort when the weights lie close
// together, as the trigger numbers of a loaded file do, else a stable sort. Only a mix takes
// the merge sort over all the states.
std::vector<IndexedState> triggered_in_order(const Dialogue& dialogue) {
  std::vector<IndexedState> order;
  order.reserve(dialogue.states.size());
  std::size_t weighted = 0;
  std::int64_t lowest = 0, highest = 0;
  for (std::size_t i = 0; i < dialogue.states.size(); ++i) {
    const DialogueState& state = *dialogue.states[i];
    IndexedState item{static_cast<std::int64_t>(i), state.weight.value_or(0),
                      !state.trigger.empty(), state.weight.has_value()};
    if (item.triggered && item.weighted) {
      lowest = weighted == 0 ? item.weight : std::min(lowest, item.weight);
      highest = weighted == 0 ? item.weight : std::max(highest, item.weight);
      ++weighted;
    }
    order.push_back(item);
  }
  const std::size_t triggered = static_cast<std::size_t>(std::count_if(
      order.begin(), order.end(), [](const IndexedState& item) { return item.triggered; }));
  if (weighted != 0 && weighted != triggered) {
    std::vector<IndexedState> scratch;
    scratch.reserve(order.size());
    sort_states(order, 0, order.size(), scratch);
    order.resize(triggered);
    return order;
  }
  std::erase_if(order, [](const IndexedState& item) { return !item.triggered; });
  if (weighted == 0) return order;
  const auto range = static_cast<std::uint64_t>(highest - lowest);
  if (range > 4 * order.size() + 1024) {
    std::stable_sort(order.begin(), order.end(), [](const IndexedState& a, const IndexedState& b) {
      return a.weight < b.weight;
    });
    return order;
  }
  std::vector<std::size_t> starts(range + 2, 0);
  for (const IndexedState& item : order) ++starts[item.weight - lowest + 1];
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<IndexedState> sorted(order.size());
  for (const IndexedState& item : order) sorted[starts[item.weight - lowest]++] = item;
  return sorted;
}

// The state-trigger index of each state (-1 for none), writing the triggers in table order.
std::vector<std::int32_t> write_state_triggers(const Dialogue& dialogue, DlgWriter& writer) {
  std::vector<std::int32_t> trigger_index(dialogue.states.size(), -1);
  std::int32_t next = 0;
  for (const IndexedState& item : triggered_in_order(dialogue)) {
    writer.add_text(DlgWriter::StateTriggers, next, dialogue.states[item.index]->trigger);
    trigger_index[item.index] = next++;
  }
  return trigger_index;
}

struct Counters {
  std::int64_t transitions = 0, transition_triggers = 0, actions = 0;
};

void write_transition(const Transition& transition, DlgWriter& writer, Counters& counters) {
  using Record = DlgTransitionRecord;
  // Flags written in D (FLAGS) may hold presence bits; only the fields decide those.
  std::uint32_t flags = transition.flags & ~k_trans_derived_bits;
  if (transition.reply) flags |= k_trans_has_reply;
  if (transition.trigger) flags |= k_trans_has_trigger;
  if (transition.action) flags |= k_trans_has_action;
  if (std::holds_alternative<Exit>(transition.next)) flags |= k_trans_terminates;
  if (transition.journal) flags |= k_trans_has_journal;
  char record[Record::size] = {};
  store_uint32(record + Record::flags, flags);
  store_int32(record + Record::reply, optional_strref(transition.reply));
  store_int32(record + Record::journal, optional_strref(transition.journal));
  if (transition.trigger) {
    writer.add_text(DlgWriter::TransitionTriggers, counters.transition_triggers,
                    *transition.trigger);
    store_int32(record + Record::trigger, counters.transition_triggers++);
  }
  if (transition.action) {
    writer.add_text(DlgWriter::Actions, counters.actions, *transition.action);
    store_int32(record + Record::action, counters.actions++);
  }
  if (const auto* target = std::get_if<Absolute>(&transition.next)) {
    pad_to(target->dialogue, Record::next_dialogue_size)
        .copy(record + Record::next_dialogue, Record::next_dialogue_size);
    store_int32(record + Record::next_state, target->state);
  } else if (std::holds_alternative<Symbolic>(transition.next)) {
    throw Failure("emit_dlg symbolic transition");
  } else if (std::holds_alternative<CopyTrans>(transition.next)) {
    throw Failure("unresolved COPY_TRANS");
  }
  writer.put_transition(counters.transitions++, record);
}

void write_state(std::size_t i, const DialogueState& state, std::int32_t trigger_index,
                 DlgWriter& writer, Counters& counters) {
  char record[DlgStateRecord::size] = {};
  store_int32(record + DlgStateRecord::say, strref_of(state.say));
  store_int32(record + DlgStateRecord::first_transition, counters.transitions);
  store_int32(record + DlgStateRecord::transition_count, state.transitions.size());
  store_int32(record + DlgStateRecord::trigger, trigger_index);
  writer.put_state(i, record);
  for (const TransitionPtr& transition : state.transitions)
    write_transition(*transition, writer, counters);
}

void check_count(std::int64_t written, std::int64_t expected, const char* what) {
  if (written != expected) throw Failure(what);
}

struct Image {
  std::string bytes;
  RecordCounts counts;
};

Image build_image(Dialogue& dialogue) {
  const RecordCounts expected = count_records(dialogue);
  for (std::size_t i = 0; i < dialogue.states.size(); ++i)
    dialogue.states[i]->label = std::to_string(i);

  DlgWriter writer(dialogue.states.size(), expected);
  std::vector<std::int32_t> trigger_index = write_state_triggers(dialogue, writer);
  Counters counters;
  for (std::size_t i = 0; i < dialogue.states.size(); ++i)
    write_state(i, *dialogue.states[i], trigger_index[i], writer, counters);
  const std::int64_t written_state_triggers = std::count_if(
      trigger_index.begin(), trigger_index.end(), [](std::int32_t index) { return index >= 0; });
  check_count(counters.transitions, expected.transitions, "trans count mismatch");
  check_count(written_state_triggers, expected.state_triggers, "strig count mismatch");
  check_count(counters.transition_triggers, expected.transition_triggers, "ttrig count mismatch");
  check_count(counters.actions, expected.actions, "action count mismatch");

  char header[DlgHeader::size] = {};
  k_signature.copy(header + DlgHeader::signature, k_signature.size());
  store_int32(header + DlgHeader::state_count, dialogue.states.size());
  store_int32(header + DlgHeader::state_table, DlgHeader::size);
  store_int32(header + DlgHeader::transition_count, expected.transitions);
  store_int32(header + DlgHeader::transition_table, writer.transition_offset());
  store_int32(header + DlgHeader::state_trigger_table,
              writer.table_offset(DlgWriter::StateTriggers));
  store_int32(header + DlgHeader::state_trigger_count, expected.state_triggers);
  store_int32(header + DlgHeader::transition_trigger_table,
              writer.table_offset(DlgWriter::TransitionTriggers));
  store_int32(header + DlgHeader::transition_trigger_count, expected.transition_triggers);
  store_int32(header + DlgHeader::action_table, writer.table_offset(DlgWriter::Actions));
  store_int32(header + DlgHeader::action_count, expected.actions);
  store_uint32(header + DlgHeader::flags, dialogue.flags);
  writer.put_header(header);
  return Image{writer.take(), expected};
}

}  // namespace

Dialogue load_dlg(const std::string& name, const std::string& bytes, FromIndex& from_index) {
  Dialogue dialogue = read_dlg_file(name, bytes, &from_index, Building::Dialogue);
  log_or_print("[%s.DLG] loaded\n", name);
  return dialogue;
}

void note_dlg(const std::string& name, const std::string& bytes, FromIndex& from_index) {
  read_dlg_file(name, bytes, &from_index, Building::Nothing);
  log_or_print("[%s.DLG] loaded\n", name);
}

Dialogue read_dlg(const std::string& name, const std::string& bytes) {
  return read_dlg_file(name, bytes, nullptr, Building::Dialogue);
}

std::string dlg_image(Dialogue& dialogue) {
  return timed("marshal DLG", [&] { return build_image(dialogue).bytes; });
}

namespace {

template <typename Open>
void write_dlg(Dialogue& dialogue, Open open) {
  const Image image = timed("marshal DLG", [&] { return build_image(dialogue); });
  timed("saving files", [&] {
    auto out = open();
    out->write(image.bytes);
    out->close();
  });
  const RecordCounts& counts = image.counts;
  log_or_print("[%s.DLG] saved\t%d states, %d trans, %d strig, %d ttrig, %d actions\n",
               dialogue.name, dialogue.states.size(), counts.transitions, counts.state_triggers,
               counts.transition_triggers, counts.actions);
}

}  // namespace

void save_dlg(Dialogue& dialogue, const std::string& path) {
  write_dlg(dialogue, [&] { return open_for_writing(path, WriteMode::Binary); });
}

void save_dlg(Dialogue& dialogue, const std::string& path, const FileWriter& writer,
              SaveGroup& group) {
  write_dlg(dialogue, [&] { return writer.open_for_writing(path, WriteMode::Binary, group); });
}

// The text between two ")" followed by white space is copied in one piece.
void append_normalised(std::string& out, std::string_view text, std::string_view line_end) {
  auto is_space = [](char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; };
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ')' || i + 1 >= text.size() || !is_space(text[i + 1])) continue;
    std::size_t space_end = i + 1;
    while (space_end < text.size() && is_space(text[space_end])) ++space_end;
    out.append(text.substr(copied, i + 1 - copied));
    out.append(line_end);
    copied = space_end;
    i = space_end - 1;
  }
  out.append(text.substr(copied));
}

std::string normalise_line_ends(std::string_view text, std::string_view line_end) {
  std::string out;
  out.reserve(text.size() + line_end.size());
  append_normalised(out, text, line_end);
  return out;
}

std::string dlg_text(std::string_view text) {
  return normalise_line_ends(text, "\r\n");
}

}  // namespace tazel
