#include "install/patches.h"

#include <fmt/printf.h>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/regexp.h"
#include "base/variables.h"
#include "dialog/translations.h"
#include "install/locations.h"
#include "install/scripts.h"

namespace tazel {
namespace {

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

TlkIndex resolve_patch_text(RunContext& context, const TlkString& text, const char* patch) {
  try {
    return resolve_text(context.game, context.translations, text);
  } catch (const Error&) {
    log_and_print("ERROR: cannot resolve %s patch\n", patch);
    throw Failure("resolve");
  }
}

std::int32_t value_of(const std::string& value) {
  return integer_value(substitute_variables(value));
}

// A replacement template as one text. Each occurrence of a literal search text is the
// whole match (group 0), and no other group takes part.
std::string expand_for_literal(std::string_view templ, std::string_view matched) {
  Match match;
  match.groups.push_back({0, static_cast<long>(matched.size())});
  return expand_template(templ, match, matched);
}

std::string say(RunContext& context, std::string buffer, const tp::SAY& patch) {
  const std::int32_t offset = resolve_location(patch.location);
  const TlkIndex strref = resolve_patch_text(context, patch.text, "SAY");
  write_bytes(buffer, "SAY", offset, write_int32(strref.strref));
  return buffer;
}

std::string replace(RunContext& context, const std::string& buffer, const tp::REPLACE& patch) {
  const TlkIndex strref = resolve_patch_text(context, patch.text, "REPLACE");
  return replace_literal(buffer, patch.search, std::to_string(strref.strref));
}

// The template fails on a final backslash whether or not the search text occurs.
std::string replace_textually(const std::string& buffer, const tp::REPLACE_TEXTUALLY& patch) {
  const std::string replacement =
      expand_for_literal(substitute_variables(patch.replacement), patch.search);
  return replace_literal(buffer, patch.search, replacement);
}

// An empty old block would match everywhere and nowhere in particular, so it counts as
// not found.
std::string replace_bcs_block(std::string buffer, const tp::REPLACE_BCS_BLOCK& patch) {
  const std::string old_block = strip_script_frame(load_file(patch.old_script));
  const std::string new_block = strip_script_frame(load_file(patch.new_script));
  if (old_block.empty() || !contains_literal(buffer, old_block)) {
    log_and_print("WARNING: cannot find block matching [%s]\n", patch.old_script);
    return buffer;
  }
  return replace_literal(buffer, old_block, expand_for_literal(new_block, old_block));
}

std::string write_byte(std::string buffer, const tp::WRITE_BYTE& patch) {
  const std::int32_t offset = resolve_location(patch.location);
  const std::int32_t value = value_of(patch.value);
  if (value < 0 || value > 255)
    throw Failure(fmt::sprintf("WRITE_BYTE: value %d is not between 0 and 255", value));
  write_bytes(buffer, "WRITE_BYTE", offset, std::string(1, static_cast<char>(value)));
  return buffer;
}

std::string write_short(std::string buffer, const tp::WRITE_SHORT& patch) {
  const std::int32_t offset = resolve_location(patch.location);
  const std::int32_t value = value_of(patch.value);
  write_bytes(buffer, "WRITE_SHORT", offset, write_uint16(static_cast<std::uint32_t>(value)));
  return buffer;
}

std::string write_long(std::string buffer, const tp::WRITE_LONG& patch) {
  const std::int32_t offset = resolve_location(patch.location);
  const std::int32_t value = value_of(patch.value);
  write_bytes(buffer, "WRITE_LONG", offset, write_int32(value));
  return buffer;
}

std::string write_ascii(std::string buffer, const tp::WRITE_ASCII& patch) {
  write_bytes(buffer, "WRITE_ASCII", resolve_location(patch.location), patch.value);
  return buffer;
}

// A result the program could not load again is refused rather than allocated.
std::string insert_bytes(std::string buffer, const tp::INSERT_BYTES& patch) {
  if (!fits(patch.offset, 0, buffer.size()))
    throw Failure(fmt::sprintf("INSERT_BYTES: offset %d is not within the %d bytes", patch.offset,
                               buffer.size()));
  if (patch.count < 0)
    throw Failure(fmt::sprintf("INSERT_BYTES: count %d is negative", patch.count));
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

}  // namespace

std::string apply_patch(RunContext& context, std::string buffer, const TpPatch& patch) {
  return std::visit(
      Overloaded{
          [&](const tp::SAY& p) { return say(context, std::move(buffer), p); },
          [&](const tp::REPLACE& p) { return replace(context, buffer, p); },
          [&](const tp::REPLACE_TEXTUALLY& p) { return replace_textually(buffer, p); },
          [&](const tp::REPLACE_BCS_BLOCK& p) { return replace_bcs_block(std::move(buffer), p); },
          [&](const tp::WRITE_BYTE& p) { return write_byte(std::move(buffer), p); },
          [&](const tp::WRITE_SHORT& p) { return write_short(std::move(buffer), p); },
          [&](const tp::WRITE_LONG& p) { return write_long(std::move(buffer), p); },
          [&](const tp::WRITE_ASCII& p) { return write_ascii(std::move(buffer), p); },
          [&](const tp::INSERT_BYTES& p) { return insert_bytes(std::move(buffer), p); },
          [&](const tp::DELETE_BYTES& p) { return delete_bytes(std::move(buffer), p); },
      },
      patch);
}

std::string apply_patches(RunContext& context, std::string buffer,
                          const std::vector<TpPatch>& patches) {
  for (const TpPatch& patch : patches) buffer = apply_patch(context, std::move(buffer), patch);
  return buffer;
}

}  // namespace tazel
