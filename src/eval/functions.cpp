/*
 * Keeps definitions in separate tables by kind, so an action function and a patch function may
 * share a name. Lookups return shared pointers, so a definition in use outlives its replacement or
 * clear().
 */
#include "eval/functions.h"

namespace tazel {

void FunctionTable::define(std::shared_ptr<const tp::ActionFunction> function) {
  // std::move is only a cast; the pointer is emptied inside the assignment, after its name has
  // served as the key.
  action_functions_[function->name] = std::move(function);
}
void FunctionTable::define(std::shared_ptr<const tp::PatchFunction> function) {
  // Must precede the assignment, which leaves function null. The action side of a dimorphic
  // function stays defined.
  dimorphic_functions_.erase(function->name);
  patch_functions_[function->name] = std::move(function);
}
void FunctionTable::define_dimorphic(std::shared_ptr<const tp::ActionFunction> function) {
  patch_functions_.erase(function->name);
  // Copied, not moved, because the pointer is needed again for the dimorphic table.
  action_functions_[function->name] = function;
  dimorphic_functions_[function->name] = std::move(function);
}
void FunctionTable::define(std::shared_ptr<const tp::ActionMacro> macro) {
  action_macros_[macro->name] = std::move(macro);
}
void FunctionTable::define(std::shared_ptr<const tp::PatchMacro> macro) {
  patch_macros_[macro->name] = std::move(macro);
}

std::shared_ptr<const tp::ActionFunction> FunctionTable::action_function(
    std::string_view name) const {
  return find(action_functions_, name);
}
std::shared_ptr<const tp::PatchFunction> FunctionTable::patch_function(
    std::string_view name) const {
  return find(patch_functions_, name);
}
std::shared_ptr<const tp::ActionFunction> FunctionTable::dimorphic_function(
    std::string_view name) const {
  return find(dimorphic_functions_, name);
}
std::shared_ptr<const tp::ActionMacro> FunctionTable::action_macro(std::string_view name) const {
  return find(action_macros_, name);
}
std::shared_ptr<const tp::PatchMacro> FunctionTable::patch_macro(std::string_view name) const {
  return find(patch_macros_, name);
}

void FunctionTable::clear() {
  action_functions_.clear();
  patch_functions_.clear();
  action_macros_.clear();
  patch_macros_.clear();
  dimorphic_functions_.clear();
}

}  // namespace tazel
