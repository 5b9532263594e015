// Builders for the later .D forms: the changes ALTER_TRANS makes to a transition, read from
// its field names and written values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/dialogue.h"
#include "lang/d_syntax.h"

namespace tazel {

enum class TransitionField {
  Trigger,
  Action,
  Reply,
  Journal,
  SolvedJournal,
  UnsolvedJournal,
  Epilogue,
  Flags
};

// The field an ALTER_TRANS change names, in any letter case; nothing for an unknown name.
std::optional<TransitionField> transition_field(std::string_view name);

// Whether the field takes a text (REPLY and the three journal fields).
bool takes_text(TransitionField field);

// A text field's value written as a string: absent for the empty string, translation n for
// "@n", otherwise the literal text.
std::optional<TlkString> written_text(std::string_view value);

// The change of a text field to `text`; an absent text removes the part.
TransitionChange text_change(TransitionField field, std::optional<TlkString> text);

// The change of a field that takes no text to the value written: TRIGGER and ACTION take
// the script text, EPILOGUE "GOTO label" (a state of `dialogue`), "EXTERN name label" or
// "EXIT" (a word may stand between tildes or double quotes), FLAGS a number; an empty value
// removes the trigger or action, ends the dialogue, or clears the flags. Nothing for a text
// field, and when the value does not fit the field; value_error then says why.
std::optional<TransitionChange> written_change(TransitionField field, std::string_view value,
                                               const std::string& dialogue);
std::string value_error(TransitionField field);

}  // namespace tazel
