/*
 * Saves strings as they were before a component changed them, and puts them back later.
 * StringChangeRecord appends each string number once to a file per backup and component, opening
 * it at the first string; restore_changed_strings reads that file and sets the old entries again.
 * record must be called before the string is changed, because it copies the entry the game holds
 * at that moment. Writing may stop partway, so reading accepts a last record that is cut short.
 */
#include "install/changed_strings.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/append_file.h"
#include "base/binary.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/save_group.h"
#include "install/backup.h"

namespace tazel {
namespace {

// Its length is also the offset at which RecordReader starts.
constexpr std::string_view k_signature = "TZSTR V1";

// One string as it was before a component first changed it.
struct StringRecord {
  std::int32_t strref = 0;
  TlkEntry main;
  // Empty when the game had no female table, or one too short to hold this string.
  std::optional<TlkEntry> female;
};

// The length goes first, so a text may hold any bytes, NULs included.
void append_text(std::string& out, std::string_view text) {
  append_int32(out, static_cast<std::int32_t>(text.size()));
  out.append(text);
}

// The order and widths must match RecordReader::entry, which reads the same fields back.
void append_entry(std::string& out, const TlkEntry& entry) {
  append_uint16(out, entry.flags);
  append_int32(out, entry.volume);
  append_int32(out, entry.pitch);
  append_text(out, entry.sound);
  append_text(out, entry.text);
}

std::string record_bytes(const StringRecord& record) {
  std::string out;
  append_int32(out, record.strref);
  append_entry(out, record.main);
  // This byte tells the reader whether a second entry follows.
  out.push_back(record.female ? 1 : 0);
  if (record.female) append_entry(out, *record.female);
  return out;
}

// Reads records one after another; a record that does not fit in what is left is a
// record cut short, and ends the reading.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  // A failed field sends the position back to the start of its record, so after the last call at()
  // is the end of the last whole record.
  std::optional<StringRecord> next() {
    StringRecord record;
    const std::size_t start = at_;
    if (!int32(record.strref) || !entry(record.main)) return cut_short(start);
    std::uint8_t has_female = 0;
    if (!byte(has_female)) return cut_short(start);
    if (has_female) {
      record.female.emplace();
      if (!entry(*record.female)) return cut_short(start);
    }
    return record;
  }
  std::size_t at() const { return at_; }

 private:
  std::nullopt_t cut_short(std::size_t start) {
    at_ = start;
    return std::nullopt;
  }
  // Subtracting avoids the overflow that at_ + count could have. It cannot go below zero, since
  // at_ never passes the end once the bytes hold the full signature, which read_record_file checks
  // first.
  bool fits(std::size_t count) const { return count <= bytes_.size() - at_; }
  bool byte(std::uint8_t& value) {
    if (!fits(1)) return false;
    value = read_uint8(bytes_, at_++);
    return true;
  }
  bool uint16(std::uint16_t& value) {
    if (!fits(2)) return false;
    value = read_uint16(bytes_, at_);
    at_ += 2;
    return true;
  }
  bool int32(std::int32_t& value) {
    if (!fits(4)) return false;
    value = read_int32(bytes_, at_);
    at_ += 4;
    return true;
  }
  bool text(std::string& value) {
    std::int32_t size = 0;
    // A negative size is refused before the cast and ends the reading like a record cut short.
    if (!int32(size) || size < 0 || !fits(static_cast<std::size_t>(size))) return false;
    value.assign(bytes_.substr(at_, static_cast<std::size_t>(size)));
    at_ += static_cast<std::size_t>(size);
    return true;
  }
  bool entry(TlkEntry& entry) {
    std::string text_bytes;
    if (!uint16(entry.flags) || !int32(entry.volume) || !int32(entry.pitch) || !text(entry.sound) ||
        !text(text_bytes))
      return false;
    entry.text = TlkText(std::move(text_bytes));
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = k_signature.size();
};

struct RecordFile {
  std::vector<StringRecord> records;
  // Zero means that not even the signature was complete.
  std::size_t whole_size = 0;  // the bytes up to the end of the last whole record
};

RecordFile read_record_file(const std::string& path) {
  const std::string bytes = read_whole_file(path);
  // A signature cut short: the first record never reached the file.
  if (bytes.size() < k_signature.size() && k_signature.starts_with(bytes)) return {};
  if (!bytes.starts_with(k_signature)) throw Failure(path + " is not a record of changed strings");
  RecordFile file;
  RecordReader reader(bytes);
  while (std::optional<StringRecord> record = reader.next())
    file.records.push_back(std::move(*record));
  file.whole_size = reader.at();
  return file;
}

std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

}  // namespace

StringChangeRecord::StringChangeRecord(const std::string& backup, int component)
    : path_(string_record_path(backup, component)) {}

StringChangeRecord::~StringChangeRecord() = default;

// Opens the record for appending, continuing one that is there: its strings stay recorded
// with their first entries, and a record cut short at its end is cut off.
void StringChangeRecord::open() {
  std::string header;
  if (file_size(path_) > 0) {
    RecordFile existing = read_record_file(path_);
    // Keeps an earlier entry in force: a string changed again in a later run must not be recorded
    // with its already changed text.
    for (const StringRecord& record : existing.records) recorded_.insert(record.strref);
    if (existing.whole_size == 0) {
      header = k_signature;
    } else {
      // Must happen before anything is appended, as a reader stops at the broken record or
      // misreads what follows it.
      std::filesystem::resize_file(resolve_path(path_), existing.whole_size);
    }
  } else {
    header = k_signature;
  }
  file_ = std::make_unique<AppendFile>(
      path_, header.empty() ? AppendFile::Start::Continue : AppendFile::Start::Empty);
  // Held back until the first record, so that signature and record go out in one append.
  pending_header_ = header;
}

void StringChangeRecord::record(const Game& game, std::int32_t strref) {
  // A number outside the dialog table has no old entry to keep.
  if (strref < 0 || static_cast<std::size_t>(strref) >= game.dialog.size()) return;
  // Has to come before the insertion below, since open fills recorded_ from the existing file.
  if (!file_) open();
  if (!recorded_.insert(strref).second) return;
  StringRecord record{strref, game.dialog[strref], std::nullopt};
  if (const Tlk* female = game.female();
      female && static_cast<std::size_t>(strref) < female->size())
    record.female = (*female)[strref];
  // The exchange leaves the header empty, so only the first append carries the signature.
  file_->append(std::exchange(pending_header_, {}) + record_bytes(record));
}

// Does nothing when no string was recorded. The folder is synced after the file so that the file's
// directory entry lasts as well as its contents.
void StringChangeRecord::make_durable() {
  if (!file_) return;
  file_->sync();
  sync_folder(folder_of(path_), FolderSync::Required);
}

std::size_t restore_changed_strings(Game& game, const std::string& backup, int component) {
  const std::string path = string_record_path(backup, component);
  if (file_size(path) <= 0) return 0;
  const RecordFile file = read_record_file(path);
  for (const StringRecord& record : file.records) {
    const Tlk* female = game.female();
    const bool has_female = female && static_cast<std::size_t>(record.strref) < female->size();
    // Without a recorded female entry, the present one is kept if the table has it; otherwise the
    // old main entry serves for both.
    const TlkEntry& old_female = record.female ? *record.female
                                 : has_female  ? (*female)[record.strref]
                                               : record.main;
    set_string(game, record.strref, record.main, old_female);
  }
  if (!file.records.empty())
    log_or_print("  Restoring %d strings from [%s]\n", file.records.size(), path);
  return file.records.size();
}

bool has_string_record(const std::string& backup, int component) {
  // Also true for a file holding only part of the signature, for which restore_changed_strings
  // restores nothing and returns 0.
  return file_size(string_record_path(backup, component)) > 0;
}

}  // namespace tazel
