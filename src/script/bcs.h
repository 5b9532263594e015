// Compiled game scripts (.BCS): the records of a script's blocks, and the reader and writer
// of their text form. The reader keeps every number as read, so writing what it read gives
// the same bytes; it reads block by block, so a large script need not be held whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/object_layout.h"

namespace tazel {

// Every number of a compiled script. Files hold signed 32-bit values, written by some tools
// as unsigned ones; both are kept as written.
using ScriptNumber = std::int64_t;

struct ScriptPoint {
  ScriptNumber x = 0;
  ScriptNumber y = 0;
  friend bool operator==(const ScriptPoint&, const ScriptPoint&) = default;
};

struct ScriptRectangle {
  ScriptNumber left = -1;
  ScriptNumber top = -1;
  ScriptNumber right = -1;
  ScriptNumber bottom = -1;
  friend bool operator==(const ScriptRectangle&, const ScriptRectangle&) = default;
};

struct ScriptObject {
  // In the compiled order of the game's layout; unused fields stay 0.
  std::array<ScriptNumber, k_max_object_fields> fields{};
  // ID1 (the innermost function, or the object itself) to ID5.
  std::array<ScriptNumber, k_object_identifiers> identifiers{};
  ScriptRectangle rectangle;
  // Whether the object was read with a rectangle; classic Icewind Dale files hold both kinds.
  bool has_rectangle = false;
  std::string name;

  // No field, identifier or name, and the unused rectangle.
  bool empty() const;
  friend bool operator==(const ScriptObject&, const ScriptObject&) = default;
};

struct TriggerRecord {
  ScriptNumber id = 0;  // the TRIGGER.IDS value, 0x4000 bit included
  ScriptNumber i0 = 0;
  ScriptNumber flags = 0;  // bit 0: negated
  ScriptNumber i1 = 0;
  ScriptNumber i2 = 0;
  ScriptPoint point;  // only Torment's triggers hold one
  std::string s0;
  std::string s1;
  ScriptObject object;
  friend bool operator==(const TriggerRecord&, const TriggerRecord&) = default;
};

struct ActionRecord {
  ScriptNumber id = 0;
  // Object 0 is the ActionOverride actor; 1 and 2 the action's own object parameters.
  std::array<ScriptObject, 3> objects;
  ScriptNumber i0 = 0;
  ScriptPoint point;
  ScriptNumber i1 = 0;
  ScriptNumber i2 = 0;
  std::string s0;
  std::string s1;
  friend bool operator==(const ActionRecord&, const ActionRecord&) = default;
};

struct ResponseRecord {
  ScriptNumber weight = 0;
  std::vector<ActionRecord> actions;
  friend bool operator==(const ResponseRecord&, const ResponseRecord&) = default;
};

struct BlockRecord {
  std::vector<TriggerRecord> triggers;
  std::vector<ResponseRecord> responses;
  friend bool operator==(const BlockRecord&, const BlockRecord&) = default;
};

// An object whose every field is unused, with the rectangle the game's layout writes.
ScriptObject empty_object(ScriptFormat format);

// The opening and closing line of every script.
inline constexpr std::string_view k_script_frame = "SC\n";

// Appends the compiled form of one block ("CR" ... "CR") to `out`.
void write_block(std::string& out, const BlockRecord& block, ScriptFormat format);

// A whole script: "SC", its blocks, "SC".
std::string write_script(const std::vector<BlockRecord>& blocks, ScriptFormat format);

// Reads a compiled script block by block. A text not starting with the line "SC" fails with
// "not a BCS script"; any other break (a missing marker, a field missing or too many, a
// number out of range, an unclosed string) fails naming its byte offset. Line ends may be
// LF or CR LF.
class BcsReader {
 public:
  BcsReader(std::string_view bytes, ScriptFormat format);

  // The next block into `block`; false after the last, once the closing "SC" was read.
  bool next_block(BlockRecord& block);
  // Where reading stands, for messages.
  std::size_t offset() const { return pos_; }

 private:
  void read_trigger(TriggerRecord& trigger);
  void read_response(ResponseRecord& response);
  void read_action(ActionRecord& action);
  void read_object(ScriptObject& object);
  void read_rectangle(ScriptRectangle& rectangle);
  void read_point(ScriptPoint& point);
  ScriptNumber read_number();
  void read_string(std::string& text);
  void expect(std::string_view marker);
  bool at_marker(std::string_view marker);
  bool at_number();
  void skip_space();
  [[noreturn]] void fail(const std::string& what) const;

  std::string_view bytes_;
  const ObjectLayout& layout_;
  bool trigger_point_;
  std::size_t pos_ = 0;
  bool finished_ = false;
};

// Every block of a compiled script.
std::vector<BlockRecord> read_script(std::string_view bytes, ScriptFormat format);

}  // namespace tazel
