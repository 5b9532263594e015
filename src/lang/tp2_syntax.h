// The record the parser builds from one .TP2 installer script: header, languages, and the
// components with their actions, patches, copy conditions and ACTION_IF predicates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "game/dialogue.h"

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
struct REPLACE_TEXTUALLY {
  std::string search;
  std::string replacement;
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
struct PatchList;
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

using TpPatch = std::variant<tp::SAY, tp::REPLACE, tp::REPLACE_TEXTUALLY, tp::REPLACE_BCS_BLOCK,
                             tp::WRITE_BYTE, tp::WRITE_SHORT, tp::WRITE_LONG, tp::WRITE_ASCII,
                             tp::INSERT_BYTES, tp::DELETE_BYTES, tp::DECOMPILE_AND_PATCH>;

namespace tp {
struct PatchList {
  std::vector<TpPatch> patches;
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

struct COPY {
  bool from_game = false;  // COPY_EXISTING
  std::vector<std::pair<std::string, std::string>> files;  // (source, destination)
  std::vector<TpPatch> patches;
  std::vector<CopyCondition> conditions;
};
struct COMPILE {
  std::vector<std::string> d_files;
  std::vector<std::string> tra_files;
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
struct APPEND {
  std::string file;
  std::string text;
  std::vector<CopyCondition> conditions;
};
struct APPEND_COL {
  std::string file;
  std::vector<std::string> items;
  std::vector<CopyCondition> conditions;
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
};
struct EXTEND_BOTTOM {
  std::string script;
  std::string file;
  std::vector<TpPatch> patches;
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
struct ACTION_IF {
  TpPredicatePtr condition;
  std::vector<TpAction> then_actions;
  std::vector<TpAction> else_actions;
};

}  // namespace tp

struct TpAction {
  std::variant<tp::COPY, tp::COMPILE, tp::MKDIR, tp::REQUIRE_FILE, tp::FORBID_FILE, tp::APPEND,
               tp::APPEND_COL, tp::SetColumn, tp::EXTEND_TOP, tp::EXTEND_BOTTOM, tp::AT_EXIT,
               tp::AT_INTERACTIVE_EXIT, tp::AT_UNINSTALL, tp::AT_INTERACTIVE_UNINSTALL,
               tp::ADD_KIT, tp::ADD_MUSIC, tp::STRING_SET, tp::FAIL, tp::PRINT, tp::ACTION_IF>
      value;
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

struct TpComponent {
  TlkString name;
  std::vector<TpAction> actions;
};

struct TpFile {
  std::string backup;
  std::string author;
  std::vector<TpFlag> flags;
  std::vector<TpLanguage> languages;
  std::vector<TpComponent> components;
  std::vector<std::string> allow_missing;  // upper case
};

}  // namespace tazel
