// What one .TP2 script keeps while it runs: the variables and arrays, the names the older
// form substitutes as %NAME%, the functions and macros, the inline files, the files read by
// INCLUDE, the tables kept by READ_2DA_ENTRIES_NOW, and which script file is running (for the
// messages of its errors).
// It lives for the whole run of the script, across its components.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/variables.h"
#include "eval/environment.h"
#include "eval/expression.h"
#include "eval/functions.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// The inline files of a run by name, letter case and the kind of slash ignored.
class InlineFiles {
 public:
  void define(const InlineFile& file);
  void replace(std::string_view name, std::string body);
  // The body of the inline file named `path`, or null.
  const std::string* find(std::string_view path) const;

 private:
  static std::string key(std::string_view name);
  std::unordered_map<std::string, std::string> bodies_;
};

// Where HANDLE_CHARSETS put the converted copies of .tra files: a later read of a source
// file (AUTO_TRA, USING, LOAD_TRA, WITH_TRA) reads its copy instead. Paths are compared as
// found on disk, whatever the letter case and the slashes they were written with.
class TranslationRedirections {
 public:
  void redirect(const std::string& source, const std::string& copy);
  // The copy to read instead of `path`, or null.
  const std::string* find(const std::string& path) const;

 private:
  static std::string key(const std::string& path);
  std::unordered_map<std::string, std::string> copies_;
};

// The rows of a 2DA table kept by READ_2DA_ENTRIES_NOW, and the changes queued for it by
// SET_2DA_ENTRY_LATER.
struct TableSnapshot {
  std::vector<std::vector<std::string>> rows;
};
struct LaterTableEntry {
  std::int64_t row = 0;
  std::int64_t column = 0;
  std::string value;
};

struct ScriptState {
  Environment environment;
  // The names ADD_KIT and ADD_MUSIC defined, which the older form substitutes as %NAME%
  // into value texts, replacement texts and the triggers and actions of dialogues it
  // decompiles; their values are the environment's.
  OlderFormVariables older_variables;
  FunctionTable functions;
  RegexpCache regexps;
  InlineFiles inline_files;
  TranslationRedirections translation_copies;
  // INCLUDE reads a file once and runs the same parse again; REINCLUDE parses anew.
  std::unordered_map<std::string, std::shared_ptr<const TpActionFile>> included_actions;
  std::unordered_map<std::string, std::shared_ptr<const TpPatchFile>> included_patches;
  std::unordered_map<std::string, TableSnapshot> tables;
  std::unordered_map<std::string, std::vector<LaterTableEntry>> later_entries;
  // The script files being run, the main one first and the innermost INCLUDE last.
  std::vector<std::string> files;
  // The script uses the later form: its errors name the script, line and statement where
  // they arose, and MKDIR creates parent folders. The older form keeps its messages and
  // its MKDIR.
  bool later_form = false;
  bool auto_eval_strings = false;
  int call_depth = 0;
  // A WARN was printed while the current component was installed.
  bool warned = false;

  const std::string& current_file() const;
  // `name` set to `value` for the later form, and substituted as %name% by the older one.
  void define_older_variable(const std::string& name, Value value);
  // `text` with the older form's variables substituted, their values the environment's.
  std::string substitute_variables(std::string_view text) const;
};

// The bytes of a file a mod names: an inline file of the run, else the file on disk.
std::string read_mod_file(const ScriptState& script, const std::string& path);
// Whether the file is there: an inline file, or a file of more than 0 bytes.
bool mod_file_exists(const ScriptState& script, const std::string& path);

}  // namespace tazel
