// What the expressions of a .TP2 run ask of the installer: the game's identity, files and
// resources, the installed mods, strings, dialogue states and IDS symbols.
#pragma once

#include <string>
#include <string_view>

#include "eval/expression.h"
#include "install/run_context.h"

namespace tazel {

class InstallerHost final : public ExpressionHost {
 public:
  explicit InstallerHost(RunContext& context) : context_(context) {}

  bool game_is(std::string_view ids) override;
  bool game_includes(std::string_view campaigns) override;
  bool engine_is(std::string_view engines) override;
  bool file_exists(std::string_view file) override;
  bool resource_exists(std::string_view resource) override;
  std::int64_t file_size(std::string_view file) override;
  bool file_contains(std::string_view file, std::string_view pattern) override;
  bool contains(std::string_view name, std::string_view pattern, ContainsIn where) override;
  bool mod_is_installed(std::string_view tp2_file, std::int64_t component) override;
  std::int64_t resolve_strref(const TlkString& text) override;
  std::int64_t state_which_says(const TlkString& text, std::string_view dialogue) override;
  std::int64_t state_which_says(std::int64_t number, std::string_view tra_file,
                                std::string_view dialogue) override;
  std::int64_t ids_of_symbol(std::string_view file, std::string_view symbol) override;
  std::string text_of(const TlkString& text) override;

 private:
  RunContext& context_;
};

// A TP2 file's name as MOD_IS_INSTALLED compares it: its last path component, upper-cased,
// without a leading "SETUP-".
std::string normalised_tp2_name(std::string_view tp2_file);

// Whether (tp2_file, component) is installed or taken out for the time being.
bool mod_installed(const std::vector<LogEntry>& log, std::string_view tp2_file,
                   std::int64_t component);

}  // namespace tazel
