#include "game/tlk.h"

#include <algorithm>

#include "base/binary.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/timers.h"

namespace tazel {
namespace {

constexpr std::string_view k_signature{"TLK V1  ", 8};

struct TlkHeader {
  static constexpr std::size_t size = 18;
  static constexpr std::size_t count_field = 10;
  static constexpr std::size_t data_offset_field = 14;
};

// One 26-byte entry of the entry table, in file order.
struct TlkRecord {
  static constexpr std::size_t size = 26;
  static constexpr std::size_t flags = 0;
  static constexpr std::size_t sound = 2;
  static constexpr std::size_t sound_size = 8;
  static constexpr std::size_t volume = 10;
  static constexpr std::size_t pitch = 14;
  static constexpr std::size_t text_offset = 18;
  static constexpr std::size_t text_length = 22;
};

TlkEntry read_entry(const std::string& name, const std::shared_ptr<const std::string>& file,
                    std::int32_t i, std::int64_t data_offset) {
  std::string_view bytes = *file;
  std::size_t at = TlkHeader::size + static_cast<std::size_t>(i) * TlkRecord::size;
  TlkEntry entry;
  entry.flags = read_uint16(bytes, at + TlkRecord::flags);
  entry.sound = read_fixed_text(bytes, at + TlkRecord::sound, TlkRecord::sound_size);
  entry.volume = read_int32(bytes, at + TlkRecord::volume);
  entry.pitch = read_int32(bytes, at + TlkRecord::pitch);
  std::int32_t offset = read_int32(bytes, at + TlkRecord::text_offset);
  std::int32_t length = read_int32(bytes, at + TlkRecord::text_length);
  if (length == 0) return entry;
  if (!fits(data_offset + offset, length, bytes.size())) {
    log_or_print("[%s] error with string entry %d: %d + %d %d %d\n", name, i, data_offset, offset,
                 length, bytes.size());
    return entry;
  }
  entry.text = TlkText(file, data_offset + offset, length);
  return entry;
}

Tlk read_entries(const std::string& name, const std::shared_ptr<const std::string>& file) {
  std::string_view bytes = *file;
  if (bytes.size() < TlkHeader::size)
    throw Failure("TLK header ends after " + std::to_string(bytes.size()) + " bytes");
  std::int32_t count = read_int32(bytes, TlkHeader::count_field);
  std::int32_t data_offset = read_int32(bytes, TlkHeader::data_offset_field);
  if (count < 0) throw Failure("TLK entry count " + std::to_string(count) + " is negative");
  if (!fits(TlkHeader::size, std::int64_t{count} * TlkRecord::size, bytes.size()))
    throw Failure("TLK entry table of " + std::to_string(count) + " entries does not fit in " +
                  std::to_string(bytes.size()) + " bytes");
  Tlk table;
  table.reserve(count);
  for (std::int32_t i = 0; i < count; ++i) table.push_back(read_entry(name, file, i, data_offset));
  log_or_print("[%s] %d string entries\n", name, count);
  return table;
}

}  // namespace

void TlkTextIndex::rebuild(const Tlk& table) {
  std::size_t capacity = 16;
  while (capacity < 2 * table.size()) capacity *= 2;
  slots_.assign(capacity, Slot{});
  next_.assign(table.size(), -1);
  moved_.clear();
  moved_by_hash_.clear();
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::uint64_t hash = hash_of(table[i].text.view());
    std::size_t at = hash & mask;
    while (slots_[at].head >= 0 && slots_[at].hash != hash) at = (at + 1) & mask;
    next_[i] = slots_[at].head;
    slots_[at] = {hash, static_cast<std::int32_t>(i)};
  }
}

void TlkTextIndex::update(std::int32_t strref, std::string_view text) {
  const std::uint64_t hash = hash_of(text);
  auto [it, first_move] = moved_.try_emplace(strref, hash);
  if (!first_move) {
    if (it->second == hash) return;
    auto old = moved_by_hash_.find(it->second);
    old->second.erase(strref);
    if (old->second.empty()) moved_by_hash_.erase(old);
    it->second = hash;
  }
  moved_by_hash_[hash].insert(strref);
}

std::uint64_t TlkTextIndex::hash_of(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

std::int32_t TlkTextIndex::head_of(std::uint64_t hash) const {
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (slots_[at].head < 0 || slots_[at].hash == hash) return slots_[at].head;
  }
}

const TlkTextIndex::MovedSet* TlkTextIndex::moved_under(std::uint64_t hash) const {
  if (moved_by_hash_.empty()) return nullptr;
  auto it = moved_by_hash_.find(hash);
  return it == moved_by_hash_.end() ? nullptr : &it->second;
}

TlkText::TlkText(std::string text) {
  if (text.empty()) return;
  pool_ = std::make_shared<const std::string>(std::move(text));
  view_ = *pool_;
}

Tlk load_tlk(const std::string& name, std::string bytes) {
  return timed("unmarshal TLK", [&] {
    if (bytes.size() < k_signature.size() || std::string_view(bytes).substr(0, 8) != k_signature)
      throw Failure("not a valid TLK file (wrong sig)");
    try {
      return read_entries(name, std::make_shared<const std::string>(std::move(bytes)));
    } catch (...) {
      log_and_print("ERROR unmarshaling TLK file [%s]", name);
      throw;
    }
  });
}

namespace {

// The header and entry table of a TLK file; the texts follow them one after another.
struct TlkLayout {
  std::string header;
  std::string records;
};

TlkLayout tlk_layout(const Tlk& table) {
  TlkLayout layout;
  layout.header = std::string(k_signature);
  append_uint16(layout.header, 0);
  append_int32(layout.header, static_cast<std::int32_t>(table.size()));
  append_int32(layout.header,
               static_cast<std::int32_t>(TlkHeader::size + table.size() * TlkRecord::size));
  layout.records.assign(table.size() * TlkRecord::size, '\0');
  char* record = layout.records.data();
  std::uint32_t text_offset = 0;
  for (const TlkEntry& entry : table) {
    store_uint16(record + TlkRecord::flags, entry.flags);
    entry.sound.copy(record + TlkRecord::sound, TlkRecord::sound_size);
    store_uint32(record + TlkRecord::volume, static_cast<std::uint32_t>(entry.volume));
    store_uint32(record + TlkRecord::pitch, static_cast<std::uint32_t>(entry.pitch));
    store_uint32(record + TlkRecord::text_offset, text_offset);
    store_uint32(record + TlkRecord::text_length, static_cast<std::uint32_t>(entry.text.size()));
    text_offset += static_cast<std::uint32_t>(entry.text.size());
    record += TlkRecord::size;
  }
  return layout;
}

// Hands the texts, in entry order, to `write` in as few pieces as possible: texts that
// already lie one after another in memory (as those loaded from one file usually do) go
// in one piece, without being copied first.
template <typename Write>
void write_texts(const Tlk& table, Write&& write) {
  const char* run = nullptr;
  std::size_t run_size = 0;
  for (const TlkEntry& entry : table) {
    std::string_view text = entry.text.view();
    if (text.empty()) continue;
    if (run != nullptr && text.data() == run + run_size) {
      run_size += text.size();
      continue;
    }
    if (run != nullptr) write(std::string_view(run, run_size));
    run = text.data();
    run_size = text.size();
  }
  if (run != nullptr) write(std::string_view(run, run_size));
}

}  // namespace

std::string tlk_bytes(const Tlk& table) {
  TlkLayout layout = tlk_layout(table);
  std::string bytes = layout.header + layout.records;
  write_texts(table, [&](std::string_view texts) { bytes += texts; });
  return bytes;
}

void save_tlk(const std::string& name, const Tlk& table, OutputChannel& out) {
  TlkLayout layout = timed("marshal TLK", [&] { return tlk_layout(table); });
  timed("saving files", [&] {
    out.write(layout.header);
    out.write(layout.records);
    write_texts(table, [&](std::string_view texts) { out.write(texts); });
    out.close();
  });
  log_and_print("[%s] created, %d string entries\n", name, table.size());
}

std::string describe_strref(const Tlk& table, long long strref) {
  if (strref < 0 || strref >= static_cast<long long>(table.size()))
    return fmt::sprintf("<Invalid Strref %d>", strref);
  const TlkEntry& entry = table[strref];
  std::string shown = "~" + entry.text.str() + "~";
  if (!entry.sound.empty()) shown += " [" + entry.sound + "]";
  return shown;
}

std::string describe_female(const Tlk* female, long long strref) {
  return female == nullptr ? "" : describe_strref(*female, strref);
}

std::optional<std::int32_t> find_string(const LocalString& local, const Tlk& main,
                                        const Tlk* female, const TlkTextIndex& index) {
  return index.find_highest(local.male_text(), [&](std::int32_t strref) {
    auto i = static_cast<std::size_t>(strref);
    if (i >= main.size() || main[i].text != local.male_text() ||
        main[i].sound != local.male_sound())
      return false;
    return female == nullptr || (i < female->size() && (*female)[i].text == local.female_text() &&
                                 (*female)[i].sound == local.female_sound());
  });
}

std::vector<std::int32_t> strrefs_with_text(std::string_view text, const Tlk& table,
                                            const TlkTextIndex& index) {
  std::vector<std::int32_t> found;
  index.walk(text, [&](std::int32_t strref) {
    auto i = static_cast<std::size_t>(strref);
    if (i < table.size() && table[i].text == text) found.push_back(strref);
    return false;
  });
  std::reverse(found.begin(), found.end());
  return found;
}

LocalString::LocalString(std::string text, std::string sound) {
  if (text.empty() && sound.empty()) return;
  texts_ = std::make_shared<const Texts>(Texts{std::move(text), std::move(sound), nullptr});
}

LocalString::LocalString(std::string male_text, std::string male_sound, std::string female_text,
                         std::string female_sound) {
  std::unique_ptr<const Female> female;
  if (female_text != male_text || female_sound != male_sound)
    female =
        std::make_unique<const Female>(Female{std::move(female_text), std::move(female_sound)});
  if (male_text.empty() && male_sound.empty() && !female) return;
  texts_ = std::make_shared<const Texts>(
      Texts{std::move(male_text), std::move(male_sound), std::move(female)});
}

const LocalString::Texts& LocalString::texts() const {
  static const Texts empty;
  return texts_ ? *texts_ : empty;
}

bool operator==(const LocalString& a, const LocalString& b) {
  if (a.texts_ == b.texts_) return true;
  return a.male_text() == b.male_text() && a.male_sound() == b.male_sound() &&
         a.female_text() == b.female_text() && a.female_sound() == b.female_sound();
}

std::size_t LocalStringHash::operator()(const LocalString& local) const {
  std::size_t hash = 0;
  for (const std::string* field :
       {&local.male_text(), &local.male_sound(), &local.female_text(), &local.female_sound()}) {
    hash = hash * 1000003 ^ std::hash<std::string>{}(*field);
  }
  return hash;
}

EntryPair entries_of_local(const LocalString& local) {
  EntryPair pair;
  pair.main = TlkEntry{7, local.male_sound(), 0, 0, local.male_text()};
  pair.female = TlkEntry{7, local.female_sound(), 0, 0, local.female_text()};
  return pair;
}

}  // namespace tazel
