#include "base/save_group.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/bytes.h"
#include "base/confinement.h"
#include "base/error.h"
#include "base/files.h"
#include "base/interrupt.h"
#include "base/mapped_file.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/progress.h"

namespace tazel {

struct SaveGroup::Save {
  std::string shown;      // the path as the caller gave it, for messages
  std::string resolved;   // as resolve_path gave it, for the listing cache
  std::string target;     // absolute, links followed
  std::string temporary;  // absolute; empty once renamed, and for a file written in place
  SaveRank rank = SaveRank::Other;
  bool finished = false;
  bool in_place = false;
  std::string contents;  // in place: the bytes, written at commit
  std::string old_copy;  // during a commit: a hard link to the old file, to roll back to
  bool had_old = false;  // during a commit: whether the target existed before its rename
  int unflushed = -1;    // the temporary's descriptor, written to its end, not yet fsynced
};

// The temporaries written to their end whose fsync is still to come. Each one's writeback
// starts when it is closed and its descriptor is kept, so that the fsyncs done one after the
// other before the renames mostly find their bytes on disk already: the group waits for the
// disk about once, not once per file. At most k_max_unflushed descriptors are kept; closing
// one more flushes those first.
struct SaveGroup::Unflushed {
  static constexpr std::size_t k_max_unflushed = 128;
  std::vector<std::shared_ptr<Save>> saves;

  void add(std::shared_ptr<Save> save, int fd);
  void flush_all();
};

namespace {

using Save = SaveGroup::Save;

constexpr std::string_view k_marker = ".tazel-";
constexpr std::string_view k_journal_prefix = ".tazel-commit-";
// Version 2 names its files relative to the folder that holds it; version 1, written by
// earlier runs, named them by absolute paths.
constexpr std::string_view k_journal_header = "TAZEL COMMIT 2\n";
constexpr std::string_view k_journal_header_absolute = "TAZEL COMMIT 1\n";
static_assert(k_journal_header.size() == k_journal_header_absolute.size());
constexpr std::string_view k_journal_end = "END\n";
// Long enough to tell temporaries apart by eye, short enough to stay within NAME_MAX.
constexpr std::size_t k_kept_name_bytes = 160;
constexpr int k_max_link_hops = 40;

std::unordered_set<std::string>& cleared_folders() {
  static std::unordered_set<std::string> folders;
  return folders;
}

// The folder and the name of an absolute path; the folder of a file at the root is the root.
std::pair<std::string, std::string> split_parent(const std::string& absolute) {
  auto slash = absolute.rfind('/');
  std::size_t root = root_length(absolute);
  std::string folder = slash < root ? absolute.substr(0, root) : absolute.substr(0, slash);
  return {folder, absolute.substr(slash + 1)};
}

std::string absolute_path(const std::string& path) {
  if (is_absolute_path(path)) return path;
  const std::string& cwd = working_folder();
  return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

// The file a chain of symbolic links ends at (which need not exist yet).
std::string follow_links(std::string path) {
  for (int hops = 0; hops < k_max_link_hops; ++hops) {
    std::optional<std::string> to = link_target(path);
    if (!to) return path;
    path = is_absolute_path(*to) ? *to : split_parent(path).first + "/" + *to;
  }
  throw SystemError(ELOOP, path);
}

std::string pid_text() {
  return std::to_string(current_process_id());
}

// The process that made a temporary or journal named `name`, or 0 when the name is not one.
int owner_of(std::string_view name, std::string_view prefix_end) {
  auto digits = name.substr(prefix_end.size());
  auto dash = digits.find('-');
  if (dash == 0 || dash == std::string_view::npos || digits.size() != dash + 7) return 0;
  int pid = 0;
  for (char c : digits.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// The process that made the temporary `name` (".NAME.tazel-PID-XXXXXX"), or 0.
int temporary_owner(std::string_view name) {
  if (name.empty() || name[0] != '.') return 0;
  auto at = name.rfind(k_marker);
  if (at == std::string_view::npos || at == 0) return 0;
  return owner_of(name.substr(at), k_marker);
}

// Removes, once per run and folder, the temporaries of runs that no longer exist.
void remove_stray_temporaries(const std::string& folder) {
  if (!cleared_folders().insert(folder).second) return;
  std::vector<std::string> names;
  if (directory_entries(folder, names) != 0) return;
  for (const std::string& name : names) {
    int owner = temporary_owner(name);
    if (owner != 0 && !process_is_running(owner)) delete_file(folder + "/" + name);
  }
}

// The name of a process's temporaries beside `target` without their last six letters:
// FOLDER/.NAME.tazel-PID-.
std::string temporary_stem(const std::string& target, int pid = current_process_id()) {
  auto [folder, name] = split_parent(target);
  return folder + "/." + name.substr(0, k_kept_name_bytes) + std::string(k_marker) +
         std::to_string(pid) + "-";
}

// Whether `temporary` is named as process `pid` names its temporaries beside `target`.
bool is_temporary_name_of(const std::string& temporary, const std::string& target, int pid) {
  const std::string stem = temporary_stem(target, pid);
  return temporary.size() == stem.size() + 6 && temporary.compare(0, stem.size(), stem) == 0 &&
         temporary.find('/', stem.size()) == std::string::npos;
}

// A new temporary beside `target`: its descriptor, or the errno of the failure.
int make_temporary(const std::string& target, std::string& temporary, int& fd) {
  int error = create_unique_file(temporary_stem(target), temporary, fd);
  if (error == 0) note_temporary(temporary);
  return error;
}

// Closes the descriptor of a temporary that will not be flushed.
void drop_unflushed(Save& save) {
  if (save.unflushed >= 0) close_descriptor(std::exchange(save.unflushed, -1));
}

// Flushes a temporary written to its end and closes it; a failure makes the save one that
// was not written to its end, which no commit puts in place.
void flush_unflushed(Save& save) {
  if (save.unflushed < 0) return;
  const int fd = std::exchange(save.unflushed, -1);
  int error = sync_descriptor(fd);
  if (int closed = close_descriptor(fd); error == 0) error = closed;
  if (error != 0) {
    save.finished = false;
    throw SystemError(error, save.shown);
  }
}

using Unflushed = SaveGroup::Unflushed;

class TemporarySink : public DescriptorSink {
 public:
  TemporarySink(int fd, std::shared_ptr<Save> save, std::shared_ptr<Unflushed> unflushed)
      : DescriptorSink(fd, save->shown), save_(std::move(save)), unflushed_(std::move(unflushed)) {}
  void finish() override {
    const int fd = release();
    start_writeback(fd);
    save_->finished = true;
    unflushed_->add(save_, fd);
  }

 private:
  std::shared_ptr<Save> save_;
  std::shared_ptr<Unflushed> unflushed_;
};

// For a file whose folder cannot take a temporary: the bytes wait for the commit.
class InPlaceSink : public ByteSink {
 public:
  explicit InPlaceSink(std::shared_ptr<Save> save) : save_(std::move(save)) {}
  void put(std::string_view bytes) override { save_->contents.append(bytes); }
  void flush() override {}
  void finish() override { save_->finished = true; }

 private:
  std::shared_ptr<Save> save_;
};

void write_all(int fd, std::string_view bytes, const std::string& shown) {
  DescriptorSink sink(fd, shown);
  sink.put(bytes);
  sink.sync();
  sink.finish();
}

void write_in_place(const Save& save) {
  // The program may still read the old bytes through a mapping of the file.
  detach_mappings(save.target);
  int fd = -1;
  if (int error = open_descriptor(save.target, FileOpen::Truncate, fd); error != 0)
    throw SystemError(error, save.shown);
  write_all(fd, save.contents, save.shown);
  note_file_written();
}

// A second name for the file `existing`, named as a temporary of `target` beside it; empty,
// with errno set, when none can be made.
std::string link_beside(const std::string& existing, const std::string& target) {
  static std::minstd_rand random(std::random_device{}());
  const std::string start = temporary_stem(target);
  static constexpr char k_letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string copy = start;
    for (int i = 0; i < 6; ++i) copy.push_back(k_letters[random() % 36]);
    int error = link_file(existing, copy);
    if (error == 0) return copy;
    if (error != EEXIST) break;
  }
  return "";
}

// A second name for the old file, to put it back if a later rename of the commit fails.
std::string link_old_copy(const Save& save) {
  return link_beside(save.target, save.target);
}

void put_in_place(Save& save, bool keep_old_copy) {
  if (save.in_place) return write_in_place(save);
  FileStatus status;
  save.had_old = file_status(save.target, status, Links::Keep) == 0;
  if (save.had_old && keep_old_copy) save.old_copy = link_old_copy(save);
  if (int error = replace_file(save.temporary, save.target); error != 0)
    throw SystemError(error, save.shown);
  forget_temporary(save.temporary);
  save.temporary.clear();
  note_path_created(save.resolved);
  note_file_written();
}

void roll_back(const std::vector<Save*>& order, std::size_t done) {
  for (std::size_t i = done; i-- > 0;) {
    Save& save = *order[i];
    if (!save.old_copy.empty()) {
      if (replace_file(save.old_copy, save.target) == 0) save.old_copy.clear();
    } else if (!save.had_old && !save.in_place) {
      delete_file(save.target);
    }
  }
}

std::string netstring(const std::string& text) {
  return std::to_string(text.size()) + ":" + text + "\n";
}

// `name` in the folder of `path`, which may be relative and hold no folder at all.
std::string name_beside(const std::string& path, const std::string& name) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// The renames of `order`, each file named relative to the journal's folder. A save whose
// file lies outside it (through a link, or an output folder elsewhere) is left out: the
// next run trusts a journal only within its own folder.
std::string journal_text(const std::string& folder, const std::vector<Save*>& order) {
  std::string text(k_journal_header);
  const std::optional<std::string> root = real_location(folder);
  for (const Save* save : order) {
    if (save->in_place || !root) continue;
    const std::optional<std::string> real_target = real_location(save->target);
    if (!real_target) continue;
    const std::optional<std::string> target = relative_inside(*root, *real_target);
    if (!target) continue;
    text += netstring(name_beside(*target, split_parent(save->temporary).second));
    text += netstring(*target);
  }
  return text + std::string(k_journal_end);
}

std::string write_journal(const std::string& folder, const std::vector<Save*>& order) {
  std::string stem = absolute_path(folder) + "/" + std::string(k_journal_prefix) + pid_text() + "-";
  std::string path;
  int fd = -1;
  if (int error = create_unique_file(stem, path, fd); error != 0)
    throw SystemError(error, stem + "XXXXXX");
  try {
    write_all(fd, journal_text(folder, order), path);
    sync_folder(split_parent(path).first, FolderSync::Required);
  } catch (...) {
    delete_file(path);
    throw;
  }
  return path;
}

bool is_digit_text(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Rename {
  std::string temporary;
  std::string target;
};

// The renames of a complete journal, as it names them; nothing when it is not complete.
// `absolute` tells a journal of an earlier version, which named its files by absolute paths.
std::optional<std::vector<Rename>> read_journal(const std::string& text, bool& absolute) {
  absolute = text.compare(0, k_journal_header_absolute.size(), k_journal_header_absolute) == 0;
  if (!absolute && text.compare(0, k_journal_header.size(), k_journal_header) != 0)
    return std::nullopt;
  std::vector<std::string> fields;
  std::size_t at = k_journal_header.size();
  while (text.compare(at, std::string::npos, k_journal_end) != 0) {
    std::size_t colon = text.find(':', at);
    if (colon == std::string::npos || colon - at > 9 || !is_digit_text(text.substr(at, colon - at)))
      return std::nullopt;
    std::size_t length = std::stoul(text.substr(at, colon - at));
    if (length > text.size() - colon - 1 || text.size() - colon - 1 - length < 1 ||
        text[colon + 1 + length] != '\n')
      return std::nullopt;
    fields.push_back(text.substr(colon + 1, length));
    at = colon + 2 + length;
  }
  if (fields.size() % 2 != 0) return std::nullopt;
  std::vector<Rename> renames;
  for (std::size_t i = 0; i < fields.size(); i += 2) renames.push_back({fields[i], fields[i + 1]});
  return renames;
}

// An absolute path of an earlier journal, relative to `folder` (real) when it lies inside
// it.
std::string relative_form(const std::string& folder, const std::string& path) {
  const std::optional<std::string> real = real_location(path);
  const std::optional<std::string> inside = real ? relative_inside(folder, *real) : std::nullopt;
  return inside ? *inside : path;
}

bool is_present_but_no_file(const std::string& path) {
  FileStatus status;
  return file_status(path, status, Links::Keep) == 0 && status.kind != FileKind::Regular;
}

// The real places of a rename that the journal's run could have recorded: both files inside
// `folder` (no absolute path, no "..", no link leading out), the temporary named as process
// `owner` names its temporaries beside the target, and neither of them a folder, a link or
// a device. Anything else is refused with a warning: a journal is only a file in the folder,
// which a copied or unpacked folder may bring from elsewhere.
std::optional<Rename> checked_rename(const std::string& folder, const std::string& journal,
                                     int owner, const Rename& rename) {
  std::optional<std::string> temporary;
  std::optional<std::string> target;
  if (escape_from(folder, rename.temporary) == Escape::None &&
      escape_from(folder, rename.target) == Escape::None) {
    temporary = real_location(folder + "/" + rename.temporary);
    target = real_location(folder + "/" + rename.target);
  }
  if (temporary && target && is_temporary_name_of(*temporary, *target, owner) &&
      !is_present_but_no_file(*temporary) && !is_present_but_no_file(*target))
    return Rename{*temporary, *target};
  log_and_print(
      "WARNING: [%s] asks to rename [%s] to [%s], which is no save of its run inside [%s]: "
      "refused\n",
      journal, printable(rename.temporary), printable(rename.target), folder);
  return std::nullopt;
}

// Completes the renames that the journal of process `owner` in `folder` lists; false when
// the journal was not complete. A temporary that is gone was renamed before the run ended.
bool complete_journal(const std::string& folder, const std::string& path, int owner) {
  bool absolute = false;
  auto listed = read_journal(read_whole_file(path), absolute);
  if (listed) {
    std::vector<Rename> renames;
    for (Rename rename : *listed) {
      if (absolute)
        rename = {relative_form(folder, rename.temporary), relative_form(folder, rename.target)};
      if (auto checked = checked_rename(folder, path, owner, rename)) renames.push_back(*checked);
    }
    std::set<std::string> folders;
    for (const auto& [temporary, target] : renames) {
      FileStatus status;
      if (file_status(temporary, status, Links::Keep) != 0) continue;
      if (int error = replace_file(temporary, target); error != 0) throw SystemError(error, target);
      folders.insert(split_parent(target).first);
    }
    for (const auto& done : folders) sync_folder(done, FolderSync::Required);
    // The old files the run kept for rolling back are left over now.
    for (const auto& [temporary, target] : renames)
      remove_stray_temporaries(split_parent(target).first);
  }
  delete_file(path);
  return listed.has_value();
}

// The journals in `folder` whose processes have ended, with their process ids.
std::vector<std::pair<std::string, int>> journals_of_ended_runs(const std::string& folder) {
  std::vector<std::pair<std::string, int>> journals;
  std::vector<std::string> names;
  if (directory_entries(folder, names) != 0) return journals;
  for (const std::string& name : names) {
    if (std::string_view(name).substr(0, k_journal_prefix.size()) != k_journal_prefix) continue;
    int owner = owner_of(name, k_journal_prefix);
    if (owner != 0 && !process_is_running(owner)) journals.emplace_back(folder + "/" + name, owner);
  }
  std::sort(journals.begin(), journals.end());
  return journals;
}

// Removes the temporary of a save that will not be put in place.
void discard_temporary(Save& save) {
  drop_unflushed(save);
  if (save.temporary.empty()) return;
  delete_file(save.temporary);
  forget_temporary(save.temporary);
  save.temporary.clear();
}

}  // namespace

void SaveGroup::Unflushed::add(std::shared_ptr<Save> save, int fd) {
  save->unflushed = fd;
  saves.push_back(std::move(save));
  if (saves.size() > k_max_unflushed) flush_all();
}

void SaveGroup::Unflushed::flush_all() {
  std::vector<std::shared_ptr<Save>> waiting;
  waiting.swap(saves);
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    try {
      flush_unflushed(*waiting[i]);
    } catch (...) {
      saves.assign(waiting.begin() + static_cast<std::ptrdiff_t>(i) + 1, waiting.end());
      throw;
    }
  }
}

void sync_folder(const std::string& folder, FolderSync policy) {
  int error = sync_directory(resolve_path(folder));
  // Some file systems cannot sync a folder; its entries are then as durable as they get.
  if (error != 0 && error != EINVAL && policy == FolderSync::Required)
    throw SystemError(error, folder);
}

SaveGroup::SaveGroup(std::optional<std::string> journal_folder)
    : unflushed_(std::make_shared<Unflushed>()), journal_folder_(std::move(journal_folder)) {}

SaveGroup::~SaveGroup() {
  discard_all();
}

void SaveGroup::discard_all() {
  for (const auto& save : saves_) {
    discard_temporary(*save);
    if (!save->old_copy.empty()) delete_file(save->old_copy);
  }
  saves_.clear();
  positions_.clear();
}

void SaveGroup::drop_unfinished() {
  std::vector<std::shared_ptr<Save>> kept;
  positions_.clear();
  for (auto& save : saves_) {
    if (!save->finished) {
      discard_temporary(*save);
      continue;
    }
    positions_.emplace(save->target, kept.size());
    kept.push_back(std::move(save));
  }
  saves_ = std::move(kept);
}

std::unique_ptr<OutputChannel> SaveGroup::stage(const std::string& path, WriteMode mode,
                                                SaveRank rank) {
  return stage_with(path, mode, rank, nullptr);
}

std::unique_ptr<OutputChannel> SaveGroup::stage_like(const std::string& path,
                                                     const std::string& like, WriteMode mode) {
  return stage_with(path, mode, SaveRank::Other, &like);
}

std::unique_ptr<OutputChannel> SaveGroup::stage_with(const std::string& path, WriteMode mode,
                                                     SaveRank rank, const std::string* like) {
  auto save = std::make_shared<Save>();
  save->shown = path;
  save->rank = rank;
  save->resolved = resolve_path(path);
  save->target = follow_links(absolute_path(save->resolved));
  FileStatus status;
  bool exists = file_status(save->target, status) == 0;
  if (exists && status.kind == FileKind::Directory) throw SystemError(EISDIR, path);
  remove_stray_temporaries(split_parent(save->target).first);
  std::unique_ptr<ByteSink> sink;
  // A device or pipe is written as it is; renaming over it would replace it.
  bool special = exists && status.kind != FileKind::Regular;
  int fd = -1;
  int error = special ? 0 : make_temporary(save->target, save->temporary, fd);
  int refusal = fd >= 0 ? 0 : exists ? check_writable(save->target) : error;
  if (fd >= 0 && like != nullptr) {
    FileStatus like_status;
    if (int like_error = file_status(resolve_path(*like), like_status); like_error != 0) {
      close_descriptor(fd);
      discard_temporary(*save);
      throw SystemError(like_error, *like);
    }
    give_attributes(fd, &like_status);
    sink = std::make_unique<TemporarySink>(fd, save, unflushed_);
  } else if (fd >= 0) {
    give_attributes(fd, exists ? &status : nullptr);
    sink = std::make_unique<TemporarySink>(fd, save, unflushed_);
  } else if (refusal == 0) {
    save->in_place = true;
    sink = std::make_unique<InPlaceSink>(save);
  } else {
    throw SystemError(special ? refusal : error, path);
  }
  auto [place, added] = positions_.emplace(save->target, saves_.size());
  if (added) {
    saves_.push_back(save);
  } else {
    discard_temporary(*saves_[place->second]);
    saves_[place->second] = save;
  }
  return std::make_unique<OutputChannel>(std::move(sink), path, mode);
}

void SaveGroup::commit() {
  // An interrupt waits until the files are all in place or all old: the temporaries that the
  // journal names must stay until the renames are done.
  InterruptsDeferred deferred;
  struct Discard {
    SaveGroup& group;
    ~Discard() { group.discard_all(); }
  } discard{*this};
  for (const auto& save : saves_) {
    if (!save->finished) throw Failure("[" + save->shown + "] was not written to its end");
  }
  // Every temporary is on disk before the journal names it and before any rename.
  unflushed_->flush_all();
  std::vector<Save*> order;
  for (const auto& save : saves_) order.push_back(save.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const Save* a, const Save* b) { return a->rank < b->rank; });
  std::string journal;
  if (journal_folder_ && order.size() > 1) journal = write_journal(*journal_folder_, order);
  std::size_t done = 0;
  try {
    for (Save* save : order) {
      put_in_place(*save, order.size() > 1);
      ++done;
    }
  } catch (...) {
    roll_back(order, done);
    if (!journal.empty()) delete_file(journal);
    throw;
  }
  std::set<std::string> folders;
  for (const Save* save : order) folders.insert(split_parent(save->target).first);
  std::optional<SystemError> sync_failure;
  for (const auto& folder : folders) {
    try {
      sync_folder(folder, FolderSync::Required);
    } catch (const SystemError& e) {
      if (!sync_failure) sync_failure = e;
    }
  }
  if (!journal.empty()) delete_file(journal);
  if (sync_failure) throw *sync_failure;
}

void SaveGroup::commit_leaving_flushes(LaterFlushes& later) {
  InterruptsDeferred deferred;
  struct Discard {
    SaveGroup& group;
    ~Discard() { group.discard_all(); }
  } discard{*this};
  if (saves_.size() != 1 || journal_folder_) throw Failure("a group of one file only");
  Save& save = *saves_.front();
  if (!save.finished) throw Failure("[" + save.shown + "] was not written to its end");
  // Where an open file cannot be replaced (Windows), it is flushed and closed first, as a
  // commit does: a later save of the same file in the run must find it closed.
  if (!open_files_can_be_replaced()) flush_unflushed(save);
  put_in_place(save, false);
  if (save.unflushed >= 0) {
    // The descriptor is handed over; the Save no longer closes it.
    unflushed_->saves.clear();
    later.add(std::exchange(save.unflushed, -1), save.shown, split_parent(save.target).first);
  }
}

LaterFlushes::~LaterFlushes() {
  for (const auto& file : files_) close_descriptor(file.first);
}

void LaterFlushes::add(int fd, std::string shown, std::string folder) {
  files_.emplace_back(fd, std::move(shown));
  folders_.insert(std::move(folder));
  if (files_.size() > 128) flush_files();
}

void LaterFlushes::flush_files() {
  std::vector<std::pair<int, std::string>> files;
  files.swap(files_);
  std::optional<SystemError> failure;
  for (const auto& [fd, shown] : files) {
    int error = sync_descriptor(fd);
    if (int closed = close_descriptor(fd); error == 0) error = closed;
    if (error != 0 && !failure) failure = SystemError(error, shown);
  }
  if (failure) throw *failure;
}

void LaterFlushes::flush() {
  std::optional<SystemError> failure;
  try {
    flush_files();
  } catch (const SystemError& e) {
    failure = e;
  }
  std::set<std::string> folders;
  folders.swap(folders_);
  for (const auto& folder : folders) {
    try {
      sync_folder(folder, FolderSync::Required);
    } catch (const SystemError& e) {
      if (!failure) failure = e;
    }
  }
  if (failure) throw *failure;
}

namespace {

// A channel that puts its file in place when it is closed: a group of one.
class ReplacementSink : public ByteSink {
 public:
  ReplacementSink(const std::string& path, LaterFlushes* later)
      : inner_(group_.stage(path, WriteMode::Binary)), later_(later) {}
  void put(std::string_view bytes) override { inner_->write(bytes); }
  void flush() override { inner_->flush(); }
  void finish() override {
    inner_->close();
    if (later_ != nullptr)
      group_.commit_leaving_flushes(*later_);
    else
      group_.commit();
  }

 private:
  SaveGroup group_;
  std::unique_ptr<OutputChannel> inner_;
  LaterFlushes* later_;
};

}  // namespace

void save_copy(const std::string& original, const std::string& copy) {
  std::string bytes = read_whole_file(original);
  SaveGroup group;
  auto out = group.stage_like(copy, original, WriteMode::Binary);
  out->write(bytes);
  out->close();
  group.commit();
}

void put_back_copy(const std::string& copy, const std::string& path) {
  const std::string source = absolute_path(resolve_path(copy));
  const std::string target = follow_links(absolute_path(resolve_path(path)));
  FileStatus copy_status;
  if (int error = file_status(source, copy_status); error != 0) throw SystemError(error, copy);
  FileStatus status;
  const bool exists = file_status(target, status) == 0;
  if (exists && status.kind == FileKind::Directory) throw SystemError(EISDIR, path);
  // Put back already (a rename between two names of one file would do nothing).
  if (exists && same_file(source, target)) return;
  remove_stray_temporaries(split_parent(target).first);
  InterruptsDeferred deferred;
  std::string second_name = link_beside(source, target);
  // Written through a temporary instead, with the copy's permission bits.
  if (second_name.empty()) return save_copy(copy, path);
  note_temporary(second_name);
  if (int error = replace_file(second_name, target); error != 0) {
    delete_file(second_name);
    forget_temporary(second_name);
    throw SystemError(error, path);
  }
  forget_temporary(second_name);
  note_path_created(resolve_path(path));
  note_file_written();
}

void remove_temporaries_beside(const std::string& path) {
  remove_stray_temporaries(split_parent(follow_links(absolute_path(resolve_path(path)))).first);
}

void remove_temporaries_in(const std::string& folder) {
  const std::string absolute = absolute_path(resolve_path(folder));
  remove_stray_temporaries(real_location(absolute).value_or(absolute));
}

std::unique_ptr<OutputChannel> open_replacement(const std::string& path, WriteMode mode) {
  return std::make_unique<OutputChannel>(std::make_unique<ReplacementSink>(path, nullptr), path,
                                         mode);
}

std::unique_ptr<OutputChannel> open_replacement(const std::string& path, WriteMode mode,
                                                LaterFlushes& later) {
  return std::make_unique<OutputChannel>(std::make_unique<ReplacementSink>(path, &later), path,
                                         mode);
}

int finish_interrupted_saves(const std::string& folder) {
  int completed = 0;
  const std::string absolute = absolute_path(resolve_path(folder));
  const std::string real = real_location(absolute).value_or(absolute);
  for (const auto& [journal, owner] : journals_of_ended_runs(real)) {
    if (!complete_journal(real, journal, owner)) continue;
    ++completed;
    log_and_print("Completed the saves of an interrupted run recorded in [%s]\n", journal);
  }
  return completed;
}

void reset_save_state() {
  cleared_folders().clear();
}

}  // namespace tazel
