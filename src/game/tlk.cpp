/*
 * Reads a string table from bytes kept in memory, lets entries be replaced and appended, saves it,
 * and finds strings by their text. Loading copies no texts: the table keeps a view of the file and
 * shares ownership of its bytes, while new and replaced entries live in records whose texts sit in
 * pooled chunks. Reads look for such a record first and fall back to the file. Saving copies the
 * loaded part unchanged when it can. Lookups scan at first, then use a hash index that must catch
 * up with the table before it is searched. Localized strings are packed into shared buffers.
 */
#include "game/tlk.h"

#include <algorithm>
#include <cstring>

#include "base/binary.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/timers.h"

namespace tazel {
namespace {

constexpr std::string_view k_signature{"TLK V1  ", 8};

// The two bytes between the signature and count_field are not read on loading, and TlkWriter
// writes them as zero.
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

// Assembles the value byte by byte, lowest first, because records are not aligned: record 1 starts
// at 18 + 26 = 44, so its volume lies at 54, which is no multiple of 4. Going through unsigned
// char keeps bytes of 0x80 and above from being sign-extended.
std::uint32_t load_uint32(const char* at) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// A sound that fills its field has no NUL, so the search must stop at `size`.
std::string_view cut_at_nul(const char* field, std::size_t size) {
  return std::string_view(field, ::strnlen(field, size));
}

// Chunks of the text pool hold at least this much, so that appending many short texts
// allocates rarely.
constexpr std::size_t k_chunk_size = 1 << 16;

}  // namespace

// A sound that fits in the record's own array takes no pool space and counts as 0 here. A longer
// one lies in the chunk directly before the text, so this is also the distance from the record's
// offset to its text.
std::size_t Tlk::pooled_sound_length(const Record& record) {
  return record.sound_length > sizeof record.sound ? record.sound_length : 0;
}

Tlk::Tlk(std::initializer_list<TlkEntry> entries) {
  reserve(entries.size());
  for (const TlkEntry& entry : entries) push_back(entry);
}

// Record 2, for example, starts at 18 + 2 * 26 = 70. The index must be below loaded_; nothing here
// checks it.
const char* Tlk::file_record(std::size_t i) const {
  return file_.data() + TlkHeader::size + i * TlkRecord::size;
}

std::string_view Tlk::file_text(std::size_t i) const {
  const char* record = file_record(i);
  const std::uint32_t length = load_uint32(record + TlkRecord::text_length);
  if (length == 0) return {};
  // Loading found that the texts of these entries do not fit in the file, so they read as empty
  // instead of being cut out of it. The list is sorted because the loading pass appends to it in
  // index order, which the binary search needs.
  if (!broken_.empty() && std::binary_search(broken_.begin(), broken_.end(), i)) return {};
  const auto offset = static_cast<std::int32_t>(load_uint32(record + TlkRecord::text_offset));
  return file_.substr(data_offset_ + offset, length);
}

// Decides where an entry lives: appended entries start at index loaded_, replaced ones are looked
// up in the map, and nullptr means that the file's own record still holds. With 100 loaded
// entries, index 102 is added_[2]. The caller must keep the index below the table's size.
const Tlk::Record* Tlk::own_record(std::size_t i) const {
  if (i >= loaded_) return &added_[i - loaded_];
  if (replaced_.empty()) return nullptr;
  auto found = replaced_.find(static_cast<std::uint32_t>(i));
  return found == replaced_.end() ? nullptr : &found->second;
}

std::string_view Tlk::record_text(const Record& record) const {
  if (record.text_length == 0) return {};
  return std::string_view(*chunks_[record.chunk])
      .substr(record.offset + pooled_sound_length(record), record.text_length);
}

// The view points into the record itself for a short sound and into its chunk for a long one, so a
// short one is valid only as long as the record stays where it is.
std::string_view Tlk::record_sound(const Record& record) const {
  if (record.sound_length <= sizeof record.sound)
    return std::string_view(record.sound, record.sound_length);
  return std::string_view(*chunks_[record.chunk]).substr(record.offset, record.sound_length);
}

std::string_view Tlk::text(std::size_t i) const {
  if (const Record* record = own_record(i)) return record_text(*record);
  return file_text(i);
}

// Gives the same size as text(i), broken entries included, without touching the text's bytes; the
// scanning lookups use it to discard most candidates cheaply.
std::size_t Tlk::text_size(std::size_t i) const {
  if (const Record* record = own_record(i)) return record->text_length;
  const std::uint32_t length = load_uint32(file_record(i) + TlkRecord::text_length);
  if (length == 0) return 0;
  if (!broken_.empty() && std::binary_search(broken_.begin(), broken_.end(), i)) return 0;
  return length;
}

std::string_view Tlk::sound(std::size_t i) const {
  if (const Record* record = own_record(i)) return record_sound(*record);
  return cut_at_nul(file_record(i) + TlkRecord::sound, TlkRecord::sound_size);
}

const TlkEntry Tlk::operator[](std::size_t i) const {
  if (const Record* record = own_record(i)) return entry_of(*record);
  const char* record = file_record(i);
  TlkEntry entry;
  // Without the casts a byte such as 0x80 could be a negative char and set the upper bits of the
  // flags.
  entry.flags =
      static_cast<std::uint16_t>(static_cast<unsigned char>(record[TlkRecord::flags]) |
                                 static_cast<unsigned char>(record[TlkRecord::flags + 1]) << 8);
  entry.sound = std::string(sound(i));
  entry.volume = static_cast<std::int32_t>(load_uint32(record + TlkRecord::volume));
  entry.pitch = static_cast<std::int32_t>(load_uint32(record + TlkRecord::pitch));
  std::string_view text = file_text(i);
  // The text is not copied: it shares ownership of the file's bytes, so the entry can outlive the
  // table.
  if (!text.empty()) entry.text = TlkText(file_owner_, text);
  return entry;
}

TlkEntry Tlk::entry_of(const Record& record) const {
  TlkEntry entry;
  entry.flags = record.flags;
  entry.sound = std::string(record_sound(record));
  entry.volume = record.volume;
  entry.pitch = record.pitch;
  if (record.text_length != 0)
    entry.text = TlkText(chunks_[record.chunk], record.offset + pooled_sound_length(record),
                         record.text_length);
  return entry;
}

// Builds a record and puts what does not fit in it into the last chunk, a long sound first and the
// text right behind it. Nothing is reclaimed when the record is later replaced.
Tlk::Record Tlk::record_of(std::uint16_t flags, std::string_view sound, std::int32_t volume,
                           std::int32_t pitch, std::string_view text) {
  Record record;
  record.flags = flags;
  record.volume = volume;
  record.pitch = pitch;
  record.sound_length = static_cast<std::uint32_t>(sound.size());
  record.text_length = static_cast<std::uint32_t>(text.size());
  const bool long_sound = sound.size() > sizeof record.sound;
  if (!long_sound) sound.copy(record.sound, sizeof record.sound);
  const std::size_t pooled = (long_sound ? sound.size() : 0) + text.size();
  if (pooled == 0) return record;
  // A chunk must not grow past its reserved capacity: reallocating would invalidate the views and
  // TlkText objects that point into it. What is left of the old chunk stays unused, and a text
  // larger than k_chunk_size gets a chunk of its own size.
  if (chunks_.empty() || chunks_.back()->capacity() - chunks_.back()->size() < pooled) {
    chunks_.push_back(std::make_shared<std::string>());
    chunks_.back()->reserve(std::max(k_chunk_size, pooled));
  }
  std::string& chunk = *chunks_.back();
  record.chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
  // Taken before the appends, so that it marks the start of this entry's bytes.
  record.offset = static_cast<std::uint32_t>(chunk.size());
  if (long_sound) chunk.append(sound);
  chunk.append(text);
  return record;
}

void Tlk::push_back(const TlkEntry& entry) {
  added_.push_back(record_of(entry.flags, entry.sound, entry.volume, entry.pitch, entry.text));
}

void Tlk::push_back(std::uint16_t flags, std::string_view sound, std::int32_t volume,
                    std::int32_t pitch, std::string_view text) {
  added_.push_back(record_of(flags, sound, volume, pitch, text));
}

// Replacing a loaded entry leaves the file's bytes alone and shadows them through replaced_. A
// TlkTextIndex over the table is not told from here; it learns of the new text through its own
// update.
void Tlk::set(std::size_t i, const TlkEntry& entry) {
  Record record = record_of(entry.flags, entry.sound, entry.volume, entry.pitch, entry.text);
  if (i >= loaded_)
    added_[i - loaded_] = record;
  else
    replaced_[static_cast<std::uint32_t>(i)] = record;
}

// `count` is the size of the whole table, loaded entries included, and these need no room in
// added_.
void Tlk::reserve(std::size_t count) {
  if (count > loaded_) added_.reserve(count - loaded_);
}

Tlk load_tlk(const std::string& name, std::string bytes) {
  auto owner = std::make_shared<const std::string>(std::move(bytes));
  // The view is taken before the owner is moved from. Moving the shared pointer does not move the
  // string it owns, so the view stays valid.
  const std::string_view view = *owner;
  return load_tlk_bytes(name, std::move(owner), view);
}

Tlk load_tlk(const std::string& name, std::shared_ptr<const MappedFile> file) {
  const std::string_view view = file->bytes();
  return load_tlk_bytes(name, std::move(file), view);
}

// Checks the signature, header, entry table and texts in that order, each step relying on the one
// before. A bad header or entry table throws, but a text outside the file costs just that entry
// its text. `bytes` must stay alive as long as `owner` does.
Tlk load_tlk_bytes(const std::string& name, std::shared_ptr<const void> owner,
                   std::string_view bytes) {
  return timed("unmarshal TLK", [&] {
    if (bytes.size() < k_signature.size() || std::string_view(bytes).substr(0, 8) != k_signature)
      throw Failure("not a valid TLK file (wrong sig)");
    try {
      if (bytes.size() < TlkHeader::size)
        throw Failure("TLK header ends after " + std::to_string(bytes.size()) + " bytes");
      const std::int32_t count = read_int32(bytes, TlkHeader::count_field);
      const std::int32_t data_offset = read_int32(bytes, TlkHeader::data_offset_field);
      if (count < 0) throw Failure("TLK entry count " + std::to_string(count) + " is negative");
      // The product is taken in 64 bits because a large count times 26 overflows 32. Once this
      // holds, file_record can be read for each index below count.
      if (!fits(TlkHeader::size, std::int64_t{count} * TlkRecord::size, bytes.size()))
        throw Failure("TLK entry table of " + std::to_string(count) + " entries does not fit in " +
                      std::to_string(bytes.size()) + " bytes");
      Tlk table;
      table.loaded_ = static_cast<std::size_t>(count);
      table.data_offset_ = data_offset;
      table.file_owner_ = std::move(owner);
      table.file_ = bytes;
      const std::string_view file = bytes;
      // One pass checks every text against the file and whether the records are as a save
      // writes them.
      bool as_saved = true;
      // The offset that the next text has if the texts lie one after another without gaps. Texts
      // of 5, 0 and 3 bytes need the offsets 0, 5 and 5, and leave 8 here.
      std::uint32_t running = 0;
      for (std::int32_t i = 0; i < count; ++i) {
        const char* record = table.file_record(i);
        const auto offset = static_cast<std::int32_t>(load_uint32(record + TlkRecord::text_offset));
        const auto length = static_cast<std::int32_t>(load_uint32(record + TlkRecord::text_length));
        std::string_view sound(record + TlkRecord::sound, TlkRecord::sound_size);
        // Looks for stray bytes behind the NUL that ends the sound. A save fills that space with
        // zeros, so such a record cannot be copied as it is.
        if (sound.find_first_not_of('\0', cut_at_nul(sound.data(), sound.size()).size()) !=
            std::string_view::npos)
          as_saved = false;
        // An empty text is not checked against the file, but its offset still has to be the one a
        // save would write.
        if (length == 0) {
          as_saved = as_saved && offset == static_cast<std::int32_t>(running);
          continue;
        }
        if (!fits(std::int64_t{data_offset} + offset, length, file.size())) {
          log_or_print("[%s] error with string entry %d: %d + %d %d %d\n", name, i, data_offset,
                       offset, length, file.size());
          table.broken_.push_back(static_cast<std::uint32_t>(i));
          // The entry reads as empty from now on, so its record has to be rebuilt on saving rather
          // than copied with its old length.
          as_saved = false;
          continue;
        }
        as_saved = as_saved && offset == static_cast<std::int32_t>(running);
        running += static_cast<std::uint32_t>(length);
      }
      table.as_saved_ = as_saved;
      table.loaded_text_bytes_ = running;
      log_or_print("[%s] %d string entries\n", name, count);
      return table;
    } catch (...) {
      // Failures inside the try block are logged with the file's name and then passed on; the
      // signature check lies before it and throws without this line.
      log_and_print("ERROR unmarshaling TLK file [%s]", name);
      throw;
    }
  });
}

// The pieces of a TLK file, in order: header, entry table, texts. Records copied from the
// loaded file as they are, texts that lie one after another in memory (as those of one
// file and those of the pool do) in one piece each.
class TlkWriter {
 public:
  // Holds a reference, so the table must outlive the writer and stay unchanged between
  // build_records and write.
  explicit TlkWriter(const Tlk& table) : table_(table) {}

  // The header and the records that are not copied from the file: with the file's records
  // as a save writes them and no loaded entry replaced, only the appended ones.
  void build_records() {
    const std::size_t count = table_.size();
    header_ = std::string(k_signature);
    append_uint16(header_, 0);
    append_int32(header_, static_cast<std::int32_t>(count));
    // The texts start right behind the entry table, for 3 entries at 18 + 3 * 26 = 96. Text
    // offsets count from there, so copied records stay right although appended entries push the
    // texts back.
    append_int32(header_, static_cast<std::int32_t>(TlkHeader::size + count * TlkRecord::size));
    // One replaced entry may change a text's length and with it the offsets of those behind it, so
    // then the loaded records are rebuilt too.
    copy_loaded_ = table_.as_saved_ && table_.replaced_.empty();
    const std::size_t first = copy_loaded_ ? table_.loaded_ : 0;
    // Appended texts follow the loaded ones: if those take 8 bytes, the first appended text gets
    // offset 8.
    std::uint32_t text_offset = copy_loaded_ ? table_.loaded_text_bytes_ : 0;
    records_.assign((count - first) * TlkRecord::size, '\0');
    char* record = records_.data();
    for (std::size_t i = first; i < count; ++i) {
      const TlkEntry entry = table_[i];
      store_uint16(record + TlkRecord::flags, entry.flags);
      // Copies at most 8 bytes of the sound; a shorter one is padded by the zeros that records_
      // was filled with.
      entry.sound.copy(record + TlkRecord::sound, TlkRecord::sound_size);
      store_uint32(record + TlkRecord::volume, static_cast<std::uint32_t>(entry.volume));
      store_uint32(record + TlkRecord::pitch, static_cast<std::uint32_t>(entry.pitch));
      store_uint32(record + TlkRecord::text_offset, text_offset);
      store_uint32(record + TlkRecord::text_length, static_cast<std::uint32_t>(entry.text.size()));
      text_offset += static_cast<std::uint32_t>(entry.text.size());
      record += TlkRecord::size;
    }
  }

  // Hands the pieces to `write` in file order and needs build_records to have run. Texts must come
  // in the order in which build_records gave out their offsets.
  template <typename Write>
  void write(Write&& write) const {
    write(std::string_view(header_));
    std::size_t first = 0;
    if (copy_loaded_) {
      first = table_.loaded_;
      const std::string_view file = table_.file_;
      write(file.substr(TlkHeader::size, table_.loaded_ * TlkRecord::size));
    }
    write(std::string_view(records_));
    // Without loaded texts nothing has checked data_offset_ against the file, and the substr in
    // file_texts would throw if it lay past the end.
    if (copy_loaded_ && table_.loaded_text_bytes_ != 0) write(file_texts());
    const char* run = nullptr;
    std::size_t run_size = 0;
    for (std::size_t i = first; i < table_.size(); ++i) {
      std::string_view text = table_.text(i);
      if (text.empty()) continue;
      // Texts that touch in memory are joined into one larger piece. Another chunk, or a long
      // sound stored between two texts, ends the run.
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

 private:
  // Valid only for a file whose records are as a save writes them: just then do its texts form one
  // block without gaps, starting at data_offset_.
  std::string_view file_texts() const {
    return table_.file_.substr(table_.data_offset_, table_.loaded_text_bytes_);
  }

  const Tlk& table_;
  std::string header_;
  std::string records_;
  bool copy_loaded_ = false;
};

std::string tlk_bytes(const Tlk& table) {
  TlkWriter writer(table);
  writer.build_records();
  std::string bytes;
  writer.write([&](std::string_view piece) { bytes += piece; });
  return bytes;
}

namespace {

// A table is saved only when it can be loaded again: larger files are refused on loading.
void check_loadable_size(const std::string& name, const Tlk& table) {
  // Summed in 64 bits, since the total may exceed what the file's 32-bit offsets can express.
  std::int64_t size =
      TlkHeader::size + static_cast<std::int64_t>(table.size()) * TlkRecord::size;
  for (std::size_t i = 0; i < table.size(); ++i)
    size += static_cast<std::int64_t>(table.text(i).size());
  if (size <= k_max_file_size) return;
  log_and_print("ERROR: [%s] would have size %d: TOO BIG FOR TAZEL (max %d), so it is not "
                "saved\n",
                name, size, k_max_file_size);
  throw Failure("[" + name + "] not saved: it would be too big to load again");
}

}  // namespace

void save_tlk(const std::string& name, const Tlk& table, OutputChannel& out) {
  // Comes before the first write, so a table that is refused leaves nothing written to `out`.
  check_loadable_size(name, table);
  TlkWriter writer(table);
  timed("marshal TLK", [&] { writer.build_records(); });
  timed("saving files", [&] {
    writer.write([&](std::string_view piece) { out.write(piece); });
    out.close();
  });
  log_and_print("[%s] created, %d string entries\n", name, table.size());
}

TlkText::TlkText(std::string text) {
  if (text.empty()) return;
  auto pool = std::make_shared<const std::string>(std::move(text));
  // The view must be taken after the move into the shared string: a short string keeps its
  // characters inside the object, so a view of the parameter would dangle. An empty text needs no
  // pool.
  view_ = *pool;
  pool_ = std::move(pool);
}

// Eight bytes at a time, each mixed in by a multiplication; the high half of the result,
// folded, is the 32 bits the index keeps.
std::uint32_t TlkTextIndex::hash_of(std::string_view text) {
  // The length takes part because the last bytes are padded with zeros: "ab" and "ab" followed by
  // a NUL would otherwise give the same word.
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    // memcpy reads the eight bytes without requiring the text to be aligned.
    std::memcpy(&word, p, 8);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  if (n != 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    hash = (hash ^ word) * 0x94D049BB133111EBull;
    hash ^= hash >> 29;
  }
  hash *= 0xD6E8FEB86659FD93ull;
  return static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
}

// Forgets the recorded moves as well, since catch_up hashes the current text of each entry. The
// count of scanned lookups is kept.
void TlkTextIndex::rebuild(const Tlk& table) {
  slots_.clear();
  used_ = 0;
  next_.clear();
  indexed_ = 0;
  moved_.clear();
  moved_by_hash_.clear();
  catch_up(table);
}

// Indexes the entries appended since the last call, in ascending order, which the chains depend
// on. Changes to entries already indexed are not noticed here; they must come through update.
void TlkTextIndex::catch_up(const Tlk& table) const {
  const std::size_t size = table.size();
  if (indexed_ >= size) return;
  // Assumes that each new entry brings a new hash, so no growth is needed during the inserts. It
  // has to run before the mask is computed, as growing changes the mask.
  make_room(used_ + (size - indexed_));
  next_.resize(size, -1);
  // The slots of a large table are far apart in memory: the hashes of a batch are worked out
  // and their slots fetched before the batch is inserted, so the fetches overlap.
  constexpr std::size_t k_batch = 32;
  std::uint32_t hashes[k_batch];
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t first = indexed_; first < size; first += k_batch) {
    const std::size_t count = std::min(k_batch, size - first);
    for (std::size_t k = 0; k < count; ++k) {
      hashes[k] = hash_of(table.text(first + k));
      __builtin_prefetch(&slots_[hashes[k] & mask]);
    }
    for (std::size_t k = 0; k < count; ++k) insert(static_cast<std::int32_t>(first + k), hashes[k]);
  }
  indexed_ = size;
}

// At most four slots in five hold a hash: probes stay short, and a table of 400,000 entries
// takes four megabytes of slots rather than eight.
void TlkTextIndex::make_room(std::size_t hashes) const {
  // The capacity stays a power of two, so that `hash & mask` selects a slot. 16 slots take 12
  // hashes (60 <= 64), while 13 (65 > 64) double them to 32.
  std::size_t capacity = slots_.empty() ? 16 : slots_.size();
  while (5 * hashes > 4 * capacity) capacity *= 2;
  if (capacity == slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  const std::size_t mask = capacity - 1;
  for (const Slot& slot : old) {
    if (slot.head < 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].head >= 0) at = (at + 1) & mask;
    // The old slots hold distinct hashes, so a free slot is all that is looked for. The chains in
    // next_ are linked by strref and need no change.
    slots_[at] = slot;
  }
}

// Puts the strref at the head of the chain for its hash. Inserting 3, 7 and 9 with one hash gives
// 9, 7, 3 and then -1, highest first. Different texts with equal hashes share a chain, so whoever
// walks it must compare the texts. The probe ends only because make_room left slots free.
void TlkTextIndex::insert(std::int32_t strref, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].head >= 0 && slots_[at].hash != hash) at = (at + 1) & mask;
  if (slots_[at].head < 0) ++used_;
  next_[strref] = slots_[at].head;
  slots_[at] = {hash, strref};
}

// Records that an indexed entry has a new text. Its old chain is left as it is, because unlinking
// would mean walking it; the entry is listed under its new hash in moved_by_hash_ instead. It can
// thus still turn up under its old hash, and a lookup has to compare the current text.
void TlkTextIndex::update(std::int32_t strref, std::string_view text) {
  // An entry not indexed yet is indexed with its text of the time.
  if (strref < 0 || static_cast<std::size_t>(strref) >= indexed_) return;
  const std::uint32_t hash = hash_of(text);
  auto [it, first_move] = moved_.try_emplace(strref, hash);
  if (!first_move) {
    if (it->second == hash) return;
    // moved_ and moved_by_hash_ must agree: a moved strref stands in the set of exactly the hash
    // that moved_ names, so it leaves the old set before joining the new one.
    auto old = moved_by_hash_.find(it->second);
    old->second.erase(strref);
    if (old->second.empty()) moved_by_hash_.erase(old);
    it->second = hash;
  }
  moved_by_hash_[hash].insert(strref);
}

std::int32_t TlkTextIndex::head_of(std::uint32_t hash) const {
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  // Stops at the hash or at a free slot, whose negative head tells the caller that there is no
  // chain.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (slots_[at].head < 0 || slots_[at].hash == hash) return slots_[at].head;
  }
}

const TlkTextIndex::MovedSet* TlkTextIndex::moved_under(std::uint32_t hash) const {
  if (moved_by_hash_.empty()) return nullptr;
  auto it = moved_by_hash_.find(hash);
  return it == moved_by_hash_.end() ? nullptr : &it->second;
}

std::string describe_strref(const Tlk& table, long long strref) {
  if (strref < 0 || strref >= static_cast<long long>(table.size()))
    return fmt::sprintf("<Invalid Strref %d>", strref);
  const std::string_view text = table.text(strref);
  const std::string_view sound = table.sound(strref);
  std::string shown;
  // The 5 covers the two tildes and the space and brackets around a sound: "Hi" with sound "SND1"
  // becomes ~Hi~ [SND1], 2 + 4 + 5 = 11 characters.
  shown.reserve(text.size() + sound.size() + 5);
  shown += '~';
  shown += text;
  shown += '~';
  if (!sound.empty()) {
    shown += " [";
    shown += sound;
    shown += ']';
  }
  return shown;
}

std::string describe_female(const Tlk* female, long long strref) {
  return female == nullptr ? "" : describe_strref(*female, strref);
}

// Asking counts as a lookup, so call it once for each. While nothing is indexed, the first
// k_scanned_lookups calls answer true, which spares a short run the cost of building the index.
bool TlkTextIndex::scans_next_lookup() const {
  if (indexed_ != 0) return false;
  return ++scanned_lookups_ <= k_scanned_lookups;
}

// Returns the highest strref whose entry matches, or nothing. Given a female table, its entry at
// the same strref must match too; without one the female fields are ignored.
std::optional<std::int32_t> find_string(const LocalString& local, const Tlk& main,
                                        const Tlk* female, const TlkTextIndex& index) {
  const std::string_view text = local.male_text();
  // The index knows just the hash of the main text, so the text itself, the sound and the female
  // entry are compared here. The size check also turns away a strref that the table does not have.
  auto accept = [&](std::int32_t strref) {
    auto i = static_cast<std::size_t>(strref);
    if (i >= main.size() || main.text(i) != text || main.sound(i) != local.male_sound())
      return false;
    return female == nullptr || (i < female->size() && female->text(i) == local.female_text() &&
                                 female->sound(i) == local.female_sound());
  };
  if (index.scans_next_lookup()) {
    // Runs downwards so that the first match is the highest, as in the indexed search.
    for (std::size_t i = main.size(); i-- > 0;) {
      if (main.text_size(i) == text.size() && accept(static_cast<std::int32_t>(i)))
        return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
  }
  index.catch_up(main);
  return index.find_highest(text, accept);
}

std::vector<std::int32_t> strrefs_with_text(std::string_view text, const Tlk& table,
                                            const TlkTextIndex& index) {
  std::vector<std::int32_t> found;
  if (index.scans_next_lookup()) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table.text_size(i) == text.size() && table.text(i) == text)
        found.push_back(static_cast<std::int32_t>(i));
    }
    return found;
  }
  index.catch_up(table);
  index.walk(text, [&](std::int32_t strref) {
    auto i = static_cast<std::size_t>(strref);
    if (i < table.size() && table.text(i) == text) found.push_back(strref);
    // Returning false keeps the walk going, so that the matches are collected rather than just the
    // first.
    return false;
  });
  // Chains run from the highest strref down; reversing gives the ascending order of the scan
  // above.
  std::reverse(found.begin(), found.end());
  return found;
}

LocalString::LocalString(std::string_view text, std::string_view sound) {
  std::string_view fields[4] = {text, sound, text, sound};
  store(fields, stored_fields(fields));
}

LocalString::LocalString(std::string_view male_text, std::string_view male_sound,
                         std::string_view female_text, std::string_view female_sound) {
  std::string_view fields[4] = {male_text, male_sound, female_text, female_sound};
  store(fields, stored_fields(fields));
}

// Tells how many fields need storing: 0 when all four are empty, 2 when the female pair equals the
// male one, otherwise 4.
int LocalString::stored_fields(std::string_view fields[4]) {
  const bool same = fields[2] == fields[0] && fields[3] == fields[1];
  if (!same) return 4;
  return fields[0].empty() && fields[1].empty() ? 0 : 2;
}

std::size_t LocalString::stored_size(const std::string_view fields[4], int count) {
  std::size_t size = k_lengths;
  for (int i = 0; i < count; ++i) size += fields[i].size();
  return size;
}

// Writes four lengths and then the stored texts without separators. "Sword" without a sound, the
// same for both sexes, becomes the lengths 5, 0, k_same, k_same and five bytes of text. `at` must
// have room for stored_size bytes.
void LocalString::write_fields(char* at, const std::string_view fields[4], int count) {
  char* text = at + k_lengths;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t n = i < count ? static_cast<std::uint32_t>(fields[i].size()) : k_same;
    std::memcpy(at + i * sizeof n, &n, sizeof n);
    if (i >= count) continue;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!fields[i].empty()) std::memcpy(text, fields[i].data(), fields[i].size());
    text += fields[i].size();
  }
}

void LocalString::store(std::string_view fields[4], int count) {
  // texts_ stays null, which field reads as an empty string.
  if (count == 0) return;
  auto texts = std::make_shared_for_overwrite<char[]>(stored_size(fields, count));
  write_fields(texts.get(), fields, count);
  texts_ = std::move(texts);
}

LocalString LocalStringPool::make(std::string_view text, std::string_view sound) {
  std::string_view fields[4] = {text, sound, text, sound};
  return make(fields);
}

LocalString LocalStringPool::make(std::string_view male_text, std::string_view male_sound,
                                  std::string_view female_text, std::string_view female_sound) {
  std::string_view fields[4] = {male_text, male_sound, female_text, female_sound};
  return make(fields);
}

LocalString LocalStringPool::make(std::string_view fields[4]) {
  LocalString local;
  const int count = LocalString::stored_fields(fields);
  if (count == 0) return local;
  const std::size_t size = LocalString::stored_size(fields, count);
  // A block that lacks room is let go by the pool, but lives on through the strings that share it.
  // A string larger than k_block_size gets a block of its own size.
  if (capacity_ - used_ < size) {
    capacity_ = std::max(k_block_size, size);
    block_ = std::make_shared_for_overwrite<char[]>(capacity_);
    used_ = 0;
  }
  char* at = block_.get() + used_;
  LocalString::write_fields(at, fields, count);
  used_ += size;
  // Shares the block's ownership, points at the text's own bytes.
  local.texts_ = std::shared_ptr<const char[]>(block_, at);
  return local;
}

std::uint32_t LocalString::length(int i) const {
  std::uint32_t n;
  // Pooled strings are packed without padding, so the lengths may be unaligned and are copied out
  // rather than read through a pointer.
  std::memcpy(&n, texts_.get() + i * sizeof n, sizeof n);
  return n;
}

// Finds the field by adding up the lengths before it. Fields 2 and 3 may be asked for only when
// they are stored: otherwise their length is the marker k_same, not a size.
std::string_view LocalString::field(int i) const {
  if (!texts_) return {};
  std::size_t offset = k_lengths;
  for (int j = 0; j < i; ++j) offset += length(j);
  return std::string_view(texts_.get() + offset, length(i));
}

bool operator==(const LocalString& a, const LocalString& b) {
  // Copies share their buffer, and two empty strings are both null, so these cases need no
  // comparison of texts.
  if (a.texts_ == b.texts_) return true;
  return a.male_text() == b.male_text() && a.male_sound() == b.male_sound() &&
         a.female_text() == b.female_text() && a.female_sound() == b.female_sound();
}

std::size_t LocalStringHash::operator()(const LocalString& local) const {
  std::size_t hash = 0;
  for (std::string_view field :
       {local.male_text(), local.male_sound(), local.female_text(), local.female_sound()}) {
    // Multiplying before each xor makes the order of the fields count, so swapping the male and
    // female texts normally changes the hash. It hashes the fields that operator== compares, so
    // equal strings hash alike wherever they are stored.
    hash = hash * 1000003 ^ std::hash<std::string_view>{}(field);
  }
  return hash;
}

// Copies the fields into separate strings, so the entries do not depend on the local string's
// buffer.
EntryPair entries_of_local(const LocalString& local) {
  EntryPair pair;
  pair.main = TlkEntry{k_new_string_flags, std::string(local.male_sound()), 0, 0,
                       std::string(local.male_text())};
  pair.female = TlkEntry{k_new_string_flags, std::string(local.female_sound()), 0, 0,
                         std::string(local.female_text())};
  return pair;
}

}  // namespace tazel
