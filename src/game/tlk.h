// String tables (dialog.tlk, dialogf.tlk): the TLK file format, loading and saving, the
// display form of a strref, and the lookup of an existing string through a text index.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/mapped_file.h"
#include "base/output.h"

namespace tazel {

// The text of an entry: a view into the bytes of the file it was loaded from, which all the
// entries of that file share (so loading allocates once, not once per string), or a text of
// its own. Either way the bytes never change, so copies share them safely.
class TlkText {
 public:
  TlkText() = default;
  TlkText(std::string text);
  TlkText(const char* text) : TlkText(std::string(text)) {}
  // The `size` bytes at `offset` of `pool`.
  TlkText(std::shared_ptr<const std::string> pool, std::size_t offset, std::size_t size)
      : view_(pool->data() + offset, size), pool_(std::move(pool)) {}
  // Bytes that `owner` keeps alive.
  TlkText(std::shared_ptr<const void> owner, std::string_view bytes)
      : view_(bytes), pool_(std::move(owner)) {}

  std::string_view view() const { return view_; }
  operator std::string_view() const { return view_; }
  std::string str() const { return std::string(view_); }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }

  friend bool operator==(const TlkText& a, const TlkText& b) { return a.view_ == b.view_; }
  friend bool operator==(const TlkText& a, std::string_view b) { return a.view_ == b; }
  friend bool operator==(const TlkText& a, const std::string& b) { return a.view_ == b; }

 private:
  std::string_view view_;
  std::shared_ptr<const void> pool_;
};

// One entry as the table hands it out: a copy, whose text shares the table's bytes.
struct TlkEntry {
  std::uint16_t flags = 0;
  std::string sound;  // at most 8 bytes; empty for none
  std::int32_t volume = 0;
  std::int32_t pitch = 0;
  TlkText text;
};

// A string table. Entries loaded from a file are read in place from its bytes, which the
// table keeps (26 bytes an entry, nothing more); entries appended or replaced later are
// records of their own, with their texts in one growing pool. Entry i is strref i.
class Tlk {
 public:
  Tlk() = default;
  Tlk(std::initializer_list<TlkEntry> entries);

  std::size_t size() const { return loaded_ + added_.size(); }
  bool empty() const { return size() == 0; }
  // Entry `i` (below size()) as a copy.
  const TlkEntry operator[](std::size_t i) const;
  // The text and sound of entry `i`, valid until the table changes.
  std::string_view text(std::size_t i) const;
  // The size of text(i), read without finding the text.
  std::size_t text_size(std::size_t i) const;
  std::string_view sound(std::size_t i) const;

  void push_back(const TlkEntry& entry);
  void push_back(std::uint16_t flags, std::string_view sound, std::int32_t volume,
                 std::int32_t pitch, std::string_view text);
  // Replaces entry `i` (below size()).
  void set(std::size_t i, const TlkEntry& entry);
  // Room for `count` entries in all, so that appending them moves nothing.
  void reserve(std::size_t count);

 private:
  friend Tlk load_tlk_bytes(const std::string& name, std::shared_ptr<const void> owner,
                            std::string_view bytes);
  friend class TlkWriter;

  // An entry of its own. A sound of up to 8 bytes is kept here; a longer one (a literal
  // text may name one) lies in the pool just before the text, which is the `text_length`
  // bytes after it at `offset` of chunk `chunk`.
  struct Record {
    std::uint16_t flags = 0;
    char sound[8] = {};
    std::int32_t volume = 0;
    std::int32_t pitch = 0;
    std::uint32_t sound_length = 0;
    std::uint32_t chunk = 0;
    std::uint32_t offset = 0;
    std::uint32_t text_length = 0;
  };
  Record record_of(std::uint16_t flags, std::string_view sound, std::int32_t volume,
                   std::int32_t pitch, std::string_view text);
  TlkEntry entry_of(const Record& record) const;
  std::string_view record_text(const Record& record) const;
  std::string_view record_sound(const Record& record) const;
  // The bytes before the text in the pool: a sound too long for the record.
  static std::size_t pooled_sound_length(const Record& record);
  const Record* own_record(std::size_t i) const;
  const char* file_record(std::size_t i) const;
  std::string_view file_text(std::size_t i) const;

  // The loaded file's bytes and what keeps them; entries [0, loaded_) are its records,
  // unless replaced.
  std::shared_ptr<const void> file_owner_;
  std::string_view file_;
  std::size_t loaded_ = 0;
  std::int64_t data_offset_ = 0;
  // Loaded entries whose text lies outside the file, in order: they read as empty.
  std::vector<std::uint32_t> broken_;
  // Whether the file's records and texts are exactly what saving the loaded entries writes:
  // texts one after another in entry order, sounds padded with NULs. Then a save copies
  // them as they are.
  bool as_saved_ = false;
  std::size_t loaded_text_bytes_ = 0;
  // Entries from loaded_ on, and loaded entries replaced since.
  std::vector<Record> added_;
  std::unordered_map<std::uint32_t, Record> replaced_;
  // The texts of the records of their own. A chunk never grows past its capacity, so the
  // texts handed out stay where they are.
  std::vector<std::shared_ptr<std::string>> chunks_;
};

// The literal text of a source file that is to become, or to be found as, an entry: its male
// text and sound, and its female ones, which a text written once shares with the male ones
// instead of holding a copy. The four are kept together in one allocation that never
// changes and that copies share, so a copy costs a reference count.
class LocalString {
 public:
  LocalString() = default;
  // A text written once: its female text and sound are the male ones.
  LocalString(std::string_view text, std::string_view sound);
  LocalString(std::string_view male_text, std::string_view male_sound, std::string_view female_text,
              std::string_view female_sound);

  std::string_view male_text() const { return field(0); }
  std::string_view male_sound() const { return field(1); }
  std::string_view female_text() const { return field(own_female() ? 2 : 0); }
  std::string_view female_sound() const { return field(own_female() ? 3 : 1); }

  friend bool operator==(const LocalString& a, const LocalString& b);

 private:
  friend class LocalStringPool;
  // The four lengths, then the bytes of the fields in order; a female text and sound the
  // same as the male ones are not stored and have the length k_same.
  static constexpr std::uint32_t k_same = 0xFFFFFFFF;
  static constexpr std::size_t k_lengths = 4 * sizeof(std::uint32_t);
  std::uint32_t length(int i) const;
  bool own_female() const { return texts_ && length(2) != k_same; }
  std::string_view field(int i) const;
  void store(std::string_view fields[4], int count);
  // How many of the four fields a text stores (0 for the empty text, 2 for one written
  // once), and the bytes it takes.
  static int stored_fields(std::string_view fields[4]);
  static std::size_t stored_size(const std::string_view fields[4], int count);
  // Writes the lengths and bytes of the fields to `at`.
  static void write_fields(char* at, const std::string_view fields[4], int count);

  std::shared_ptr<const char[]> texts_;  // null for the empty text
};

// Makes LocalStrings that share a few large blocks instead of one allocation each, for the
// many texts of one file: a block lives as long as any text made in it.
class LocalStringPool {
 public:
  LocalString make(std::string_view text, std::string_view sound);
  LocalString make(std::string_view male_text, std::string_view male_sound,
                   std::string_view female_text, std::string_view female_sound);

 private:
  static constexpr std::size_t k_block_size = 1 << 16;
  LocalString make(std::string_view fields[4]);

  std::shared_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

// Hashes all four fields, for sets and maps of distinct literal texts.
struct LocalStringHash {
  std::size_t operator()(const LocalString& local) const;
};

// The strrefs of a table by main text: one hash probe finds the entries indexed under the
// text's hash, which are then walked from the highest strref down. Built when a table is
// looked up more than a few times (the first lookups walk the table comparing text sizes
// first; catch_up, which find_string and strrefs_with_text call, builds it) and extended by
// the entries
// appended since, never rebuilt for them. An entry whose text changes is moved under its new
// text's hash (`update`), so the index stays right; the moved entries are kept apart,
// ordered, and merged into the walk.
class TlkTextIndex {
 public:
  TlkTextIndex() = default;
  explicit TlkTextIndex(const Tlk& table) { rebuild(table); }
  void rebuild(const Tlk& table);
  // Indexes the entries of `table` not indexed yet: all of them the first time.
  void catch_up(const Tlk& table) const;
  // Whether the next lookup should go through the table by text size instead, not built
  // yet: the first few lookups of a table do, so that a run that looks up a handful of
  // texts (--strapp) never hashes every text of the table.
  bool scans_next_lookup() const;
  // Indexes entry `strref` under `text`, its text from now on, instead of its old one.
  void update(std::int32_t strref, std::string_view text);

  // The highest strref indexed under the hash of `text` that `accept` takes, if any. The
  // caller's `accept` compares the entry itself, so hash collisions are weeded out there.
  template <typename Accept>
  std::optional<std::int32_t> find_highest(std::string_view text, Accept&& accept) const {
    std::optional<std::int32_t> found;
    walk(text, [&](std::int32_t strref) {
      if (accept(strref)) found = strref;
      return found.has_value();
    });
    return found;
  }

  // Calls `visit` with every strref indexed under the hash of `text`, highest first, until
  // it returns true.
  template <typename Visit>
  void walk(std::string_view text, Visit&& visit) const {
    const std::uint32_t hash = hash_of(text);
    std::int32_t built = next_built(head_of(hash));
    const MovedSet* moved = moved_under(hash);
    auto next_moved = moved ? moved->begin() : MovedSet::const_iterator{};
    for (;;) {
      const bool has_moved = moved && next_moved != moved->end();
      if (built < 0 && !has_moved) return;
      std::int32_t strref;
      if (has_moved && *next_moved > built) {
        strref = *next_moved++;
      } else {
        strref = built;
        built = next_built(next_[built]);
      }
      if (visit(strref)) return;
    }
  }

 private:
  // Eight bytes: the hash, whose low bits also place the slot, and the highest strref with
  // it (-1 marks an empty slot).
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t head = -1;
  };
  using MovedSet = std::set<std::int32_t, std::greater<>>;
  static std::uint32_t hash_of(std::string_view text);
  std::int32_t head_of(std::uint32_t hash) const;
  void insert(std::int32_t strref, std::uint32_t hash) const;
  void make_room(std::size_t hashes) const;
  const MovedSet* moved_under(std::uint32_t hash) const;
  // `strref`, or the first lower one on its chain, skipping entries moved since the build.
  std::int32_t next_built(std::int32_t strref) const {
    while (strref >= 0 && !moved_.empty() && moved_.count(strref) != 0) strref = next_[strref];
    return strref;
  }

  mutable std::vector<Slot> slots_;         // open addressing, size a power of two
  mutable std::size_t used_ = 0;            // slots holding a hash
  mutable std::vector<std::int32_t> next_;  // next lower strref with the same hash, or -1
  mutable std::size_t indexed_ = 0;         // entries [0, indexed_) are in the index
  mutable int scanned_lookups_ = 0;
  // A scan reads 4 bytes an entry where building the index hashes every text: a few scans
  // cost less than the build.
  static constexpr int k_scanned_lookups = 8;
  // Entries updated since they were indexed: each one's current hash, and the entries by hash.
  std::unordered_map<std::int32_t, std::uint32_t> moved_;
  std::unordered_map<std::uint32_t, MovedSet> moved_by_hash_;
};

// Parses a TLK file, timed under "unmarshal TLK"; `name` is used only in messages. The
// entries keep sharing the bytes of the file.
Tlk load_tlk(const std::string& name, std::string bytes);
// The same from a file mapped into memory, which the table keeps.
Tlk load_tlk(const std::string& name, std::shared_ptr<const MappedFile> file);
// The same from bytes that `owner` keeps alive.
Tlk load_tlk_bytes(const std::string& name, std::shared_ptr<const void> owner,
                   std::string_view bytes);

// The bytes of a TLK file holding `table`.
std::string tlk_bytes(const Tlk& table);

// Writes `table` to `out` (opened by the caller in binary mode), closes it and prints the
// created line. A table that would be larger than a file can be to be loaded is not written:
// the ERROR line says so and a Failure passes on, `out` left unclosed.
void save_tlk(const std::string& name, const Tlk& table, OutputChannel& out);

// ~text~, with " [SOUND]" when the entry has a sound; "<Invalid Strref N>" outside the table.
std::string describe_strref(const Tlk& table, long long strref);
// Empty without a female table, else describe_strref on it.
std::string describe_female(const Tlk* female, long long strref);

// The highest strref whose entries still hold this string (text and sound, in both tables
// when a female table is given); nothing when none does.
std::optional<std::int32_t> find_string(const LocalString& local, const Tlk& main,
                                        const Tlk* female, const TlkTextIndex& index);

// Every strref whose main text is exactly `text`, lowest first, found through the index.
std::vector<std::int32_t> strrefs_with_text(std::string_view text, const Tlk& table,
                                            const TlkTextIndex& index);

struct EntryPair {
  TlkEntry main;
  TlkEntry female;
};

// The flags of the entries made for a literal text.
inline constexpr std::uint16_t k_new_string_flags = 7;

// The new (main, female) entries for a literal text: flags 7, volume and pitch 0.
EntryPair entries_of_local(const LocalString& local);

}  // namespace tazel
