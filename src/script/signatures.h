// The signatures of TRIGGER.IDS and ACTION.IDS (`value Name(T:Label*IDS,...)`), the choice of
// a line for a name and a number of arguments, and how a signature's parameters map to the
// slots of a compiled trigger or action, scope and name packed into one string included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/ids.h"

namespace tazel {

enum class ParameterType { Integer, String, Object, Point, Action };

struct Parameter {
  ParameterType type = ParameterType::Integer;
  std::string_view label;  // "Name", "Area", "Hit Points"
  std::string ids_file;    // upper-cased; empty when the parameter has none
  // Whether the string shares its slot with another (a packed scope and name), and if so
  // whether it is the scope, which is stored first.
  bool paired = false;
  bool scope = false;
  // The string slot (0 or 1) a string parameter goes to; -1 for other types.
  int string_slot = -1;
};

enum class ScriptRecordKind { Trigger, Action };

struct Signature {
  std::int32_t value = 0;
  std::string_view name;  // the text before "("
  std::string_view text;  // the whole signature, for messages
  std::vector<Parameter> parameters;
  // Whether the function stores a scope and a name in one string.
  bool packed = false;
  // How many slots of each kind its parameters fill (strings after packing).
  int integers = 0;
  int strings = 0;
  int objects = 0;
  bool point = false;
  // Why the signature cannot be compiled (too many parameters of a type), or empty.
  std::string unusable;
};

// The scopes of packed variables ("GLOBAL", "LOCALS", "MYAREA", an area) have this many
// characters, which the game reads off the front of the stored string.
inline constexpr std::size_t k_scope_length = 6;

// Whether the function of this name stores scope and name packed into one string (the one
// place this knowledge is written; letter case ignored).
bool packs_variables(ScriptRecordKind kind, std::string_view name);

// Reads "Name(T:Label*IDS,...)"; nothing when the text is not a signature (no parameter
// list, a parameter of an unknown type).
std::optional<Signature> parse_signature(ScriptRecordKind kind, std::int32_t value,
                                         std::string_view text);

// Every signature of TRIGGER.IDS or ACTION.IDS, by name and by value.
class SignatureTable {
 public:
  SignatureTable(ScriptRecordKind kind, const IdsFile& file);

  ScriptRecordKind kind() const { return kind_; }
  const IdsFile& file() const { return file_; }

  // The line the compiler uses for `name` with `arguments` arguments: the last line with
  // that name and as many parameters; else the last with more (the missing arguments then
  // take their defaults). Nullptr when the name is unknown (`known_name` false) or every line
  // of it has fewer parameters.
  const Signature* choose(std::string_view name, std::size_t arguments) const;
  bool known_name(std::string_view name) const;

  // The signatures that print a record of this id: those whose name leads the compiler back
  // to a line of this id, in IDS order, each once.
  std::vector<const Signature*> candidates(std::int64_t id) const;

 private:
  ScriptRecordKind kind_;
  const IdsFile& file_;
  std::vector<Signature> signatures_;   // in file order
  std::vector<int> signature_of_line_;  // -1 for a line that is no signature
  std::unordered_map<std::string_view, std::vector<std::uint32_t>, UpperCaseHash, UpperCaseEqual>
      by_name_;
};

}  // namespace tazel
