/*
 * Turns block records into compiled script text and back. Writing goes top down, from the script
 * frame through blocks, triggers and responses to objects and numbers, appending to one string;
 * the object layout decides which parts an object or trigger has. Reading mirrors it with one
 * cursor, pos_, which moves forward as markers and fields are matched in the same order. Spacing
 * is exact on the way out but free on the way in, and a mismatch throws Failure naming the
 * cursor's offset.
 */
#include "script/bcs.h"

#include <fmt/printf.h>

#include <charconv>

#include "base/error.h"

namespace tazel {
namespace {

// The range joins signed and unsigned 32-bit values, so -1 and 4294967295 both pass and stay
// different numbers.
constexpr ScriptNumber k_lowest_number = -2147483648LL;
constexpr ScriptNumber k_highest_number = 4294967295LL;
// The digits of the largest number in range, leading zeros aside.
constexpr std::size_t k_max_digits = 10;

void append_number(std::string& out, ScriptNumber value) {
  // Most numbers of a script are single digits, zeros above all.
  if (value >= 0 && value < 10) {
    out += static_cast<char>('0' + value);
    return;
  }
  // The digits are built from the last to the first at the end of the buffer: -42 puts down 2, 4,
  // then the minus sign. A 64-bit value needs at most 19 digits and a sign, so 24 characters are
  // enough.
  char digits[24];
  char* end = digits + sizeof digits;
  char* first = end;
  // Negating as unsigned keeps the lowest 64-bit value defined, as its positive counterpart does
  // not fit a signed one.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) *--first = '-';
  out.append(first, end);
}

// Nothing is escaped, so `text` must hold no double quote or line break: read_string ends at the
// first and fails at the second.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += '"';
}

void append_rectangle(std::string& out, const ScriptRectangle& r) {
  out += '[';
  append_number(out, r.left);
  out += '.';
  append_number(out, r.top);
  out += '.';
  append_number(out, r.right);
  out += '.';
  append_number(out, r.bottom);
  out += ']';
}

// "OB⏎" then the fields, identifiers, rectangle and name as the layout orders them, "OB⏎".
void append_object_fields(std::string& out, const ScriptObject& object,
                          const ObjectLayout& layout) {
  out += "OB\n";
  for (std::size_t i = 0; i < layout.leading_fields; ++i) {
    append_number(out, object.fields[i]);
    out += ' ';
  }
  for (std::size_t i = 0; i < k_object_identifiers; ++i) {
    append_number(out, object.identifiers[i]);
    if (i + 1 < k_object_identifiers) out += ' ';
  }
  if (object.has_rectangle) {
    out += ' ';
    append_rectangle(out, object.rectangle);
  }
  out += ' ';
  append_string(out, object.name);
  // Fields beyond the leading ones follow the name, like the 3 and 4 in `"" 3 4 OB`, and need a
  // space before the closing marker; without them the marker touches the quote, `""OB`.
  for (std::size_t i = layout.leading_fields; i < layout.field_files.size(); ++i) {
    out += ' ';
    append_number(out, object.fields[i]);
  }
  if (layout.leading_fields < layout.field_files.size()) out += ' ';
  out += "OB\n";
}

// The text of an empty object with and without a rectangle, in each format: most objects of
// a script are empty.
struct EmptyObjectTexts {
  std::string plain[4];
  std::string with_rectangle[4];

  // The texts come from append_object_fields itself, so the shortcut gives the same bytes as the
  // long way. The arrays are indexed by the value of ScriptFormat, so a new format needs a place
  // in them and in this list.
  EmptyObjectTexts() {
    for (ScriptFormat format : {ScriptFormat::Baldur, ScriptFormat::IcewindDale,
                                ScriptFormat::IcewindDale2, ScriptFormat::Torment}) {
      ScriptObject empty;
      append_object_fields(plain[static_cast<int>(format)], empty, object_layout(format));
      empty.has_rectangle = true;
      append_object_fields(with_rectangle[static_cast<int>(format)], empty, object_layout(format));
    }
  }
};

bool is_empty_object(const ScriptObject& object) {
  for (ScriptNumber n : object.identifiers)
    if (n != 0) return false;
  for (ScriptNumber n : object.fields)
    if (n != 0) return false;
  return object.name.empty() && object.rectangle == ScriptRectangle{};
}

void append_object(std::string& out, const ScriptObject& object, const ObjectLayout& layout,
                   ScriptFormat format) {
  static const EmptyObjectTexts empty_texts;
  if (is_empty_object(object)) {
    const int i = static_cast<int>(format);
    out += object.has_rectangle ? empty_texts.with_rectangle[i] : empty_texts.plain[i];
    return;
  }
  append_object_fields(out, object, layout);
}

void append_trigger(std::string& out, const TriggerRecord& t, const ObjectLayout& layout,
                    ScriptFormat format) {
  out += "TR\n";
  // The flags stand between the first and second integer: in `16399 0 1 0 0` the 1 is the flags,
  // so the trigger is negated.
  for (ScriptNumber n : {t.id, t.i0, t.flags, t.i1, t.i2}) {
    append_number(out, n);
    out += ' ';
  }
  if (layout.trigger_point) {
    out += '[';
    append_number(out, t.point.x);
    out += ',';
    append_number(out, t.point.y);
    out += "] ";
  }
  append_string(out, t.s0);
  out += ' ';
  append_string(out, t.s1);
  out += ' ';
  append_object(out, t.object, layout, format);
  out += "TR\n";
}

// Some neighbours touch: the id and the first OB, the fifth number and the first string, as in
// `30OB` and `0"GLOBAL`. That is why i2 is written outside the loop that adds spaces.
void append_action(std::string& out, const ActionRecord& a, const ObjectLayout& layout,
                   ScriptFormat format) {
  out += "AC\n";
  append_number(out, a.id);
  for (const ScriptObject& object : a.objects) append_object(out, object, layout, format);
  for (ScriptNumber n : {a.i0, a.point.x, a.point.y, a.i1}) {
    append_number(out, n);
    out += ' ';
  }
  append_number(out, a.i2);
  append_string(out, a.s0);
  out += ' ';
  append_string(out, a.s1);
  out += " AC\n";
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool ScriptObject::empty() const {
  return is_empty_object(*this);
}

ScriptObject empty_object(ScriptFormat format) {
  ScriptObject object;
  object.has_rectangle = object_layout(format).rectangle;
  return object;
}

void write_block(std::string& out, const BlockRecord& block, ScriptFormat format) {
  const ObjectLayout& layout = object_layout(format);
  out += "CR\nCO\n";
  for (const TriggerRecord& trigger : block.triggers) append_trigger(out, trigger, layout, format);
  out += "CO\nRS\n";
  for (const ResponseRecord& response : block.responses) {
    out += "RE\n";
    // No space follows the weight, so it runs into the next marker: `100AC` or, with no actions,
    // `30RE`.
    append_number(out, response.weight);
    for (const ActionRecord& action : response.actions) append_action(out, action, layout, format);
    out += "RE\n";
  }
  out += "RS\nCR\n";
}

std::string write_script(const std::vector<BlockRecord>& blocks, ScriptFormat format) {
  std::string out(k_script_frame);
  for (const BlockRecord& block : blocks) write_block(out, block, format);
  out += k_script_frame;
  return out;
}

// `bytes` is kept as a view and must outlive the reader. The line end after SC is required, so a
// bare `SC` is refused.
BcsReader::BcsReader(std::string_view bytes, ScriptFormat format)
    : bytes_(bytes),
      layout_(object_layout(format)),
      trigger_point_(object_layout(format).trigger_point) {
  if (bytes_.starts_with("SC\n")) {
    pos_ = 3;
  } else if (bytes_.starts_with("SC\r\n")) {
    pos_ = 4;
  } else {
    throw Failure("not a BCS script");
  }
}

// The message gives pos_, so a caller that has read past the trouble sets pos_ back first.
void BcsReader::fail(const std::string& what) const {
  throw Failure(fmt::sprintf("broken BCS at offset %d: %s", pos_, what));
}

void BcsReader::skip_space() {
  while (pos_ < bytes_.size() && is_space(bytes_[pos_])) ++pos_;
}

// Moves past white space even when the answer is no, then compares just the marker's own length.
// What follows is not looked at, which lets a marker touch the next item.
bool BcsReader::at_marker(std::string_view marker) {
  skip_space();
  return bytes_.substr(pos_, marker.size()) == marker;
}

void BcsReader::expect(std::string_view marker) {
  if (!at_marker(marker)) {
    const std::string_view found = bytes_.substr(pos_, 2);
    fail(fmt::sprintf("expected %s, found %s", std::string(marker),
                      found.empty() ? std::string("the end") : "[" + std::string(found) + "]"));
  }
  pos_ += marker.size();
}

bool BcsReader::at_number() {
  skip_space();
  if (pos_ >= bytes_.size()) return false;
  const char c = bytes_[pos_];
  if (c >= '0' && c <= '9') return true;
  return c == '-' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] >= '0' && bytes_[pos_ + 1] <= '9';
}

ScriptNumber BcsReader::read_number() {
  if (!at_number()) fail("expected a number");
  const std::size_t start = pos_;
  const bool negative = bytes_[pos_] == '-';
  if (negative) ++pos_;
  // Leading zeros do not count toward the digit limit, but the last digit always stays: 0012
  // leaves 12 and 000 leaves 0.
  while (pos_ < bytes_.size() && bytes_[pos_] == '0' && pos_ + 1 < bytes_.size() &&
         bytes_[pos_ + 1] >= '0' && bytes_[pos_ + 1] <= '9')
    ++pos_;
  const std::size_t digits = pos_;
  while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') ++pos_;
  ScriptNumber value = 0;
  // Ten digits give at most 9999999999, far inside 64 bits, so the sum cannot overflow before the
  // range check; a longer number is refused by its length alone.
  if (pos_ - digits <= k_max_digits) {
    for (std::size_t i = digits; i < pos_; ++i) value = value * 10 + (bytes_[i] - '0');
    if (negative) value = -value;
  }
  if (pos_ - digits > k_max_digits || value < k_lowest_number || value > k_highest_number) {
    pos_ = start;
    fail("number out of range");
  }
  return value;
}

void BcsReader::read_string(std::string& text) {
  skip_space();
  if (pos_ >= bytes_.size() || bytes_[pos_] != '"') fail("expected a string");
  const std::size_t start = pos_ + 1;
  std::size_t end = start;
  while (end < bytes_.size() && bytes_[end] != '"' && bytes_[end] != '\n') ++end;
  if (end >= bytes_.size() || bytes_[end] != '"') fail("string not closed on its line");
  text.assign(bytes_.substr(start, end - start));
  pos_ = end + 1;
}

void BcsReader::read_rectangle(ScriptRectangle& rectangle) {
  expect("[");
  rectangle.left = read_number();
  for (ScriptNumber* corner : {&rectangle.top, &rectangle.right, &rectangle.bottom}) {
    expect(".");
    *corner = read_number();
  }
  expect("]");
}

void BcsReader::read_point(ScriptPoint& point) {
  expect("[");
  point.x = read_number();
  expect(",");
  point.y = read_number();
  expect("]");
}

// Collects the numbers first and shares them out only when their count fits the layout: 12 for
// Baldur, which is 7 fields and 5 identifiers. The check before each store also keeps the count
// within the array.
void BcsReader::read_object(ScriptObject& object) {
  expect("OB");
  const std::size_t start = pos_;
  const std::size_t expected = layout_.leading_fields + k_object_identifiers;
  std::size_t count = 0;
  ScriptNumber numbers[k_max_object_fields + k_object_identifiers];
  while (at_number()) {
    if (count == expected) fail(fmt::sprintf("an object has more than %d numbers", expected));
    numbers[count++] = read_number();
  }
  if (count != expected) {
    // Back to just after OB, so the offset names the object and not the byte where its numbers ran
    // out.
    pos_ = start;
    fail(fmt::sprintf("an object has %d numbers instead of %d", count, expected));
  }
  object = ScriptObject{};
  for (std::size_t i = 0; i < layout_.leading_fields; ++i) object.fields[i] = numbers[i];
  for (std::size_t i = 0; i < k_object_identifiers; ++i)
    object.identifiers[i] = numbers[layout_.leading_fields + i];
  // The bracket is optional even where the layout has rectangles; has_rectangle records which kind
  // was read, so that it is written back alike.
  if (layout_.rectangle && at_marker("[")) {
    read_rectangle(object.rectangle);
    object.has_rectangle = true;
  }
  read_string(object.name);
  for (std::size_t i = layout_.leading_fields; i < layout_.field_files.size(); ++i)
    object.fields[i] = read_number();
  expect("OB");
}

void BcsReader::read_trigger(TriggerRecord& trigger) {
  expect("TR");
  trigger.id = read_number();
  trigger.i0 = read_number();
  trigger.flags = read_number();
  trigger.i1 = read_number();
  trigger.i2 = read_number();
  // Without this check a sixth number would be reported as a missing string.
  if (at_number()) fail("a trigger has more than 5 numbers");
  if (trigger_point_) read_point(trigger.point);
  read_string(trigger.s0);
  read_string(trigger.s1);
  read_object(trigger.object);
  expect("TR");
}

void BcsReader::read_action(ActionRecord& action) {
  expect("AC");
  action.id = read_number();
  for (ScriptObject& object : action.objects) read_object(object);
  action.i0 = read_number();
  action.point.x = read_number();
  action.point.y = read_number();
  action.i1 = read_number();
  action.i2 = read_number();
  if (at_number()) fail("an action has more than 5 numbers");
  read_string(action.s0);
  read_string(action.s1);
  expect("AC");
}

void BcsReader::read_response(ResponseRecord& response) {
  expect("RE");
  response.weight = read_number();
  response.actions.clear();
  while (at_marker("AC")) read_action(response.actions.emplace_back());
  expect("RE");
}

// The closing SC is looked for before a block, so a script may have no blocks. When the answer is
// false, `block` keeps its earlier contents, and later calls return false again without reading.
bool BcsReader::next_block(BlockRecord& block) {
  if (finished_) return false;
  if (at_marker("SC")) {
    pos_ += 2;
    skip_space();
    if (pos_ < bytes_.size()) fail("bytes after the closing SC");
    finished_ = true;
    return false;
  }
  expect("CR");
  expect("CO");
  block.triggers.clear();
  while (at_marker("TR")) read_trigger(block.triggers.emplace_back());
  expect("CO");
  expect("RS");
  block.responses.clear();
  while (at_marker("RE")) read_response(block.responses.emplace_back());
  expect("RS");
  expect("CR");
  return true;
}

std::vector<BlockRecord> read_script(std::string_view bytes, ScriptFormat format) {
  BcsReader reader(bytes, format);
  std::vector<BlockRecord> blocks;
  BlockRecord block;
  while (reader.next_block(block)) blocks.push_back(block);
  return blocks;
}

}  // namespace tazel
