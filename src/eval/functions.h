// The functions and macros a .TP2 run defines (DEFINE_ACTION_FUNCTION and its kin): global
// for the run, a later definition of a name replacing the earlier one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lang/tp2_syntax.h"

namespace tazel {

class FunctionTable {
 public:
  void define(std::shared_ptr<const tp::ActionFunction> function);
  void define(std::shared_ptr<const tp::PatchFunction> function);
  void define(std::shared_ptr<const tp::ActionMacro> macro);
  void define(std::shared_ptr<const tp::PatchMacro> macro);
  // DEFINE_DIMORPHIC_FUNCTION: an action function that patches may call too; it replaces a
  // patch function of its name, and a later patch function replaces it as a patch.
  void define_dimorphic(std::shared_ptr<const tp::ActionFunction> function);

  // The definition of a name; null when there is none.
  std::shared_ptr<const tp::ActionFunction> action_function(std::string_view name) const;
  std::shared_ptr<const tp::PatchFunction> patch_function(std::string_view name) const;
  std::shared_ptr<const tp::ActionMacro> action_macro(std::string_view name) const;
  std::shared_ptr<const tp::PatchMacro> patch_macro(std::string_view name) const;
  // The dimorphic function a patch may call by this name; null when there is none.
  std::shared_ptr<const tp::ActionFunction> dimorphic_function(std::string_view name) const;

  // Forgets every definition (CLEAR_EVERYTHING).
  void clear();

 private:
  template <typename T>
  using ByName = std::unordered_map<std::string, std::shared_ptr<const T>>;
  template <typename T>
  static std::shared_ptr<const T> find(const ByName<T>& table, std::string_view name) {
    auto found = table.find(std::string(name));
    return found == table.end() ? nullptr : found->second;
  }

  ByName<tp::ActionFunction> action_functions_;
  ByName<tp::PatchFunction> patch_functions_;
  ByName<tp::ActionMacro> action_macros_;
  ByName<tp::PatchMacro> patch_macros_;
  ByName<tp::ActionFunction> dimorphic_functions_;
};

}  // namespace tazel
