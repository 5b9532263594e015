// The variables and arrays of one .TP2 run, with the scopes of function calls: a call runs
// on an overlay of its caller's table, so it reads the caller's variables and its writes
// vanish when it returns.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "eval/value.h"

namespace tazel {

// The parts of an array element's key: $a(k1 k2) has the key {k1, k2}.
using ArrayKey = std::vector<std::string>;

// The variable that holds element `key` of `array`: a_k1_k2.
std::string element_name(std::string_view array, const ArrayKey& key);

// An array's keys and their values, as RET_ARRAY carries them out of a function.
struct ArrayContents {
  std::vector<std::pair<ArrayKey, Value>> elements;
};

class Environment {
 public:
  // An environment holding the built-in variables only (BIT0-BIT31, TAB, LNL, MNL, WNL).
  Environment();

  // The value of a variable; null when it is not set.
  const Value* find(std::string_view name) const;
  bool is_set(std::string_view name) const { return find(name) != nullptr; }
  void set(std::string_view name, Value value);
  void unset(std::string_view name);

  // Sets the element and adds its key to the array's keys unless they hold it already.
  void set_element(std::string_view array, const ArrayKey& key, Value value);
  // The array's keys in the order they were first set; empty for an unknown array.
  const std::vector<ArrayKey>& keys(std::string_view array) const;
  // Forgets the array's keys and unsets its elements.
  void clear_array(std::string_view array);
  ArrayContents array_contents(std::string_view array) const;
  // The array becomes exactly `contents`.
  void replace_array(std::string_view array, const ArrayContents& contents);

  // The number of open function scopes.
  std::size_t depth() const { return layers_.size() - 1; }

  // Back to the built-in variables alone, every scope closed.
  void reset();

  // A function's scope: the variables set while it is open are its own, and vanish when it
  // closes; reading falls through to the caller's.
  class Scope {
   public:
    explicit Scope(Environment& environment);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Environment& environment_;
  };

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  template <typename T>
  using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

  struct Keys {
    std::vector<ArrayKey> order;
    std::unordered_set<std::string, TextHash, std::equal_to<>> present;  // element names
  };
  // A scope's own variables and arrays; an empty optional hides the one below.
  struct Layer {
    TextMap<std::optional<Value>> variables;
    TextMap<std::optional<Keys>> arrays;
  };

  const Keys* find_keys(std::string_view array) const;
  // The keys of the array in the innermost scope, copied there from below first.
  Keys& own_keys(std::string_view array);
  void set_builtins();

  std::vector<Layer> layers_;
};

}  // namespace tazel
