// Output channels: the console, and files written in binary mode (bytes unchanged) or
// text mode (every LF written as CR LF, as the games' platform expects of text files).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tazel {

enum class WriteMode { Binary, Text };
enum class OpenMode { Truncate, Append };

// Where the bytes of a channel go: a file descriptor, the console, or a save in progress
// (base/save_group). Every failure is a SystemError naming the file.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void put(std::string_view bytes) = 0;
  virtual void flush() = 0;
  // After the last byte: completes the file (for a save: flushes it to disk, and puts it
  // in place unless it belongs to a group). Called at most once.
  virtual void finish() = 0;
  // The file descriptor written to, or -1.
  virtual int descriptor() const { return -1; }
};

// Buffered writes to an open file descriptor through write(2), which it owns. Its
// destructor flushes what it can and closes the descriptor, ignoring errors.
class DescriptorSink : public ByteSink {
 public:
  DescriptorSink(int fd, std::string path);
  ~DescriptorSink() override;
  void put(std::string_view bytes) override;
  void flush() override;
  // Flushes and closes.
  void finish() override;
  // Flushes, then fsync(2)s the file.
  void sync();
  // Flushes and hands the descriptor over to the caller, who closes it; the sink is then
  // finished.
  int release();
  int descriptor() const override { return fd_; }
  const std::string& path() const { return path_; }

 private:
  void write_out(std::string_view bytes);

  int fd_;
  std::string path_;
  std::string buffer_;
};

class OutputChannel {
 public:
  // Opens `path` (resolved like every game path) created or truncated, or for appending;
  // fails with a SystemError. Saves of whole files go through open_for_writing instead.
  static std::unique_ptr<OutputChannel> open_file(const std::string& path, WriteMode mode,
                                                  OpenMode how = OpenMode::Truncate);
  // The console streams: LF stays LF, write errors are ignored.
  static OutputChannel& standard_output();
  static OutputChannel& standard_error();

  OutputChannel(std::unique_ptr<ByteSink> sink, std::string path, WriteMode mode);
  ~OutputChannel();
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Writes all of `bytes`; fails with a SystemError when a file write fails.
  void write(std::string_view bytes);
  void flush();
  // Writes what is left and finishes the file (a save is then complete); fails with a
  // SystemError when the data could not be written. The console streams are only flushed.
  // A save destroyed without close() leaves the old file as it was.
  void close();
  const std::string& path() const { return path_; }
  // The descriptor the channel writes to, or -1 (for a save kept in memory).
  int descriptor() const { return sink_->descriptor(); }

 private:
  std::unique_ptr<ByteSink> sink_;
  std::string path_;
  WriteMode mode_;
  bool console_;
  bool closed_ = false;
  std::string text_;  // a text-mode write with its line ends made CR LF
};

// Reads one line from standard input (the installer's questions and the pauses); nothing at
// the end of input or on a read error.
std::optional<std::string> read_console_line();

}  // namespace tazel
