#include "base/output.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/error.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/progress.h"

namespace tazel {
namespace {

constexpr std::size_t k_buffer_size = 1 << 16;

// The console: stdio streams, so that everything printed keeps its order; write errors are
// ignored because there is nowhere to report them.
class ConsoleSink : public ByteSink {
 public:
  ConsoleSink(std::FILE* stream, ConsoleStream which) : stream_(stream), which_(which) {}
  void put(std::string_view bytes) override {
    before_console_output(descriptor(), bytes);
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
  }
  void flush() override { std::fflush(stream_); }
  void finish() override { flush(); }
  int descriptor() const override { return static_cast<int>(which_); }

 private:
  std::FILE* stream_;
  ConsoleStream which_;
};

}  // namespace

DescriptorSink::DescriptorSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

DescriptorSink::~DescriptorSink() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (const Error&) {
    // Destroyed while a failure is on its way up; that failure is the one reported.
  }
  close_descriptor(fd_);
}

void DescriptorSink::write_out(std::string_view bytes) {
  if (int error = write_descriptor(fd_, bytes); error != 0) throw SystemError(error, path_);
}

void DescriptorSink::put(std::string_view bytes) {
  if (fd_ < 0) throw SystemError(EBADF, path_);
  // With 60000 bytes waiting, 6000 more would pass 65536, so the old ones are written out and the
  // new ones start a fresh buffer. A piece of 65536 bytes or more skips the buffer, after the
  // flush has kept the order.
  if (buffer_.size() + bytes.size() > k_buffer_size) {
    flush();
    if (bytes.size() >= k_buffer_size) return write_out(bytes);
  }
  buffer_.append(bytes);
}

// The buffer keeps its room for the next bytes; what a failed write leaves in it is dropped.
void DescriptorSink::flush() {
  if (buffer_.empty()) return;
  struct Emptied {
    std::string& buffer;
    ~Emptied() { buffer.clear(); }
  } emptied{buffer_};
  write_out(buffer_);
}

void DescriptorSink::sync() {
  flush();
  if (int error = sync_descriptor(fd_); error != 0) throw SystemError(error, path_);
}

int DescriptorSink::release() {
  flush();
  return std::exchange(fd_, -1);
}

void DescriptorSink::finish() {
  int fd = release();
  if (int error = close_descriptor(fd); error != 0) throw SystemError(error, path_);
}

OutputChannel::OutputChannel(std::unique_ptr<ByteSink> sink, std::string path, WriteMode mode)
    : sink_(std::move(sink)),
      path_(std::move(path)),
      mode_(mode),
      console_(dynamic_cast<ConsoleSink*>(sink_.get()) != nullptr) {}

OutputChannel::~OutputChannel() = default;

std::unique_ptr<OutputChannel> OutputChannel::open_file(const std::string& path, WriteMode mode,
                                                        OpenMode how) {
  std::string resolved = resolve_path(path);
  int fd = -1;
  FileOpen open = how == OpenMode::Append ? FileOpen::CreateOrAppend : FileOpen::CreateOrTruncate;
  if (int error = open_descriptor(resolved, open, fd); error != 0) throw SystemError(error, path);
  note_path_created(resolved);
  return std::make_unique<OutputChannel>(std::make_unique<DescriptorSink>(fd, path), path, mode);
}

OutputChannel& OutputChannel::standard_output() {
  static OutputChannel channel(std::make_unique<ConsoleSink>(stdout, ConsoleStream::Output), "<stdout>",
                               WriteMode::Binary);
  return channel;
}

OutputChannel& OutputChannel::standard_error() {
  static OutputChannel channel(std::make_unique<ConsoleSink>(stderr, ConsoleStream::Error), "<stderr>",
                               WriteMode::Binary);
  return channel;
}

// Text mode: the bytes with every LF made CR LF, handed on in one piece.
void OutputChannel::write(std::string_view bytes) {
  if (closed_) throw SystemError(EBADF, path_);
  std::size_t newline = mode_ == WriteMode::Text ? bytes.find('\n') : std::string_view::npos;
  if (newline == std::string_view::npos) return sink_->put(bytes);
  // One buffer serves every write of the channel: a text file is written in many pieces.
  std::string& text = text_;
  text.clear();
  text.reserve(bytes.size() + bytes.size() / 16);
  std::size_t start = 0;
  for (; newline != std::string_view::npos; newline = bytes.find('\n', start)) {
    text.append(bytes.substr(start, newline - start));
    text.append("\r\n");
    start = newline + 1;
  }
  text.append(bytes.substr(start));
  sink_->put(text);
}

void OutputChannel::flush() {
  if (!closed_) sink_->flush();
}

void OutputChannel::close() {
  // The console stays usable after close, since closed_ is never set for it.
  if (console_) return flush();
  if (closed_) return;
  // Set before finish, so that a failed close is not tried again and later writes fail with EBADF.
  closed_ = true;
  sink_->finish();
}

std::optional<std::string> read_console_line() {
  std::string line;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // An empty line returns "", and a last line without a line end is still returned; only end of
  // input with nothing read gives no value.
  if (c == EOF && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace tazel
