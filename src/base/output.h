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
// Replace writes beside the file and puts the new file in its place only when the channel
// is closed, so a failure part way (a full disk, an error while building the contents)
// leaves the old file whole.
enum class OpenMode { Truncate, Append, Replace };

class OutputChannel {
 public:
  // Opens `path` (resolved like every game path) for writing; fails with a SystemError.
  static std::unique_ptr<OutputChannel> open_file(const std::string& path, WriteMode mode,
                                                  OpenMode how = OpenMode::Truncate);
  // The console streams: LF stays LF, write errors are ignored.
  static OutputChannel& standard_output();
  static OutputChannel& standard_error();

  ~OutputChannel();
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Writes all of `bytes`; fails with a SystemError when a file write fails.
  void write(std::string_view bytes);
  void flush();
  // Flushes and closes a file (for Replace, then puts it in place); fails with a
  // SystemError when the data could not be written. The console streams are only flushed.
  // A Replace channel destroyed without close() leaves the old file as it was.
  void close();
  const std::string& path() const { return path_; }

 private:
  OutputChannel(std::FILE* file, std::string path, WriteMode mode, bool owned);
  void check(bool ok);
  void put_in_place();

  std::FILE* file_;
  std::string path_;
  WriteMode mode_;
  bool owned_;
  // For Replace: the file being written and the file it replaces when closed.
  std::string temporary_;
  std::string target_;
};

// Reads one line from standard input (the installer's questions and the pauses); nothing at
// the end of input or on a read error.
std::optional<std::string> read_console_line();

}  // namespace tazel
