#include "install/patches.h"

#include <fmt/printf.h>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/regexp.h"
#include "dialog/translations.h"
#include "eval/expand.h"
#include "install/buffer_patches.h"
#include "install/locations.h"
#include "install/resource_patches.h"
#include "install/scripts.h"
#include "install/statements.h"
#include "install/table_patches.h"

namespace tazel {
namespace {

// Offset and count are 64-bit so that a 32-bit offset and a buffer size both go in without
// narrowing. A negative offset fails as well: 4 bytes at offset 28, or at -1, do not fit in 30.
void check_span(const char* patch, std::int64_t offset, std::int64_t count, std::size_t size) {
  if (!fits(offset, count, size))
    throw Failure(fmt::sprintf("%s: %d byte(s) at offset %d do not fit in %d bytes", patch, count,
                               offset, size));
}

// Overwrites bytes in place; the length of the buffer never changes.
void write_bytes(std::string& buffer, const char* patch, std::int32_t offset,
                 std::string_view bytes) {
  check_span(patch, offset, static_cast<std::int64_t>(bytes.size()), buffer.size());
  buffer.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
}

// A patched buffer larger than the program loads could not be read back (nor uninstalled
// again), and building it could take gigabytes: the patch fails first.
void check_patched_size(const char* patch, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(k_max_file_size))
    throw Failure(
        fmt::sprintf("%s: the patched file would be larger than %d bytes", patch, k_max_file_size));
}

// Every occurrence of `from` replaced by `to`, refused before anything is built when the
// result would be too large.
std::string replace_within_limit(const char* patch, std::string_view buffer, std::string_view from,
                                 std::string_view to) {
  if (!from.empty() && to.size() > from.size())
    check_patched_size(patch,
                       buffer.size() + static_cast<std::uint64_t>(count_literal(buffer, from)) *
                                           (to.size() - from.size()));
  return replace_literal(buffer, from, to);
}

TlkIndex resolve_patch_text(RunContext& context, const TlkString& text, const char* patch) {
  try {
    return resolve_text(context.game, context.translations, text);
  } catch (const Error& e) {
    log_and_print("ERROR: cannot resolve %s patch\n", patch);
    throw Failure("resolve", e);
  }
}

// A value of the older form: expanded, then an integer or, in a script of the later form,
// a variable holding one.
std::int32_t value_of(RunContext& context, const std::string& value) {
  const ScriptState& script = *context.script;
  const std::string text = script.substitute_variables(expand(value, script.environment));
  if (std::optional<std::int32_t> number = parse_wrapping_int32(text)) return *number;
  try {
    Evaluation evaluation(context, nullptr);
    return static_cast<std::int32_t>(evaluation->word_integer(text));
  } catch (const Error&) {
    return integer_value(text);
  }
}

// A location of the older form: a symbolic name, an integer, or a variable holding one;
// anything else lists the symbolic names.
std::int32_t location_of(RunContext& context, const std::string& location) {
  if (symbolic_location(location) || parse_wrapping_int32(location))
    return resolve_location(location);
  const std::string text = expand(location, context.script->environment);
  if (std::optional<std::int32_t> number = parse_wrapping_int32(text)) return *number;
  if (const Value* value = context.script->environment.find(text)) {
    if (std::optional<std::int64_t> number = value->integer())
      return static_cast<std::int32_t>(*number);
  }
  return resolve_location(location);
}

// A literal text of the older form, expanded under AUTO_EVAL_STRINGS.
TlkString older_tlk_text(RunContext& context, const TlkString& text) {
  return literal_tlk_text(context, text, Expansion::UnderAutoEval);
}

// A replacement template as one text. Each occurrence of a literal search text is the
// whole match (group 0), and no other group takes part.
std::string expand_for_literal(std::string_view templ, std::string_view matched) {
  Match match;
  // The group's bounds are offsets into the matched text, which is also passed as the subject, so
  // \0 in the template yields the whole search text and \1 yields nothing.
  match.groups.push_back({0, static_cast<long>(matched.size())});
  return expand_template(templ, match, matched);
}

std::string say(RunContext& context, std::string buffer, const tp::SAY& patch) {
  const std::int32_t offset = location_of(context, patch.location);
  const TlkIndex strref = resolve_patch_text(context, older_tlk_text(context, patch.text), "SAY");
  write_bytes(buffer, "SAY", offset, write_int32(strref.strref));
  return buffer;
}

std::string replace(RunContext& context, const std::string& buffer, const tp::REPLACE& patch) {
  const TlkIndex strref =
      resolve_patch_text(context, older_tlk_text(context, patch.text), "REPLACE");
  return replace_within_limit("REPLACE", buffer, patch.search, std::to_string(strref.strref));
}

// The template fails on a final backslash whether or not the search text occurs. A script
// searches a regular expression unless it says EXACT_MATCH; both texts are expanded.
std::string replace_textually(RunContext& context, const std::string& buffer,
                              const tp::REPLACE_TEXTUALLY& patch) {
  const Environment& environment = context.script->environment;
  const std::string replacement =
      context.script->substitute_variables(expand(patch.replacement, environment));
  if (patch.mode.literal && !patch.mode.ignore_case) {
    const std::string search = expand(patch.search, environment);
    return replace_within_limit("REPLACE_TEXTUALLY", buffer, search,
                                expand_for_literal(replacement, search));
  }
  if (patch.search.empty()) return buffer;
  const Regexp& regexp =
      patch_regexp(context, patch.search, patch.mode.literal, patch.mode.ignore_case);
  return replace_all_matches(regexp, buffer, replacement);
}

// An empty old block would match everywhere and nowhere in particular, so it counts as
// not found.
// A .BAF file is compiled first: it must compile to the game's bytes to be found.
std::string replace_bcs_block(RunContext& context, std::string buffer,
                              const tp::REPLACE_BCS_BLOCK& patch) {
  const std::string old_block = strip_script_frame(read_compiled_script(context, patch.old_script));
  const std::string new_block = strip_script_frame(read_compiled_script(context, patch.new_script));
  if (old_block.empty() || !contains_literal(buffer, old_block)) {
    log_and_print("WARNING: cannot find block matching [%s]\n", patch.old_script);
    return buffer;
  }
  return replace_within_limit("REPLACE_BCS_BLOCK", buffer, old_block,
                              expand_for_literal(new_block, old_block));
}

std::string write_byte(RunContext& context, std::string buffer, const tp::WRITE_BYTE& patch) {
  const std::int32_t offset = location_of(context, patch.location);
  const std::int32_t value = value_of(context, patch.value);
  if (value < 0 || value > 255)
    throw Failure(fmt::sprintf("WRITE_BYTE: value %d is not between 0 and 255", value));
  write_bytes(buffer, "WRITE_BYTE", offset, std::string(1, static_cast<char>(value)));
  return buffer;
}

std::string write_short(RunContext& context, std::string buffer, const tp::WRITE_SHORT& patch) {
  const std::int32_t offset = location_of(context, patch.location);
  const std::int32_t value = value_of(context, patch.value);
  write_bytes(buffer, "WRITE_SHORT", offset, write_uint16(static_cast<std::uint32_t>(value)));
  return buffer;
}

std::string write_long(RunContext& context, std::string buffer, const tp::WRITE_LONG& patch) {
  const std::int32_t offset = location_of(context, patch.location);
  const std::int32_t value = value_of(context, patch.value);
  write_bytes(buffer, "WRITE_LONG", offset, write_int32(value));
  return buffer;
}

std::string write_ascii(RunContext& context, std::string buffer, const tp::WRITE_ASCII& patch) {
  write_bytes(buffer, "WRITE_ASCII", location_of(context, patch.location),
              older_text(context, patch.value));
  return buffer;
}

// A result the program could not load again is refused rather than allocated.
std::string insert_bytes(std::string buffer, const tp::INSERT_BYTES& patch) {
  // A count of 0 lets the offset equal the buffer size, which appends: offset 4 in "abcd" is
  // accepted, offset 5 is not.
  if (!fits(patch.offset, 0, buffer.size()))
    throw Failure(fmt::sprintf("INSERT_BYTES: offset %d is not within the %d bytes", patch.offset,
                               buffer.size()));
  if (patch.count < 0)
    throw Failure(fmt::sprintf("INSERT_BYTES: count %d is negative", patch.count));
  // The sum is made in 64 bits, since 4 + 2147483647 would overflow an int32 before it could be
  // compared with the limit.
  if (static_cast<std::int64_t>(buffer.size()) + patch.count > k_max_file_size)
    throw Failure(fmt::sprintf("INSERT_BYTES: %d more bytes would make the file larger than %d",
                               patch.count, k_max_file_size));
  buffer.insert(static_cast<std::size_t>(patch.offset), static_cast<std::size_t>(patch.count),
                '\0');
  return buffer;
}

// A negative count fails too: taken literally it would repeat the bytes before the offset,
// which no mod means, so it can only be a mistake.
std::string delete_bytes(std::string buffer, const tp::DELETE_BYTES& patch) {
  if (patch.count < 0)
    throw Failure(fmt::sprintf("DELETE_BYTES: count %d is negative", patch.count));
  check_span("DELETE_BYTES", patch.offset, patch.count, buffer.size());
  buffer.erase(static_cast<std::size_t>(patch.offset), static_cast<std::size_t>(patch.count));
  return buffer;
}

// The patches that only read the buffer, which keeps what is derived from it.
bool reads_only(const TpPatch& patch) {
  return std::holds_alternative<tp::READ_INTEGER>(patch) ||
         std::holds_alternative<tp::READ_ASCII>(patch) ||
         std::holds_alternative<tp::READ_STRREF>(patch) || std::holds_alternative<tp::SET>(patch) ||
         std::holds_alternative<tp::SPRINT>(patch) ||
         std::holds_alternative<tp::COUNT_2DA_ROWS>(patch) ||
         std::holds_alternative<tp::COUNT_2DA_COLS>(patch) ||
         std::holds_alternative<tp::READ_2DA_ENTRY>(patch) ||
         std::holds_alternative<tp::READ_2DA_ENTRIES_NOW>(patch) ||
         std::holds_alternative<tp::READ_2DA_ENTRY_FORMER>(patch) ||
         std::holds_alternative<tp::SET_2DA_ENTRY_LATER>(patch);
}

void dispatch_patch(RunContext& context, PatchTarget& target, const TpPatch& patch) {
  std::string& buffer = target.buffer;
  auto older = [&](auto&& step) {
    if (!target.has_buffer) throw Failure("this patch is only valid in a patch");
    buffer = step();
  };
  std::visit(
      Overloaded{
          [&](const tp::SAY& p) { older([&] { return say(context, std::move(buffer), p); }); },
          [&](const tp::REPLACE& p) { older([&] { return replace(context, buffer, p); }); },
          [&](const tp::REPLACE_TEXTUALLY& p) {
            older([&] { return replace_textually(context, buffer, p); });
          },
          [&](const tp::REPLACE_BCS_BLOCK& p) {
            older([&] { return replace_bcs_block(context, std::move(buffer), p); });
          },
          [&](const tp::WRITE_BYTE& p) {
            older([&] { return write_byte(context, std::move(buffer), p); });
          },
          [&](const tp::WRITE_SHORT& p) {
            older([&] { return write_short(context, std::move(buffer), p); });
          },
          [&](const tp::WRITE_LONG& p) {
            older([&] { return write_long(context, std::move(buffer), p); });
          },
          [&](const tp::WRITE_ASCII& p) {
            older([&] { return write_ascii(context, std::move(buffer), p); });
          },
          [&](const tp::INSERT_BYTES& p) {
            older([&] { return insert_bytes(std::move(buffer), p); });
          },
          [&](const tp::DELETE_BYTES& p) {
            older([&] { return delete_bytes(std::move(buffer), p); });
          },
          [&](const tp::DECOMPILE_AND_PATCH& p) {
            older([&] {
              return decompile_and_patch(context, std::move(buffer), p.patches->patches);
            });
          },
          [&](const auto& p) { run_later_patch(context, target, p); },
      },
      static_cast<const TpPatch::variant&>(patch));
}

}  // namespace

void run_patch(RunContext& context, PatchTarget& target, const TpPatch& patch) {
  located(context, patch.source, [&] {
    dispatch_patch(context, target, patch);
    // The patches that can grow a buffer check before they build it; this holds for any.
    check_patched_size("patch", target.buffer.size());
  });
  if (!reads_only(patch)) ++target.generation;
}

std::string apply_patch(RunContext& context, std::string buffer, const TpPatch& patch) {
  PatchTarget target{std::move(buffer), 0, true};
  target.source_size = static_cast<std::int64_t>(target.buffer.size());
  run_patch(context, target, patch);
  return std::move(target.buffer);
}

std::string apply_patches(RunContext& context, std::string buffer,
                          const std::vector<TpPatch>& patches, const std::string& file) {
  PatchTarget target{std::move(buffer), 0, true};
  target.file = file;
  target.source_size = static_cast<std::int64_t>(target.buffer.size());
  for (const TpPatch& patch : patches) run_patch(context, target, patch);
  return std::move(target.buffer);
}

}  // namespace tazel
