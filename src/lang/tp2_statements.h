// The statements of the later .TP2 form that are actions, patches or both: variables and
// arrays, control flow and loops, messages, nested patching, reads and writes of the
// buffer, 2DA tables, file and translation actions, functions and macros. Forms that exist
// as an action and as a patch share one record; loops and conditionals are templates over
// the statement kind of their body.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/dialogue.h"
#include "lang/tp2_expression.h"

namespace tazel {

struct TpAction;
struct TpPatch;

namespace tp {

// Variables and arrays.

enum class AssignOp : std::uint8_t { Set, Add, Subtract, Multiply, Divide };

// SET / OUTER_SET / LOCAL_SET v = e, with += -= *= /=; ++v and v++ are v += 1.
struct SET {
  VarRef target;
  AssignOp op = AssignOp::Set;
  TpExprPtr value;
};
// SPRINT / OUTER_SPRINT / TEXT_SPRINT / OUTER_TEXT_SPRINT / LOCAL_SPRINT v text.
struct SPRINT {
  VarRef target;
  TpText value;
};
// (ACTION_)DEFINE_ARRAY a BEGIN v0 v1 ... END: keys 0 to n-1.
struct DEFINE_ARRAY {
  VarRef array;
  std::vector<std::string> values;
};
struct AssociativeEntry {
  std::vector<std::string> keys;
  std::string value;
};
// (ACTION_)DEFINE_ASSOCIATIVE_ARRAY a BEGIN k1, k2 => v ... END.
struct DEFINE_ASSOCIATIVE_ARRAY {
  VarRef array;
  std::vector<AssociativeEntry> entries;
};
struct CLEAR_ARRAY {
  VarRef array;
};
enum class LetterCase : std::uint8_t { Lower, Upper };
// (ACTION_)TO_LOWER / TO_UPPER v.
struct CHANGE_CASE {
  VarRef target;
  LetterCase to = LetterCase::Lower;
};
// (ACTION_)GET_STRREF n v: the text of string n.
struct GET_STRREF {
  TpExprPtr strref;
  VarRef target;
};
// ACTION_READLN / PATCH_READLN v: one console line.
struct READLN {
  VarRef target;
};

// Control flow.

template <typename S>
struct If {
  TpExprPtr condition;
  std::vector<S> then_body;
  std::vector<S> else_body;
};
template <typename S>
struct MatchCase {
  std::vector<TpExprPtr> values;
  TpExprPtr when;  // null: none
  std::vector<S> body;
};
template <typename S>
struct Match {
  TpExprPtr subject;
  std::vector<MatchCase<S>> cases;
  std::vector<S> default_body;
};
// The init and step parts are patches in both forms (mostly assignments).
template <typename S>
struct For {
  std::vector<TpPatch> init;
  TpExprPtr condition;
  std::vector<TpPatch> step;
  std::vector<S> body;
};
template <typename S>
struct While {
  TpExprPtr condition;
  std::vector<S> body;
};
template <typename S>
struct ForEach {
  VarRef variable;
  std::vector<std::string> items;
  std::vector<S> body;
};
// k gets the key's first part, k_1, k_2, ... the others.
template <typename S>
struct PhpEach {
  VarRef array;
  VarRef key;
  VarRef value;
  std::vector<S> body;
};

using PATCH_IF = If<TpPatch>;
using ACTION_MATCH = Match<TpAction>;
using PATCH_MATCH = Match<TpPatch>;
using OUTER_FOR = For<TpAction>;
using FOR = For<TpPatch>;
using OUTER_WHILE = While<TpAction>;
using WHILE = While<TpPatch>;
using ACTION_FOR_EACH = ForEach<TpAction>;
using PATCH_FOR_EACH = ForEach<TpPatch>;
using ACTION_PHP_EACH = PhpEach<TpAction>;
using PHP_EACH = PhpEach<TpPatch>;

// Messages (PRINT and FAIL of the older form serve the patch forms too).
struct WARN {
  TlkString message;
};
struct ABORT {
  TlkString message;
};
struct SILENT {};
struct VERBOSE {};

// Nested work.

struct INNER_ACTION {
  std::vector<TpAction> actions;
};
// INNER_PATCH / OUTER_PATCH s, and their _SAVE forms, which store the buffer in `save`.
struct INNER_PATCH {
  TpText buffer;
  std::optional<VarRef> save;
  std::vector<TpPatch> patches;
};
// INNER_PATCH_FILE r: a copy of a resource patched; only variables survive.
struct INNER_PATCH_FILE {
  std::string resource;
  std::vector<TpPatch> patches;
};

// Reads and writes of the buffer.

enum class IntWidth : std::uint8_t { Byte = 1, Short = 2, Long = 4 };
enum class Signedness : std::uint8_t { Unsigned, Signed };

// READ_BYTE / READ_SHORT / READ_LONG and their S forms.
struct READ_INTEGER {
  IntWidth width = IntWidth::Byte;
  Signedness sign = Signedness::Unsigned;
  TpExprPtr offset;
  VarRef target;
};
struct READ_STRREF {
  TpExprPtr offset;
  VarRef target;
};
// READ_ASCII o v [(len)] [NULL].
struct READ_ASCII {
  TpExprPtr offset;
  VarRef target;
  TpExprPtr length;  // null: up to 8 bytes, stopping at a NUL
  bool stop_at_nul = false;
};
// WRITE_BYTE / WRITE_SHORT / WRITE_LONG with expressions (single words keep the older
// records, which read them in the same way).
struct WRITE_INTEGER {
  IntWidth width = IntWidth::Byte;
  TpExprPtr offset;
  TpExprPtr value;
};
enum class AsciiForm : std::uint8_t { Plain, Evaluated, Terminated };
// WRITE_ASCII / WRITE_ASCIIE / WRITE_EVALUATED_ASCII / WRITE_ASCIIT o s [#len or (len)].
struct WRITE_TEXT {
  AsciiForm form = AsciiForm::Plain;
  TpExprPtr offset;
  std::string text;
  TpExprPtr length;  // null: the text's own length
};
// SAY with an expression as its location, and SAY_EVALUATED.
struct SAY_AT {
  TpExprPtr offset;
  TlkString text;
  bool evaluated = false;
};
enum class Resize : std::uint8_t { Insert, Delete };
// INSERT_BYTES / DELETE_BYTES with expressions.
struct RESIZE_BYTES {
  Resize how = Resize::Insert;
  TpExprPtr offset;
  TpExprPtr count;
};
// REPLACE_EVALUATE [flags] re BEGIN p* END repl.
struct REPLACE_EVALUATE {
  std::string pattern;
  std::uint8_t flags = k_regexp_default;
  std::vector<TpPatch> patches;
  std::string replacement;
};
struct EVALUATE_BUFFER {};

// Scripts and dialogues in the buffer: the single steps of DECOMPILE_AND_PATCH.
enum class ScriptConversion : std::uint8_t {
  DecompileBcsToBaf,
  CompileBafToBcs,
  DecompileDlgToD,
  CompileDToDlg,
};
struct SCRIPT_CONVERSION {
  ScriptConversion conversion{};
};

// 2DA tables.

struct COUNT_2DA_ROWS {
  TpExprPtr min_columns;
  VarRef target;
};
struct COUNT_2DA_COLS {
  VarRef target;
};
struct READ_2DA_ENTRY {
  TpExprPtr row;
  TpExprPtr column;
  TpExprPtr min_columns;
  VarRef target;
};
struct SET_2DA_ENTRY {
  TpExprPtr row;
  TpExprPtr column;
  TpExprPtr min_columns;
  TpExprPtr value;
};
struct READ_2DA_ENTRIES_NOW {
  VarRef table;
  TpExprPtr min_columns;
};
struct READ_2DA_ENTRY_FORMER {
  VarRef table;
  TpExprPtr row;
  TpExprPtr column;
  VarRef target;
};
struct SET_2DA_ENTRY_LATER {
  VarRef table;
  TpExprPtr row;
  TpExprPtr column;
  TpExprPtr value;
};
struct SET_2DA_ENTRIES_NOW {
  VarRef table;
  TpExprPtr min_columns;
};
struct INSERT_2DA_ROW {
  TpExprPtr row;
  TpExprPtr min_columns;
  std::string text;
};
struct PRETTY_PRINT_2DA {};

// Files and translations.

struct DELETE {
  bool no_backup = false;  // DELETE +
  std::vector<std::string> files;
};
struct MOVE {
  std::vector<std::pair<std::string, std::string>> files;
};
struct ADD_JOURNAL {
  bool existing = false;
  std::optional<TlkString> title;
  std::vector<TlkString> texts;
  std::vector<std::string> tra_files;
};
struct STRING_SET_EVALUATE {
  TpExprPtr target;
  TlkString text;
};
struct LOAD_TRA {
  std::vector<std::string> files;
};
struct WITH_TRA {
  std::vector<std::string> files;
  std::vector<TpAction> actions;
};
struct CLEAR_EVERYTHING {};
struct CLEAR_IDS_MAP {};
enum class Parsing : std::uint8_t { Cached, Again };
// INCLUDE / ACTION_INCLUDE / REINCLUDE, and PATCH_INCLUDE / PATCH_REINCLUDE.
struct INCLUDE {
  std::vector<std::string> files;
  Parsing parsing = Parsing::Cached;
};
struct AT_NOW {
  std::string command;
};

// Functions and macros.

struct IntParameter {
  std::string name;
  TpExprPtr default_value;  // null: 0
};
struct StrParameter {
  std::string name;
  std::optional<TpText> default_value;  // none: the empty text
};
template <typename S>
struct FunctionDefinition {
  std::string name;
  std::vector<IntParameter> int_vars;
  std::vector<StrParameter> str_vars;
  std::vector<std::string> rets;
  std::vector<std::string> ret_arrays;
  std::vector<S> body;
};
// LOCAL_SET and LOCAL_SPRINT (SET or SPRINT patches) come first; their variables are
// restored when the macro ends.
template <typename S>
struct MacroDefinition {
  std::string name;
  std::vector<TpPatch> locals;
  std::vector<S> body;
};
using ActionFunction = FunctionDefinition<TpAction>;
using PatchFunction = FunctionDefinition<TpPatch>;
using ActionMacro = MacroDefinition<TpAction>;
using PatchMacro = MacroDefinition<TpPatch>;

// The definitions are shared with the run's table of functions, which keeps them after the
// file that held them (an INCLUDEd one, say) is gone.
struct DEFINE_ACTION_FUNCTION {
  std::shared_ptr<const ActionFunction> function;
};
struct DEFINE_PATCH_FUNCTION {
  std::shared_ptr<const PatchFunction> function;
};
struct DEFINE_ACTION_MACRO {
  std::shared_ptr<const ActionMacro> macro;
};
struct DEFINE_PATCH_MACRO {
  std::shared_ptr<const PatchMacro> macro;
};

// An INT_VAR argument; a bare name passes the caller's variable of that name.
struct IntArgument {
  std::string name;
  TpExprPtr value;
};
// A STR_VAR argument; none: the caller's variable of that name.
struct StrArgument {
  std::string name;
  std::optional<TpText> value;
};
// RET caller = callee (RET v is v = v), and the same for RET_ARRAY.
struct ReturnBinding {
  std::string caller;
  std::string callee;
};
// LAUNCH_ACTION_FUNCTION (LAF) as an action, LAUNCH_PATCH_FUNCTION (LPF) as a patch.
struct LAUNCH_FUNCTION {
  std::string name;
  std::vector<IntArgument> int_vars;
  std::vector<StrArgument> str_vars;
  std::vector<ReturnBinding> rets;
  std::vector<ReturnBinding> ret_arrays;
};
// LAUNCH_ACTION_MACRO (LAM) as an action, LAUNCH_PATCH_MACRO (LPM) as a patch.
struct LAUNCH_MACRO {
  std::string name;
};

// Resource patches: the items and spells of creatures, the items of stores, the map notes
// of areas.

enum class CreItemMode : std::uint8_t { Add, Replace };
enum CreItemOption : std::uint8_t { k_cre_item_equip = 1, k_cre_item_two_handed = 2 };
// ADD_CRE_ITEM / REPLACE_CRE_ITEM item #c1 #c2 #c3 flags slots [EQUIP] [TWOHANDED].
struct ADD_CRE_ITEM {
  CreItemMode mode = CreItemMode::Add;
  std::string item;
  std::vector<TpExprPtr> charges;  // three
  std::string flags;
  std::string slots;
  std::uint8_t options = 0;
};
// REMOVE_CRE_ITEM item* / REMOVE_CRE_ITEMS (every item).
struct REMOVE_CRE_ITEM {
  std::vector<std::string> items;
  bool every_item = false;
};
enum class SpellList : std::uint8_t { Known, Memorized };
// ADD_KNOWN_SPELL / ADD_MEMORIZED_SPELL spell #level type.
struct ADD_CRE_SPELL {
  SpellList list = SpellList::Known;
  std::string spell;
  TpExprPtr level;
  std::string type;
};
// REMOVE_KNOWN_SPELL / REMOVE_MEMORIZED_SPELL spell*.
struct REMOVE_CRE_SPELL {
  SpellList list = SpellList::Known;
  std::vector<std::string> spells;
};
enum class StorePosition : std::uint8_t { First, Last, After, Before };
// ADD_STORE_ITEM [+] item [FIRST|LAST|AFTER i|BEFORE i] #c1 #c2 #c3 flags #stock
// [~UNLIMITED~].
struct ADD_STORE_ITEM {
  bool replace = false;
  std::string item;
  StorePosition position = StorePosition::First;
  std::string reference;  // the items of AFTER and BEFORE
  std::vector<TpExprPtr> charges;  // three
  std::string flags;
  TpExprPtr stock;
  std::optional<std::string> supply;
};
// ADD_MAP_NOTE #x #y colour text.
struct ADD_MAP_NOTE {
  TpExprPtr x;
  TpExprPtr y;
  std::string colour;
  TlkString text;
};
// SET_BG2_PROFICIENCY proficiency #stars.
struct SET_BG2_PROFICIENCY {
  TpExprPtr proficiency;
  TpExprPtr stars;
};

}  // namespace tp
}  // namespace tazel
