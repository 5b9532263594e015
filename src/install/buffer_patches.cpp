/*
 * Carries out parsed patches on the bytes of a PatchTarget. Overloads that take an offset refuse a
 * target without a buffer, evaluate their expressions through an Evaluation tied to that target,
 * check the resulting range, and only then touch the bytes. Reads pass their result to store;
 * writes change target.buffer in place. Failures are thrown as Failure with the patch's script
 * name in the text. The two regular expression helpers at namespace level compile a pattern and
 * replace its matches.
 */
#include "install/buffer_patches.h"

#include <fmt/printf.h>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "dialog/translations.h"
#include "eval/expand.h"
#include "install/patches.h"

namespace tazel {
namespace {

// Writers call this for its check alone and discard the result, since they need the buffer as
// non-const. Readers keep the reference, so a size taken after the expressions have run is the
// current one.
const std::string& bytes_of(PatchTarget& target, const char* patch) {
  if (!target.has_buffer) throw Failure(fmt::sprintf("%s is only valid in a patch", patch));
  return target.buffer;
}

// A size equal to k_max_file_size still passes; only a larger one fails.
void check_buffer_size(const char* patch, std::size_t size) {
  if (size > static_cast<std::size_t>(k_max_file_size))
    throw Failure(
        fmt::sprintf("%s: the patched file would be larger than %d bytes", patch, k_max_file_size));
}

// Offset and count arrive signed and unconverted, so a negative offset fails here. Callers cast to
// std::size_t only afterwards: DELETE_BYTES 1 - 2 1 reports offset -1 instead of a huge number.
void check_fits(const char* patch, std::int64_t offset, std::int64_t count, std::size_t size) {
  if (!fits(offset, count, size))
    throw Failure(fmt::sprintf("%s: %d byte(s) at offset %d are outside the %d bytes", patch, count,
                               offset, size));
}

const char* read_name(const tp::READ_INTEGER& read) {
  const bool s = read.sign == tp::Signedness::Signed;
  switch (read.width) {
    case tp::IntWidth::Byte:
      return s ? "READ_SBYTE" : "READ_BYTE";
    case tp::IntWidth::Short:
      return s ? "READ_SSHORT" : "READ_SHORT";
    case tp::IntWidth::Long:
      break;
  }
  return s ? "READ_SLONG" : "READ_LONG";
}

const char* write_name(tp::IntWidth width) {
  switch (width) {
    case tp::IntWidth::Byte:
      return "WRITE_BYTE";
    case tp::IntWidth::Short:
      return "WRITE_SHORT";
    case tp::IntWidth::Long:
      break;
  }
  return "WRITE_LONG";
}

// Does no range check of its own: the caller must have passed the same offset and width through
// check_fits.
std::int64_t read_field(const std::string& bytes, std::int64_t offset, tp::IntWidth width,
                        tp::Signedness sign) {
  const auto at = static_cast<std::size_t>(offset);
  const bool signed_read = sign == tp::Signedness::Signed;
  switch (width) {
    case tp::IntWidth::Byte: {
      // The step through unsigned char keeps bytes from 0x80 up positive where char is signed:
      // 0xFE gives 254 unsigned, and -2 only after the signed char cast.
      const auto byte = static_cast<unsigned char>(bytes[at]);
      return signed_read ? static_cast<signed char>(byte) : byte;
    }
    case tp::IntWidth::Short: {
      const std::uint16_t value = read_uint16(bytes, at);
      return signed_read ? static_cast<std::int16_t>(value) : value;
    }
    case tp::IntWidth::Long:
      break;
  }
  const std::uint32_t value = read_uint32(bytes, at);
  // The explicit 64-bit operand decides the type of the whole expression. With two 32-bit operands
  // the signed one would turn unsigned, and FE FF FF FF read as signed would give 4294967294
  // instead of -2.
  return signed_read ? static_cast<std::int32_t>(value) : std::int64_t{value};
}

// The enumerators of IntWidth double as byte counts, so their numeric values must stay equal to
// the field sizes.
std::int64_t width_of(tp::IntWidth width) {
  return static_cast<std::int64_t>(width);
}

// A literal text's fields expanded (SAY_EVALUATED, and SAY under AUTO_EVAL_STRINGS).
TlkString expanded_text(RunContext& ctx, const TlkString& text) {
  // A text that holds no LocalString passes through unchanged. In a literal one the male and
  // female texts are expanded, while the sounds are copied as they are.
  const auto* local = std::get_if<LocalString>(&text);
  if (!local) return text;
  const Environment& environment = ctx.script->environment;
  return LocalString{expand(local->male_text(), environment), local->male_sound(),
                     expand(local->female_text(), environment), local->female_sound()};
}

}  // namespace

const Regexp& patch_regexp(RunContext& context, const std::string& pattern, bool literal,
                           bool ignore_case) {
  std::string expanded = expand(pattern, context.script->environment);
  // Comes after the expansion, so characters brought in by a variable's value are matched
  // literally too.
  if (literal) expanded = literal_pattern(expanded);
  return context.script->regexps.get(expanded, ignore_case);
}

// Checked as it grows, so that a replacement that would make the file too large fails
// before it takes the memory.
std::string replace_all_matches(const Regexp& regexp, std::string_view text,
                                std::string_view replacement) {
  std::string result;
  // `copied` is the end of the text already dealt with, `start` the place of the next search. They
  // differ only after an empty match.
  std::size_t copied = 0;
  std::size_t start = 0;
  // Equality is allowed so that a pattern can still match the empty string at the very end of the
  // text.
  while (start <= text.size()) {
    const std::optional<Match> match = regexp.search(text, start);
    if (!match) break;
    result.append(text.substr(copied, static_cast<std::size_t>(match->start()) - copied));
    result += expand_template(replacement, *match, text);
    check_buffer_size("REPLACE_TEXTUALLY", result.size());
    copied = static_cast<std::size_t>(match->end());
    // An empty match moves the search on by one character, or the loop would find it again
    // forever. `copied` stays behind, so the skipped character is still copied by a later append.
    start = match->end() > match->start() ? copied : copied + 1;
  }
  // Capped because substr throws for a start past the end. Replacing `a.` by `-` in "abca."
  // matches 0-2 and 3-5, so "-", "c" and "-" are appended and nothing is left here: "-c-".
  result.append(text.substr(std::min(copied, text.size())));
  return result;
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::READ_INTEGER& read) {
  const char* name = read_name(read);
  const std::string& bytes = bytes_of(target, name);
  // Tying the evaluation to the target lets the expression refer to the buffer, as BUFFER_LENGTH
  // does.
  Evaluation evaluation(ctx, &target);
  const std::int64_t offset = evaluation->integer(*read.offset);
  check_fits(name, offset, width_of(read.width), bytes.size());
  store(ctx, *evaluation, read.target, Value(read_field(bytes, offset, read.width, read.sign)));
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::READ_STRREF& read) {
  const std::string& bytes = bytes_of(target, "READ_STRREF");
  Evaluation evaluation(ctx, &target);
  const std::int64_t offset = evaluation->integer(*read.offset);
  check_fits("READ_STRREF", offset, 4, bytes.size());
  const std::int32_t strref = read_int32(bytes, static_cast<std::size_t>(offset));
  std::string text;
  // A negative number or one past the end of the dialog table is no error: the variable is set to
  // an empty text.
  if (strref >= 0 && static_cast<std::size_t>(strref) < ctx.game.dialog.size())
    text = std::string(ctx.game.dialog.text(static_cast<std::size_t>(strref)));
  store(ctx, *evaluation, read.target, Value(std::move(text)));
}

// Without a length: up to 8 bytes, stopping at the first NUL; with one: exactly that many,
// NULs included, unless NULL stops the text at its first NUL.
void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::READ_ASCII& read) {
  const std::string& bytes = bytes_of(target, "READ_ASCII");
  Evaluation evaluation(ctx, &target);
  const std::int64_t offset = evaluation->integer(*read.offset);
  std::string text;
  if (read.length) {
    const std::int64_t length = evaluation->integer(*read.length);
    check_fits("READ_ASCII", offset, length, bytes.size());
    text = bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    // Without a NUL, find returns npos and substr keeps the whole text.
    if (read.stop_at_nul) text = text.substr(0, text.find('\0'));
  } else {
    // One byte in range is enough, since substr clips the 8 at the end of the buffer. An offset
    // equal to the buffer's size fails.
    check_fits("READ_ASCII", offset, 1, bytes.size());
    text = bytes.substr(static_cast<std::size_t>(offset), 8);
    text = text.substr(0, text.find('\0'));
  }
  store(ctx, *evaluation, read.target, Value(std::move(text)));
}

// The low bits of the value are written; THIS is the field's old value meanwhile.
void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::WRITE_INTEGER& write) {
  const char* name = write_name(write.width);
  std::string& bytes = target.buffer;
  bytes_of(target, name);
  Evaluation evaluation(ctx, &target);
  const std::int64_t offset = evaluation->integer(*write.offset);
  check_fits(name, offset, width_of(write.width), bytes.size());
  // Set after the range check, which read_field relies on, and before the value is evaluated,
  // which may use THIS. The old value is unsigned and little-endian: for bytes 01 02, WRITE_SHORT
  // with THIS + 1 turns 513 into 514 and stores 02 02.
  evaluation.buffer().this_value = read_field(bytes, offset, write.width, tp::Signedness::Unsigned);
  // The conversion wraps modulo 2^32, so -1 becomes FF FF FF FF. Narrower widths are masked below:
  // 256 + 65 is 321, whose low byte is 65, "A".
  const auto value = static_cast<std::uint32_t>(evaluation->integer(*write.value));
  char* at = bytes.data() + offset;
  switch (write.width) {
    case tp::IntWidth::Byte:
      *at = static_cast<char>(value & 0xFF);
      break;
    case tp::IntWidth::Short:
      store_uint16(at, value & 0xFFFF);
      break;
    case tp::IntWidth::Long:
      store_uint32(at, value);
      break;
  }
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::WRITE_TEXT& write) {
  const char* name = write.form == tp::AsciiForm::Evaluated    ? "WRITE_ASCIIE"
                     : write.form == tp::AsciiForm::Terminated ? "WRITE_ASCIIT"
                                                               : "WRITE_ASCII";
  bytes_of(target, name);
  Evaluation evaluation(ctx, &target);
  const std::int64_t offset = evaluation->integer(*write.offset);
  std::string text = write.form == tp::AsciiForm::Evaluated
                         ? expand(write.text, ctx.script->environment)
                         : older_text(ctx, write.text);
  // Added before the length is applied, so a given length counts the NUL and can cut it off.
  if (write.form == tp::AsciiForm::Terminated) text += '\0';
  if (write.length) {
    const std::int64_t length = evaluation->integer(*write.length);
    // Must come before the cast below, which would turn a negative length into a huge one.
    if (length < 0) throw Failure(fmt::sprintf("%s: length %d is negative", name, length));
    // Cuts or pads with NULs: XYZ with length 2 becomes XY, X with length 3 becomes X and two
    // NULs.
    text.resize(static_cast<std::size_t>(length), '\0');
  }
  check_fits(name, offset, static_cast<std::int64_t>(text.size()), target.buffer.size());
  // Replaces as many bytes as the text has, so the buffer keeps its size and later offsets still
  // hold.
  target.buffer.replace(static_cast<std::size_t>(offset), text.size(), text);
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::SAY_AT& say) {
  const char* name = say.evaluated ? "SAY_EVALUATED" : "SAY";
  bytes_of(target, name);
  Evaluation evaluation(ctx, &target);
  const std::int64_t offset = evaluation->integer(*say.offset);
  // Checked before the text is resolved, so a bad offset fails without resolve_text being called.
  check_fits(name, offset, 4, target.buffer.size());
  const TlkString text =
      say.evaluated || ctx.script->auto_eval_strings ? expanded_text(ctx, say.text) : say.text;
  const TlkIndex strref = resolve_text(ctx.game, ctx.translations, text);
  store_uint32(target.buffer.data() + offset, static_cast<std::uint32_t>(strref.strref));
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::RESIZE_BYTES& resize) {
  const bool insert = resize.how == tp::Resize::Insert;
  const char* name = insert ? "INSERT_BYTES" : "DELETE_BYTES";
  bytes_of(target, name);
  Evaluation evaluation(ctx, &target);
  const std::int64_t offset = evaluation->integer(*resize.offset);
  const std::int64_t count = evaluation->integer(*resize.count);
  if (count < 0) throw Failure(fmt::sprintf("%s: count %d is negative", name, count));
  std::string& bytes = target.buffer;
  if (insert) {
    // A count of 0 lets the offset equal the buffer's size, which appends: offset 2 and count 2 on
    // "ab" give "ab" and two NULs.
    check_fits(name, offset, 0, bytes.size());
    if (static_cast<std::int64_t>(bytes.size()) + count > k_max_file_size)
      throw Failure(fmt::sprintf("INSERT_BYTES: %d more bytes would make the file larger than %d",
                                 count, k_max_file_size));
    bytes.insert(static_cast<std::size_t>(offset), static_cast<std::size_t>(count), '\0');
  } else {
    // The whole range must exist; a deletion is not clipped at the end. With n = 1, deleting n + 1
    // bytes at n from "abcd" leaves "ad".
    check_fits(name, offset, count, bytes.size());
    bytes.erase(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }
}

// Each match of the original buffer, left to right: MATCH0-MATCH9 are set, the patches run,
// and the replacement, expanded then, takes the match's place.
void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::REPLACE_EVALUATE& replace) {
  bytes_of(target, "REPLACE_EVALUATE");
  const bool ignore_case = (replace.flags & k_regexp_case_insensitive) != 0;
  const Regexp& regexp =
      patch_regexp(ctx, replace.pattern, (replace.flags & k_regexp_exact) != 0, ignore_case);
  // A copy, because the nested patches get the same target and may change its buffer, while match
  // positions and groups refer to this text.
  const std::string original = target.buffer;
  Environment& environment = ctx.script->environment;
  std::string result;
  std::size_t copied = 0;
  std::size_t start = 0;
  while (start <= original.size()) {
    const std::optional<Match> match = regexp.search(original, start);
    if (!match) break;
    // All ten are set for each match, so a group the pattern lacks reads as empty and not as a
    // value left by an earlier match. They stay set after the patch ends.
    for (std::size_t group = 0; group < 10; ++group)
      environment.set(
          "MATCH" + std::to_string(group),
          Value(group < match->groups.size() ? std::string(match->group(original, group))
                                             : std::string()));
    // Runs before the replacement is expanded, so that can use variables set here: for Level(3),
    // lv becomes MATCH1 + 1 = 4 and the replacement Level(%lv%) gives Level(4).
    for (const TpPatch& patch : replace.patches) run_patch(ctx, target, patch);
    result.append(original, copied, static_cast<std::size_t>(match->start()) - copied);
    result += expand(replace.replacement, environment);
    check_buffer_size("REPLACE_EVALUATE", result.size());
    copied = static_cast<std::size_t>(match->end());
    // Steps past an empty match in the same way as replace_all_matches.
    start = match->end() > match->start() ? copied : copied + 1;
  }
  result.append(original, std::min(copied, original.size()));
  // Overwrites the whole buffer, including anything the nested patches wrote to it; their
  // variables are what lasts.
  target.buffer = std::move(result);
}

void run_later_patch(RunContext& ctx, PatchTarget& target, const tp::EVALUATE_BUFFER&) {
  bytes_of(target, "EVALUATE_BUFFER");
  // A reference to a variable that is not set stays as written: with only v = 5, "v=%v% w=%w%"
  // becomes "v=5 w=%w%".
  target.buffer = expand(target.buffer, ctx.script->environment);
}

}  // namespace tazel
