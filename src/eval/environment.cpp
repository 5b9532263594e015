/*
 * Keeps variables and arrays in a stack of layers, one for the run and one for each open scope.
 * Reads search from the innermost layer outwards and stop at the first that knows the name; writes
 * touch the innermost alone. An array is a list of keys, with each element held as an ordinary
 * variable named by element_name. Pointers and references handed out point into the layers, so use
 * them before the next change.
 */
#include "eval/environment.h"

namespace tazel {

// Array m with the key {sword2, itm} gives m_sword2_itm; an empty key gives the array's own name.
std::string element_name(std::string_view array, const ArrayKey& key) {
  std::string name(array);
  for (const std::string& part : key) {
    name += '_';
    name += part;
  }
  return name;
}

Environment::Environment() {
  reset();
}

void Environment::reset() {
  layers_.clear();
  // One layer must always exist, since writes go to layers_.back().
  layers_.emplace_back();
  set_builtins();
}

void Environment::set_builtins() {
  // The shift is done in 64 bits, so BIT31 is 2147483648 and not negative.
  for (int bit = 0; bit < 32; ++bit)
    set("BIT" + std::to_string(bit), Value(std::int64_t{1} << bit));
  set("TAB", Value(std::string("\t")));
  set("LNL", Value(std::string("\n")));
  set("MNL", Value(std::string("\r")));
  set("WNL", Value(std::string("\r\n")));
}

const Value* Environment::find(std::string_view name) const {
  for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
    auto found = layer->variables.find(name);
    if (found == layer->variables.end()) continue;
    // An empty optional ends the search: the name was unset in this layer, whatever the layers
    // below hold.
    return found->second ? &*found->second : nullptr;
  }
  return nullptr;
}

void Environment::set(std::string_view name, Value value) {
  auto& variables = layers_.back().variables;
  auto found = variables.find(name);
  if (found != variables.end())
    found->second = std::move(value);
  else
    variables.emplace(std::string(name), std::move(value));
}

// The bottom layer can simply drop the name. In a scope, erasing would let the caller's value show
// through, so an empty optional is left in its place.
void Environment::unset(std::string_view name) {
  auto& variables = layers_.back().variables;
  if (layers_.size() == 1) {
    auto found = variables.find(name);
    if (found != variables.end()) variables.erase(found);
    return;
  }
  set(name, Value());
  variables.find(name)->second.reset();
}

const Environment::Keys* Environment::find_keys(std::string_view array) const {
  for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
    auto found = layer->arrays.find(array);
    if (found == layer->arrays.end()) continue;
    return found->second ? &*found->second : nullptr;
  }
  return nullptr;
}

Environment::Keys& Environment::own_keys(std::string_view array) {
  auto& arrays = layers_.back().arrays;
  auto found = arrays.find(array);
  if (found == arrays.end()) {
    const Keys* below = find_keys(array);
    // The whole list is copied so that keys added in a scope follow the caller's and vanish with
    // the layer.
    found = arrays.emplace(std::string(array), below ? *below : Keys{}).first;
  } else if (!found->second) {
    // The array was cleared in this scope, so it starts afresh without the caller's keys.
    found->second.emplace();
  }
  return *found->second;
}

void Environment::set_element(std::string_view array, const ArrayKey& key, Value value) {
  std::string name = element_name(array, key);
  const Keys* current = find_keys(array);
  // Setting an element whose key is already visible writes only the variable and does not copy the
  // caller's list.
  if (!current || !current->present.contains(name)) {
    Keys& keys = own_keys(array);
    keys.order.push_back(key);
    keys.present.insert(name);
  }
  set(name, std::move(value));
}

const std::vector<ArrayKey>& Environment::keys(std::string_view array) const {
  static const std::vector<ArrayKey> none;
  const Keys* keys = find_keys(array);
  return keys ? keys->order : none;
}

void Environment::clear_array(std::string_view array) {
  const Keys* keys = find_keys(array);
  if (!keys) return;
  for (const ArrayKey& key : std::vector<ArrayKey>(keys->order)) unset(element_name(array, key));
  auto& arrays = layers_.back().arrays;
  if (layers_.size() == 1) {
    arrays.erase(arrays.find(array));
  } else {
    // Makes sure this layer has an entry, which is then emptied to hide the caller's array.
    own_keys(array);
    arrays.find(array)->second.reset();
  }
}

ArrayContents Environment::array_contents(std::string_view array) const {
  ArrayContents contents;
  for (const ArrayKey& key : keys(array)) {
    const Value* value = find(element_name(array, key));
    // An element unset on its own keeps its key in the list and is carried as a default Value.
    contents.elements.emplace_back(key, value ? *value : Value());
  }
  return contents;
}

void Environment::replace_array(std::string_view array, const ArrayContents& contents) {
  clear_array(array);
  for (const auto& [key, value] : contents.elements) set_element(array, key, value);
}

Environment::Scope::Scope(Environment& environment) : environment_(environment) {
  environment_.layers_.emplace_back();
}

Environment::Scope::~Scope() {
  environment_.layers_.pop_back();
}

}  // namespace tazel
