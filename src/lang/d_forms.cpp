/*
 * Turns the field names and written values of ALTER_TRANS into TransitionChange values, each
 * holding one edit. A name first goes through transition_field, and takes_text then tells which
 * way its value goes: a text ends in text_change, with written_text reading it when it is written
 * as a string, and other values go to written_change. When written_change yields nothing for such
 * a value, value_error supplies the message. No state is kept between calls.
 */
#include "lang/d_forms.h"

#include <array>
#include <utility>

#include "base/bytes.h"
#include "game/dlg.h"

namespace tazel {
namespace {

struct FieldName {
  std::string_view name;
  TransitionField field;
};

// The names stand in upper case because transition_field upper-cases its argument before
// comparing. A new TransitionField needs a row here to be found.
constexpr std::array<FieldName, 8> k_field_names = {{
    {"TRIGGER", TransitionField::Trigger},
    {"ACTION", TransitionField::Action},
    {"REPLY", TransitionField::Reply},
    {"JOURNAL", TransitionField::Journal},
    {"SOLVED_JOURNAL", TransitionField::SolvedJournal},
    {"UNSOLVED_JOURNAL", TransitionField::UnsolvedJournal},
    {"EPILOGUE", TransitionField::Epilogue},
    {"FLAGS", TransitionField::Flags},
}};

std::optional<std::string> script_text(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// A word of an EPILOGUE value without the tildes or double quotes around it.
std::string unquoted(std::string_view word) {
  // The length check stops a lone tilde from counting as both marks. "~EXIT" keeps its tilde and
  // so matches no keyword.
  if (word.size() >= 2 && (word.front() == '~' || word.front() == '"') &&
      word.back() == word.front())
    word = word.substr(1, word.size() - 2);
  return std::string(word);
}

std::optional<NextTarget> epilogue_target(std::string_view value, const std::string& dialogue) {
  std::vector<std::string> words;
  for (std::string_view word : split_blanks(value)) words.push_back(unquoted(word));
  // The marks are gone before the keywords are compared, and letter case counts: "exit" is
  // refused.
  if (words.empty() || (words.size() == 1 && words[0] == "EXIT")) return NextTarget{Exit{}};
  // The dialogue passed in is used as it stands, while an EXTERN name is upper-cased: "EXTERN foo
  // 2" leads to FOO.
  if (words.size() == 2 && words[0] == "GOTO") return NextTarget{Symbolic{dialogue, words[1]}};
  if (words.size() == 3 && words[0] == "EXTERN")
    return NextTarget{Symbolic{to_upper(words[1]), words[2]}};
  return std::nullopt;
}

}  // namespace

std::optional<TransitionField> transition_field(std::string_view name) {
  const std::string upper = to_upper(name);
  for (const FieldName& entry : k_field_names)
    if (entry.name == upper) return entry.field;
  return std::nullopt;
}

bool takes_text(TransitionField field) {
  return field == TransitionField::Reply || field == TransitionField::Journal ||
         field == TransitionField::SolvedJournal || field == TransitionField::UnsolvedJournal;
}

std::optional<TlkString> written_text(std::string_view value) {
  if (value.empty()) return std::nullopt;
  if (value.size() > 1 && value[0] == '@') {
    const std::string_view digits = value.substr(1);
    // The digits are checked first because parse_wrapping_int32 also reads forms such as 0x100,
    // which after "@" must stay literal text.
    if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
      if (std::optional<std::int32_t> number = parse_wrapping_int32(digits))
        return TlkString{TransString{*number}};
    }
  }
  return TlkString{LocalString{value, ""}};
}

TransitionChange text_change(TransitionField field, std::optional<TlkString> text) {
  switch (field) {
    case TransitionField::SolvedJournal:
      return alter::Journal{std::move(text), k_trans_journal_solved};
    case TransitionField::UnsolvedJournal:
      return alter::Journal{std::move(text), k_trans_journal_unsolved};
    case TransitionField::Journal:
      return alter::Journal{std::move(text), 0};
    // Only fields for which takes_text holds belong here, since anything but a journal becomes a
    // reply change.
    default:
      return alter::Reply{std::move(text)};
  }
}

std::optional<TransitionChange> written_change(TransitionField field, std::string_view value,
                                               const std::string& dialogue) {
  switch (field) {
    case TransitionField::Trigger:
      return alter::Trigger{script_text(value)};
    case TransitionField::Action:
      return alter::Action{script_text(value)};
    case TransitionField::Epilogue:
      if (std::optional<NextTarget> next = epilogue_target(value, dialogue))
        return alter::Epilogue{std::move(*next)};
      return std::nullopt;
    case TransitionField::Flags:
      if (value.empty()) return alter::Flags{0};
      if (std::optional<std::int32_t> flags = parse_wrapping_int32(value))
        return alter::Flags{static_cast<std::uint32_t>(*flags)};
      return std::nullopt;
    default:
      return std::nullopt;  // a text field
  }
}

std::string value_error(TransitionField field) {
  // Only FLAGS and EPILOGUE values can fail to fit, so no other field has a message of its own.
  if (field == TransitionField::Flags) return "Not An Integer";
  return "EPILOGUE is not GOTO label, EXTERN dialogue label or EXIT";
}

}  // namespace tazel
