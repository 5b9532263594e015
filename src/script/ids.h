// One .IDS file of a game: numbered symbols (EA.IDS, OBJECT.IDS, ...) or, in TRIGGER.IDS and
// ACTION.IDS, numbered signatures; indexed by symbol (letter case ignored) and by value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tazel {

struct IdsLine {
  std::int32_t value = 0;
  // The symbol, or in TRIGGER.IDS and ACTION.IDS the signature (which may hold spaces).
  std::string_view text;
  int line_number = 0;  // in the file, from 1
};

// Hashes and compares texts as the program's upper-casing makes them, so that an index can
// be asked with a word in any letter case without building its upper-cased copy.
struct UpperCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const;
};
struct UpperCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

class IdsFile {
 public:
  // Reads the text of NAME.IDS. Lines are split at LF, a CR dropped, blanks trimmed; empty
  // lines and lines starting with "#" are skipped, as is a first line starting with "I"
  // (the "IDS V1.0" header) and any line of one token (a count). The rest is a value
  // (decimal or 0x hexadecimal, taken as signed 32 bits) and, after the first blank, the
  // line's text. A line whose first token is not a number is skipped and noted in
  // `skipped`.
  IdsFile(std::string name, std::string text);
  IdsFile(const IdsFile&) = delete;
  IdsFile& operator=(const IdsFile&) = delete;

  // The file name without extension, upper-cased: "EA".
  const std::string& name() const { return name_; }
  const std::vector<IdsLine>& lines() const { return lines_; }
  // The line numbers of the lines skipped for not starting with a number.
  const std::vector<int>& skipped() const { return skipped_; }

  // The value of a symbol, letter case ignored: the first line with it wins.
  std::optional<std::int32_t> value_of(std::string_view symbol) const;
  // The indexes into lines() of every line with this value, in file order.
  std::span<const std::uint32_t> lines_with(std::int64_t value) const;

 private:
  std::string name_;
  std::string text_;  // the lines' texts are views into it
  std::vector<IdsLine> lines_;
  std::vector<int> skipped_;
  std::unordered_map<std::string_view, std::int32_t, UpperCaseHash, UpperCaseEqual> by_symbol_;
  // (value, line index), sorted by value and then by line.
  std::vector<std::pair<std::int32_t, std::uint32_t>> by_value_;
  std::vector<std::uint32_t> line_order_;  // the line indexes of by_value_, in its order
};

}  // namespace tazel
