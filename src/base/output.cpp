#include "base/output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "base/paths.h"

namespace tazel {

OutputChannel::OutputChannel(std::FILE* file, std::string path, WriteMode mode, bool owned)
    : file_(file), path_(std::move(path)), mode_(mode), owned_(owned) {}

OutputChannel::~OutputChannel() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

namespace {

constexpr const char* k_temporary_suffix = ".tazel-new";

// A file is replaced through a temporary one unless it is a link (which must keep
// pointing where it points). A directory in the way fails at once, as opening would.
bool replace_through_temporary(const std::string& resolved, const std::string& path,
                               mode_t& keep_mode) {
  struct stat info;
  if (::lstat(resolved.c_str(), &info) != 0) {
    keep_mode = 0;
    return true;
  }
  if (S_ISDIR(info.st_mode)) throw SystemError(EISDIR, path);
  keep_mode = info.st_mode & 07777;
  return S_ISREG(info.st_mode);
}

}  // namespace

std::unique_ptr<OutputChannel> OutputChannel::open_file(const std::string& path, WriteMode mode,
                                                        OpenMode how) {
  std::string resolved = resolve_path(path);
  mode_t keep_mode = 0;
  if (how == OpenMode::Replace && replace_through_temporary(resolved, path, keep_mode)) {
    std::string temporary = resolved + k_temporary_suffix;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) throw SystemError(errno, path);
    if (keep_mode != 0) ::fchmod(::fileno(file), keep_mode | S_IWUSR);
    std::unique_ptr<OutputChannel> channel(new OutputChannel(file, path, mode, true));
    channel->temporary_ = temporary;
    channel->target_ = resolved;
    return channel;
  }
  std::FILE* file = std::fopen(resolved.c_str(), how == OpenMode::Append ? "ab" : "wb");
  if (file == nullptr) throw SystemError(errno, path);
  note_path_created(resolved);
  return std::unique_ptr<OutputChannel>(new OutputChannel(file, path, mode, true));
}

OutputChannel& OutputChannel::standard_output() {
  static OutputChannel channel(stdout, "<stdout>", WriteMode::Binary, false);
  return channel;
}

OutputChannel& OutputChannel::standard_error() {
  static OutputChannel channel(stderr, "<stderr>", WriteMode::Binary, false);
  return channel;
}

void OutputChannel::check(bool ok) {
  if (!ok && owned_) throw SystemError(errno, path_);
}

void OutputChannel::write(std::string_view bytes) {
  if (file_ == nullptr) throw SystemError(EBADF, path_);
  if (mode_ == WriteMode::Binary) {
    check(std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size());
    return;
  }
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t newline = bytes.find('\n', start);
    std::size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    check(std::fwrite(bytes.data() + start, 1, end - start, file_) == end - start);
    if (newline == std::string_view::npos) break;
    check(std::fwrite("\r\n", 1, 2, file_) == 2);
    start = newline + 1;
  }
}

void OutputChannel::flush() {
  if (file_ != nullptr) check(std::fflush(file_) == 0);
}

void OutputChannel::close() {
  if (!owned_) {
    flush();
    return;
  }
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  check(std::fclose(file) == 0);
  if (!temporary_.empty()) put_in_place();
}

void OutputChannel::put_in_place() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) check(false);
  temporary_.clear();
  note_path_created(target_);
}

std::optional<std::string> read_console_line() {
  std::string line;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (c == EOF && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace tazel
