/*
 * Holds the lookups a running script makes by name: inline files, redirected translation files,
 * the current script file and the older form's variables. Both file maps store and search under a
 * normalized key, so each access has to go through key(). The two free functions at the end put
 * inline files ahead of the disk.
 */
#include "install/script_state.h"

#include <filesystem>

#include "base/bytes.h"
#include "base/files.h"
#include "base/paths.h"

namespace tazel {

// MyMod\a.tra becomes MYMOD/A.TRA; the disk is not consulted, so ./a.tra and a.tra stay different
// names.
std::string InlineFiles::key(std::string_view name) {
  return to_upper(replace_all(name, '\\', '/'));
}

void InlineFiles::define(const InlineFile& file) {
  bodies_[key(file.name)] = file.body;
}

void InlineFiles::replace(std::string_view name, std::string body) {
  bodies_[key(name)] = std::move(body);
}

const std::string* InlineFiles::find(std::string_view path) const {
  if (bodies_.empty()) return nullptr;
  auto found = bodies_.find(key(path));
  return found == bodies_.end() ? nullptr : &found->second;
}

// The path is resolved before it is upper-cased, since resolving needs the spelling as given.
std::string TranslationRedirections::key(const std::string& path) {
  return to_upper(std::filesystem::path(resolve_path(path)).lexically_normal().generic_string());
}

void TranslationRedirections::redirect(const std::string& source, const std::string& copy) {
  copies_[key(source)] = copy;
}

const std::string* TranslationRedirections::find(const std::string& path) const {
  if (copies_.empty()) return nullptr;
  auto found = copies_.find(key(path));
  return found == copies_.end() ? nullptr : &found->second;
}

const std::string& ScriptState::current_file() const {
  // Static, so the returned reference stays valid when no file is running.
  static const std::string none;
  return files.empty() ? none : files.back();
}

void ScriptState::define_older_variable(const std::string& name, Value value) {
  environment.set(name, std::move(value));
  older_variables.define(name);
}

std::string ScriptState::substitute_variables(std::string_view text) const {
  return older_variables.substitute(
      text, [this](const std::string& name) -> std::optional<std::string> {
        const Value* value = environment.find(name);
        if (value == nullptr) return std::nullopt;
        return value->text();
      });
}

std::string read_mod_file(const ScriptState& script, const std::string& path) {
  if (const std::string* body = script.inline_files.find(path)) return *body;
  return load_file(path);
}

bool mod_file_exists(const ScriptState& script, const std::string& path) {
  // An inline file counts even when its body is empty, unlike a file on disk.
  return script.inline_files.find(path) != nullptr || file_size(path) > 0;
}

}  // namespace tazel
