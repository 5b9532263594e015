// String tables (dialog.tlk, dialogf.tlk): the TLK file format, loading and saving, the
// display form of a strref, and the lookup of an existing string through a text index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/output.h"

namespace tazel {

struct TlkEntry {
  std::uint16_t flags = 0;
  std::string sound;  // at most 8 bytes; empty for none
  std::int32_t volume = 0;
  std::int32_t pitch = 0;
  std::string text;
};

using Tlk = std::vector<TlkEntry>;

// The literal text of a source file that is to become, or to be found as, an entry.
struct LocalString {
  std::string male_text;
  std::string male_sound;
  std::string female_text;
  std::string female_sound;
};

// Strrefs by main text, each list in increasing strref order.
class TlkTextIndex {
 public:
  TlkTextIndex() = default;
  explicit TlkTextIndex(const Tlk& table) { rebuild(table); }
  void rebuild(const Tlk& table);
  // The strrefs whose text was `text` when the index was built, lowest first.
  const std::vector<std::int32_t>* candidates(const std::string& text) const;

 private:
  std::unordered_map<std::string, std::vector<std::int32_t>> by_text_;
};

// Parses a TLK file, timed under "unmarshal TLK"; `name` is used only in messages.
Tlk load_tlk(const std::string& name, std::string_view bytes);

// The bytes of a TLK file holding `table`.
std::string tlk_bytes(const Tlk& table);

// Writes `table` to `out` (opened by the caller in binary mode), closes it and prints the
// created line.
void save_tlk(const std::string& name, const Tlk& table, OutputChannel& out);

// ~text~, with " [SOUND]" when the entry has a sound; "<Invalid Strref N>" outside the table.
std::string describe_strref(const Tlk& table, long long strref);
// Empty without a female table, else describe_strref on it.
std::string describe_female(const Tlk* female, long long strref);

// The highest strref whose entries still hold this string (text and sound, in both tables
// when a female table is given); nothing when none does.
std::optional<std::int32_t> find_string(const LocalString& local, const Tlk& main,
                                        const Tlk* female, const TlkTextIndex& index);

struct EntryPair {
  TlkEntry main;
  TlkEntry female;
};

// The new (main, female) entries for a literal text: flags 7, volume and pitch 0.
EntryPair entries_of_local(const LocalString& local);

inline Tlk empty_tlk() { return {}; }

}  // namespace tazel
