// The record the parser builds from one .TP2 installer script: header, languages, and the
// components with their metadata, actions, patches, copy conditions and ACTION_IF
// predicates; and the files of actions and of patches that scripts include.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "game/dialogue.h"
#include "lang/lexer.h"
#include "lang/tp2_expression.h"
#include "lang/tp2_statements.h"

namespace tazel {

namespace tp {

// Patches applied to a file while it is copied or to a script while it is extended.
struct SAY {
  std::string location;
  TlkString text;
};
struct REPLACE {
  std::string search;
  TlkString text;
};
// How the texts of IF, UNLESS and REPLACE_TEXTUALLY are searched. A record built by hand
// searches literally with case; the parser asks for a regular expression (see its rules).
struct SearchMode {
  bool literal = true;
  bool ignore_case = false;
};
struct REPLACE_TEXTUALLY {
  std::string search;
  std::string replacement;
  SearchMode mode{};
};
struct REPLACE_BCS_BLOCK {
  std::string old_script;
  std::string new_script;
};
struct WRITE_BYTE {
  std::string location;
  std::string value;
};
struct WRITE_SHORT {
  std::string location;
  std::string value;
};
struct WRITE_LONG {
  std::string location;
  std::string value;
};
struct WRITE_ASCII {
  std::string location;
  std::string value;
};
struct INSERT_BYTES {
  std::int32_t offset = 0;
  std::int32_t count = 0;
};
struct DELETE_BYTES {
  std::int32_t offset = 0;
  std::int32_t count = 0;
};

// The patches of DECOMPILE_AND_PATCH, applied to the text of a script or a dialogue; held
// through a pointer, since they are patches themselves.
struct PatchList {
  std::vector<TpPatch> patches;
};
struct DECOMPILE_AND_PATCH {
  std::shared_ptr<const PatchList> patches;
};

// Conditions on copying a file.
struct IF {
  std::string pattern;
};
struct UNLESS {
  std::string pattern;
};
struct IF_SIZE_IS {
  std::int32_t size = 0;
};

}  // namespace tp

using CopyCondition = std::variant<tp::IF, tp::UNLESS, tp::IF_SIZE_IS>;

struct TpPredicate;
using TpPredicatePtr = std::shared_ptr<const TpPredicate>;

namespace tp {

// The conditions of ACTION_IF.
struct AND {
  TpPredicatePtr left;
  TpPredicatePtr right;
};
struct OR {
  TpPredicatePtr left;
  TpPredicatePtr right;
};
struct NOT {
  TpPredicatePtr operand;
};
struct FILE_EXISTS {
  std::string file;
};
struct FILE_EXISTS_IN_GAME {
  std::string file;
};
struct FILE_SIZE {
  std::string file;
  std::int32_t size = 0;
};
struct FILE_CONTAINS {
  std::string file;
  std::string pattern;
};

}  // namespace tp

struct TpPredicate {
  std::variant<tp::AND, tp::OR, tp::NOT, tp::FILE_EXISTS, tp::FILE_EXISTS_IN_GAME, tp::FILE_SIZE,
               tp::FILE_CONTAINS>
      value;
};

// The arguments of ADD_KIT, in this record's field order (the DUALCLAS row is written
// after the ALIGNMNT row, the texts before the KITLIST tail).
struct KitDefinition {
  std::string kit_name;          // 1
  std::string clasweap;          // 2
  std::string weapprof;          // 3, words split when the kit is added
  std::string abclasrq;          // 4
  std::string abclsmod;          // 5
  std::string abdcdsrq;          // 6
  std::string abdcscrq;          // 7
  std::string dualclas;          // 9
  std::string alignmnt;          // 8
  std::string ability_file;      // 10
  std::string class_tables;      // 11, words split when the kit is added
  TlkString lower_name;          // 15
  TlkString mixed_name;          // 16
  TlkString help_text;           // 17
  std::string kitlist_tail;      // 12
  std::vector<std::string> stweap_25;  // 14, split here; "$" is the empty text
  std::string abbreviation;      // 13
};

struct TpAction;

namespace tp {

// COPY + writes without backup or record; COPY - only runs the patches.
enum class CopyMode : std::uint8_t { Normal, NoBackup, ReadOnly };
struct COPY {
  bool from_game = false;  // COPY_EXISTING
  std::vector<std::pair<std::string, std::string>> files;  // (source, destination)
  std::vector<TpPatch> patches;
  std::vector<CopyCondition> conditions;
  SearchMode condition_mode{};
  CopyMode mode = CopyMode::Normal;
  bool by_regexp = false;  // COPY_EXISTING_REGEXP: sources are patterns over resource names
  bool if_exists = false;  // a missing source is skipped
  bool but_only = false;   // BUT_ONLY(_IF_IT_CHANGES): unchanged files are not written
};
struct COMPILE {
  std::vector<std::string> d_files;
  std::vector<std::string> tra_files;
  bool evaluate_buffer = false;
};
struct MKDIR {
  std::vector<std::string> directories;
};
struct REQUIRE_FILE {
  std::string file;
  TlkString message;
};
struct FORBID_FILE {
  std::string file;
  TlkString message;
};
// APPEND f text (a game resource), APPEND_OUTER f text (any file), APPEND_FILE f source
// (the contents of a file).
enum class AppendTarget : std::uint8_t { GameResource, OuterFile };
enum class AppendFrom : std::uint8_t { Text, File };
struct APPEND {
  std::string file;
  std::string text;
  std::vector<CopyCondition> conditions;
  SearchMode condition_mode{};
  AppendTarget target = AppendTarget::GameResource;
  AppendFrom from = AppendFrom::Text;
  bool keep_crlf = false;  // the text is appended without folding CR/LF runs
  bool no_backup = false;  // APPEND_OUTER +
};
struct APPEND_COL {
  std::string file;
  std::vector<std::string> items;
  std::vector<CopyCondition> conditions;
  SearchMode condition_mode{};
};
// Built only by the installer while it adds a kit.
struct SetColumn {
  std::string file;
  std::vector<std::string> items;
  int column = 0;
};
struct EXTEND_TOP {
  std::string script;
  std::string file;
  std::vector<TpPatch> patches;
  std::vector<std::string> tra_files{};
};
struct EXTEND_BOTTOM {
  std::string script;
  std::string file;
  std::vector<TpPatch> patches;
  std::vector<std::string> tra_files{};
};
struct AT_EXIT {
  std::string command;
};
struct AT_INTERACTIVE_EXIT {
  std::string command;
};
struct AT_UNINSTALL {
  std::string command;
};
struct AT_INTERACTIVE_UNINSTALL {
  std::string command;
};
struct ADD_KIT {
  KitDefinition kit;
};
struct ADD_MUSIC {
  std::string name;
  std::string file;
};
struct STRING_SET {
  std::string old_text;
  TlkString new_text;
};
struct FAIL {
  TlkString message;
};
struct PRINT {
  TlkString message;
};
// The condition is an older predicate (grouped by the older precedence), or else an
// expression of the later form.
struct ACTION_IF {
  TpPredicatePtr condition;
  std::vector<TpAction> then_actions;
  std::vector<TpAction> else_actions;
  TpExprPtr expression{};
};

}  // namespace tp

// Where a statement stands in its script, for the messages of its run-time errors: its
// line and the keyword that starts it.
struct StatementSource {
  int line = 0;
  std::string_view keyword;  // a static text
};

// A patch. The records of the older form come first, in the order the older grammar gives
// them.
struct TpPatch
    : std::variant<tp::SAY, tp::REPLACE, tp::REPLACE_TEXTUALLY, tp::REPLACE_BCS_BLOCK,
                   tp::WRITE_BYTE, tp::WRITE_SHORT, tp::WRITE_LONG, tp::WRITE_ASCII,
                   tp::INSERT_BYTES, tp::DELETE_BYTES, tp::DECOMPILE_AND_PATCH,
                   // The later form.
                   tp::SET, tp::SPRINT, tp::DEFINE_ARRAY, tp::DEFINE_ASSOCIATIVE_ARRAY,
                   tp::CLEAR_ARRAY, tp::CHANGE_CASE, tp::GET_STRREF, tp::READLN, tp::PATCH_IF,
                   tp::PATCH_MATCH, tp::FOR, tp::WHILE, tp::PATCH_FOR_EACH, tp::PHP_EACH,
                   tp::PRINT, tp::WARN, tp::FAIL, tp::ABORT, tp::SILENT, tp::VERBOSE,
                   tp::INNER_ACTION, tp::INNER_PATCH, tp::INNER_PATCH_FILE, tp::READ_INTEGER,
                   tp::READ_STRREF, tp::READ_ASCII, tp::WRITE_INTEGER, tp::WRITE_TEXT,
                   tp::SAY_AT, tp::RESIZE_BYTES, tp::REPLACE_EVALUATE, tp::EVALUATE_BUFFER,
                   tp::SCRIPT_CONVERSION,
                   tp::COUNT_2DA_ROWS, tp::COUNT_2DA_COLS, tp::READ_2DA_ENTRY, tp::SET_2DA_ENTRY,
                   tp::READ_2DA_ENTRIES_NOW, tp::READ_2DA_ENTRY_FORMER, tp::SET_2DA_ENTRY_LATER,
                   tp::SET_2DA_ENTRIES_NOW, tp::INSERT_2DA_ROW, tp::PRETTY_PRINT_2DA,
                   tp::LAUNCH_FUNCTION, tp::LAUNCH_MACRO, tp::INCLUDE,
                   // Resource patches.
                   tp::ADD_CRE_ITEM, tp::REMOVE_CRE_ITEM, tp::ADD_CRE_SPELL,
                   tp::REMOVE_CRE_SPELL, tp::ADD_STORE_ITEM, tp::ADD_MAP_NOTE,
                   tp::SET_BG2_PROFICIENCY> {
  using variant::variant;
  StatementSource source{};
};

// An action. The records of the older form come first, in the order the older grammar gives
// them.
struct TpAction {
  std::variant<tp::COPY, tp::COMPILE, tp::MKDIR, tp::REQUIRE_FILE, tp::FORBID_FILE, tp::APPEND,
               tp::APPEND_COL, tp::SetColumn, tp::EXTEND_TOP, tp::EXTEND_BOTTOM, tp::AT_EXIT,
               tp::AT_INTERACTIVE_EXIT, tp::AT_UNINSTALL, tp::AT_INTERACTIVE_UNINSTALL,
               tp::ADD_KIT, tp::ADD_MUSIC, tp::STRING_SET, tp::FAIL, tp::PRINT, tp::ACTION_IF,
               // The later form.
               tp::SET, tp::SPRINT, tp::DEFINE_ARRAY, tp::DEFINE_ASSOCIATIVE_ARRAY,
               tp::CLEAR_ARRAY, tp::CHANGE_CASE, tp::GET_STRREF, tp::READLN, tp::ACTION_MATCH,
               tp::OUTER_FOR, tp::OUTER_WHILE, tp::ACTION_FOR_EACH, tp::ACTION_PHP_EACH,
               tp::WARN, tp::ABORT, tp::SILENT, tp::VERBOSE, tp::INNER_PATCH, tp::DELETE,
               tp::MOVE, tp::ADD_JOURNAL, tp::STRING_SET_EVALUATE, tp::LOAD_TRA, tp::WITH_TRA,
               tp::CLEAR_EVERYTHING, tp::CLEAR_IDS_MAP, tp::INCLUDE, tp::AT_NOW,
               tp::DEFINE_ACTION_FUNCTION, tp::DEFINE_PATCH_FUNCTION, tp::DEFINE_ACTION_MACRO,
               tp::DEFINE_PATCH_MACRO, tp::LAUNCH_FUNCTION, tp::LAUNCH_MACRO>
      value;
  StatementSource source{};
};

namespace tp {
struct AUTO_TRA {
  std::string directory;
};
struct MENU_STYLE {
  std::string style;  // as written
};
}  // namespace tp

using TpFlag = std::variant<tp::AUTO_TRA, tp::MENU_STYLE>;

struct TpLanguage {
  std::string name;
  std::string directory;
  std::vector<std::string> tra_files;
};

// Components with the same group text form one choice, of which at most one member is
// installed; a false condition hides the member.
struct Subcomponent {
  TlkString group;
  TpExprPtr condition;  // null: always offered
  bool forced = false;  // FORCED_SUBCOMPONENT: no answer "No"
};
// REQUIRE_PREDICATE e text: skipped with the text unless e holds.
struct RequiredPredicate {
  TpExprPtr condition;
  TlkString message;
};
// REQUIRE_COMPONENT / FORBID_COMPONENT tp2 n text.
enum class Requirement : std::uint8_t { Installed, Absent };
struct RequiredComponent {
  Requirement requirement = Requirement::Installed;
  std::string tp2_file;
  std::int32_t component = 0;
  TlkString message;
};

struct TpComponent {
  TlkString name;
  std::vector<TpAction> actions;
  // The later form's flags.
  std::optional<std::int32_t> designated{};  // the component's number; else its position
  std::string label{};
  std::optional<Subcomponent> subcomponent{};
  std::vector<TlkString> groups{};
  std::vector<RequiredPredicate> required_predicates{};
  std::vector<RequiredComponent> required_components{};
  std::optional<TlkString> deprecated{};
  bool install_by_default = false;
};

struct TpFile {
  std::string backup;
  std::string author;
  std::vector<TpFlag> flags;
  std::vector<TpLanguage> languages;
  std::vector<TpComponent> components;
  std::vector<std::string> allow_missing;  // upper case
  // The later form's header.
  std::string support{};
  std::string version{};
  std::vector<std::string> readme{};
  bool auto_eval_strings = false;
  // The ALWAYS blocks, in order: run at the start of every component installation.
  std::vector<TpAction> always{};
  // Defined when the file is parsed, wherever they stand.
  std::vector<InlineFile> inline_files{};
  // The file uses words or signs that only the later form has.
  bool later_form = false;
};

// The number of the component at `index`: its DESIGNATED number, else its position.
inline int component_number(const TpFile& tp, std::size_t index) {
  const TpComponent& component = tp.components[index];
  return component.designated ? *component.designated : static_cast<int>(index);
}

// The position of the component numbered `number`, or none.
inline std::optional<std::size_t> component_index(const TpFile& tp, int number) {
  for (std::size_t i = 0; i < tp.components.size(); ++i)
    if (component_number(tp, i) == number) return i;
  return std::nullopt;
}

// An included file of actions (.tpa, .tph) or of patches (.tpp): no header.
struct TpActionFile {
  std::vector<TpAction> actions;
  std::vector<InlineFile> inline_files;
};
struct TpPatchFile {
  std::vector<TpPatch> patches;
  std::vector<InlineFile> inline_files;
};

}  // namespace tazel
